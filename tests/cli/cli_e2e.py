#!/usr/bin/env python3
"""kernlist-cli.exe end to end under Wine, on the real system of the Wine prefix.

The text output is compared byte for byte with a report that Kernlist.exe itself saves through "Save...";
the CSV and JSON are read with Python's csv and json modules and must hold the same rows as the text. Runs
on a display (the win64 tests run under Xvfb)."""

import argparse
import csv
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

ARGS = None
FIELD_FORMAT = "%-15s   %-15s   %-55s   %-35s   %-10s"
# The extended key usages of Microsoft's certificates for Windows components and for hardware drivers.
WINDOWS_COMPONENT = "1.3.6.1.4.1.311.10.3.6"
HARDWARE_DRIVER = "1.3.6.1.4.1.311.10.3.5"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start_prefix(env=None):
    """Starts the prefix's server and services with no pipe of ours, so that none of them holds a pipe of a
    later run open (the runs read their output to the end)."""
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env or wine_env(), **quiet)
    subprocess.run([ARGS.wine, "wineboot"], env=env, timeout=300, **quiet)


def stop_prefix(env=None):
    subprocess.run(["wineserver", "-k"], env=env or wine_env(), stderr=subprocess.DEVNULL)


def wine_env():
    return dict(os.environ, WINEPREFIX=os.environ.get("KERNLIST_WINEPREFIX", os.path.expanduser("~/.wine")))


def wine(*args, env=None, timeout=120):
    return subprocess.run([ARGS.wine, *args], capture_output=True, timeout=timeout, env=env)


def cli(*args, env=None):
    return wine(ARGS.cli, *args, env=env)


def scratch(name):
    return os.path.join(ARGS.scratch, name)


def text_rows(report):
    """The row lines of a text report (after the header, two empty lines, the titles and an empty line)."""
    lines = report.split(b"\r\n")
    assert lines[-1] == b"", "the report ends with CR LF"
    return lines[5:-1]


def fixed_width(cells):
    """A text row from cells of the exports, where null stands for the report's "???"."""
    return (FIELD_FORMAT % tuple("???" if c is None else c for c in cells)).encode("cp1252")


class Formats(unittest.TestCase):
    """Modules only: they stay the same from one run to the next, processes do not."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.scratch, exist_ok=True)
        cls.outputs = {}
        for fmt in ("text", "csv", "json", "ndjson"):
            path = scratch("modules." + fmt)
            if os.path.exists(path):
                os.remove(path)
            run = cli("--format", fmt, "--output", windows_path(path))
            assert run.returncode == 0, (fmt, run.returncode, run.stderr)
            with open(path, "rb") as f:
                cls.outputs[fmt] = f.read()

    def test_text_is_what_save_writes(self):
        saved = scratch("saved-by-kernlist.txt")
        if os.path.exists(saved):
            os.remove(saved)
        kernlist = subprocess.Popen([ARGS.wine, ARGS.kernlist], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        drive = lambda *args: subprocess.run([ARGS.wine, ARGS.drive, *args], timeout=120).returncode
        try:
            self.assertEqual(drive("wait"), 0)
            self.assertEqual(drive("save", windows_path(saved)), 0)
            self.assertEqual(drive("close"), 0)
            kernlist.wait(timeout=60)
        finally:
            if kernlist.poll() is None:
                kernlist.kill()
        with open(saved, "rb") as f:
            from_dialog = f.read()
        mine = self.outputs["text"]
        # The header line ends in the time of writing; everything before it and every other byte must match.
        time_pattern = re.compile(rb"(Computer '[^']*'  -  ).*?\r\n")
        self.assertEqual(time_pattern.sub(rb"\1TIME\r\n", mine, count=1),
                         time_pattern.sub(rb"\1TIME\r\n", from_dialog, count=1))
        self.assertIn(b"ntoskrnl.exe", mine)

    def test_csv_and_json_hold_the_rows_of_the_text(self):
        text = text_rows(self.outputs["text"])
        records = list(csv.reader(io.StringIO(self.outputs["csv"].decode("utf-8"), newline="")))
        self.assertTrue(self.outputs["csv"].endswith(b"\r\n"))
        self.assertNotIn(b"\n", self.outputs["csv"].replace(b"\r\n", b""))
        header, records = records[0], records[1:]
        self.assertEqual(header[:7], ["Kind", "File name", "Version", "Description", "Company", "Folder", "Path"])
        self.assertEqual([fixed_width(r[1:6]) for r in records], text)

        doc = json.loads(self.outputs["json"].decode("utf-8"))
        for key in ("computer", "time", "windowsVersion", "programArchitecture", "systemArchitecture"):
            self.assertIsInstance(doc[key], str, key)
        self.assertRegex(doc["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$")
        self.assertEqual(doc["programArchitecture"], "x64")
        self.assertFalse(doc["processes"])
        items = doc["items"]
        self.assertEqual([fixed_width([i["fileName"], i["version"], i["description"], i["company"], i["folder"]])
                          for i in items], text)
        for item, record in zip(items, records):
            self.assertEqual(item["kind"], "module")
            self.assertEqual(item["path"], record[6])
            self.assertEqual(str(item["loadOrder"]), record[7])
            self.assertEqual(item["imageBase"], record[8])
            self.assertEqual(str(item["imageSize"]), record[9])
        self.assertTrue(any(i["path"].lower().endswith("\\system32\\ntoskrnl.exe") for i in items))

    def test_ndjson_is_one_object_per_line_with_the_rows_of_the_text(self):
        # What a pipeline agent's JSON parser does with each line: json.loads must take every one alone.
        data = self.outputs["ndjson"]
        self.assertTrue(data.endswith(b"\n"))
        lines = [json.loads(line) for line in data.decode("utf-8").split("\n")[:-1]]
        self.assertEqual([fixed_width([l["file"]["name"], l["file"]["pe"]["file_version"],
                                       l["file"]["pe"]["description"], l["file"]["pe"]["company"],
                                       l["file"]["directory"]]) for l in lines], text_rows(self.outputs["text"]))
        items = json.loads(self.outputs["json"].decode("utf-8"))["items"]
        for line, item in zip(lines, items):
            self.assertRegex(line["@timestamp"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.000Z$")
            self.assertEqual((line["event"]["kind"], line["event"]["category"]), ("state", ["driver"]))
            self.assertEqual(line["host"]["hostname"], json.loads(self.outputs["json"])["computer"])
            self.assertEqual(line["host"]["name"], line["host"]["name"].lower())
            self.assertTrue(line["host"]["name"].startswith(line["host"]["hostname"].lower()))
            self.assertEqual(line["file"]["path"], item["path"])
            self.assertEqual((line["kernlist"]["kind"], line["kernlist"]["load_order"], line["kernlist"]["image_size"]),
                             (item["kind"], item["loadOrder"], item["imageSize"]))

    def test_processes_carry_their_ids(self):
        run = cli("--processes", "--format", "json")
        self.assertEqual(run.returncode, 0, run.stderr)
        doc = json.loads(run.stdout.decode("utf-8"))
        self.assertTrue(doc["processes"])
        processes = [i for i in doc["items"] if i["kind"] == "process"]
        self.assertTrue(any(i["fileName"].lower() == "kernlist-cli.exe" and i["processId"] > 0 for i in processes))
        kinds = [i["kind"] for i in doc["items"]]
        self.assertEqual(kinds, sorted(kinds, key=lambda k: k != "module"), "modules come first")


class AwkwardCells(unittest.TestCase):
    """A process started from a folder with a double-byte name, whose description holds a comma and quotes,
    listed in code page 932 (Wine takes it from the locale)."""

    def test_comma_quote_and_double_byte_name_survive_csv_and_json(self):
        prefix = scratch("wineprefix-ja")
        env = dict(os.environ, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8", WINEPREFIX=prefix)
        folder = scratch("日本語")
        os.makedirs(folder, exist_ok=True)
        sleeper = os.path.join(folder, "眠る.exe")
        shutil.copyfile(ARGS.sleeper, sleeper)
        start_prefix(env)
        process = start_sleepers([sleeper], env)[0]
        try:
            expected = {"fileName": "眠る.exe", "version": "4.3.2.1", "description": 'Sleeps, "quietly", for tests',
                        "company": 'Tests, "Inc."'}
            found = {}
            for _ in range(30):  # the first start makes the prefix
                run = cli("--processes", "--format", "json", env=env)
                self.assertEqual(run.returncode, 0, run.stderr)
                items = [i for i in json.loads(run.stdout.decode("utf-8"))["items"] if i["fileName"] == "眠る.exe"]
                if items:
                    found["json"] = items[0]
                    break
                time.sleep(1)
            self.assertIn("json", found, "the sleeper's row")
            for key, value in expected.items():
                self.assertEqual(found["json"][key], value)
            self.assertTrue(found["json"]["folder"].endswith("\\日本語"), found["json"]["folder"])

            run = cli("--processes", "--format", "csv", env=env)
            self.assertEqual(run.returncode, 0, run.stderr)
            records = list(csv.reader(io.StringIO(run.stdout.decode("utf-8"), newline="")))
            rows = [r for r in records if r[1] == "眠る.exe"]
            self.assertEqual(len(rows), 1)
            self.assertEqual(rows[0][1:5], [expected[k] for k in ("fileName", "version", "description", "company")])
        finally:
            process.kill()
            process.wait()
            stop_prefix(env)


class Services(unittest.TestCase):
    """--services in a prefix of its own, with a driver service registered for every form that an image path
    takes. Wine's answer is known: its module list holds the kernel image, the hardware layer and mountmgr.sys,
    which the service MountMgr names; its other driver services run in its device host, without a module."""

    SERVICES = {  # name: (image path as registered, or None for none; the file it names)
        "KlSysRoot": ("\\SystemRoot\\System32\\drivers\\kl_sysroot.sys",
                      "C:\\windows\\System32\\drivers\\kl_sysroot.sys"),
        "KlRelative": ("System32\\drivers\\kl_relative.sys", "C:\\windows\\System32\\drivers\\kl_relative.sys"),
        "KlLower": ("system32\\DRIVERS\\kl_lower.sys", "C:\\windows\\system32\\DRIVERS\\kl_lower.sys"),
        "KlDos": ("\\??\\C:\\kltest\\kl_dos.sys", "C:\\kltest\\kl_dos.sys"),
        "KlAbsolute": ("C:\\kltest\\kl_abs.sys", "C:\\kltest\\kl_abs.sys"),
        "KlRooted": ("\\Windows\\System32\\drivers\\kl_rooted.sys",
                     "C:\\Windows\\System32\\drivers\\kl_rooted.sys"),
        "KlStore": ("\\SystemRoot\\System32\\DriverStore\\FileRepository\\kl.inf_amd64_0\\kl_store.sys",
                    "C:\\windows\\System32\\DriverStore\\FileRepository\\kl.inf_amd64_0\\kl_store.sys"),
        "KlWow": ("SysWOW64\\drivers\\kl_wow.sys", "C:\\windows\\SysWOW64\\drivers\\kl_wow.sys"),
        "KlQuoted": ('"C:\\kl test\\kl_quoted.sys"', "C:\\kl test\\kl_quoted.sys"),
        "KlNoPath": (None, "C:\\windows\\System32\\drivers\\KlNoPath.sys"),
        # A second, stopped service of the loaded mountmgr.sys: the running MountMgr is the one joined.
        "KlMount": ("\\SystemRoot\\System32\\drivers\\MOUNTMGR.SYS", None),
    }

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.scratch, exist_ok=True)
        cls.env = dict(os.environ, WINEPREFIX=scratch("wineprefix-services"))
        start_prefix(cls.env)
        key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\"
        for name, (image, _) in cls.SERVICES.items():
            values = [("Type", "REG_DWORD", "1"), ("Start", "REG_DWORD", "3"), ("ErrorControl", "REG_DWORD", "1")]
            if image is not None:
                values.append(("ImagePath", "REG_EXPAND_SZ", image))
            for value, kind, data in values:
                run = wine("reg", "add", key + name, "/v", value, "/t", kind, "/d", data, "/f", env=cls.env)
                assert run.returncode == 0, (name, value, run.stderr)
        # One service's file exists: its row has the version cells of that file, a copy of the hardware layer.
        os.makedirs(os.path.join(cls.env["WINEPREFIX"], "drive_c", "kltest"), exist_ok=True)
        shutil.copyfile(os.path.join(cls.env["WINEPREFIX"], "drive_c", "windows", "system32", "hal.dll"),
                        os.path.join(cls.env["WINEPREFIX"], "drive_c", "kltest", "kl_abs.sys"))
        # The service manager reads the services when it starts.
        stop_prefix(cls.env)
        start_prefix(cls.env)
        cls.outputs = {}
        for fmt in ("text", "csv", "json", "ndjson"):
            for services in (True, False):
                run = cli(*(["--services"] if services else []), "--format", fmt, env=cls.env)
                assert run.returncode == 0, (fmt, run.returncode, run.stderr)
                cls.outputs[fmt, services] = run.stdout

    @classmethod
    def tearDownClass(cls):
        stop_prefix(cls.env)

    def items(self):
        return json.loads(self.outputs["json", True].decode("utf-8"))["items"]

    def test_mountmgr_is_joined_and_the_kernel_and_hardware_layer_are_not_flagged(self):
        modules = {i["fileName"]: i for i in self.items() if i["kind"] == "module"}
        self.assertEqual(sorted(modules), ["hal.dll", "mountmgr.sys", "ntoskrnl.exe"])
        service = modules["mountmgr.sys"]["service"]
        self.assertEqual(service, {"name": "MountMgr", "displayName": "Mount Manager", "type": "kernel driver",
                                   "startType": "automatic", "state": "running",
                                   "imagePath": "C:\\windows\\system32\\drivers\\mountmgr.sys",
                                   "resolvedPath": "C:\\windows\\system32\\drivers\\mountmgr.sys"})
        for name in ("ntoskrnl.exe", "hal.dll"):
            self.assertNotIn("service", modules[name])
            self.assertNotIn("serviceFlag", modules[name])

    def test_every_service_not_loaded_is_a_row_with_its_file_resolved(self):
        items = self.items()
        kinds = [i["kind"] for i in items]
        self.assertEqual(kinds, ["module"] * 3 + ["service"] * (len(items) - 3), "the loaded rows first")
        rows = {i["service"]["name"]: i for i in items if i["kind"] == "service"}
        for name, (image, resolved) in self.SERVICES.items():
            if resolved is None:
                self.assertNotIn(name, rows, "its file is loaded")
                continue
            self.assertIn(name, rows)
            service = rows[name]["service"]
            self.assertEqual(service["imagePath"], image, name)
            self.assertEqual(service["resolvedPath"], resolved, name)
            self.assertEqual(service["startType"], "on demand", name)
            self.assertEqual(service["state"], "stopped", name)
            self.assertNotIn("loadOrder", rows[name])
        # Wine's own driver services run in its device host: not loaded as modules, so listed.
        for name in ("NDIS", "winebus"):
            self.assertEqual(rows[name]["service"]["state"], "running", name)
            self.assertEqual(rows[name]["path"], "C:\\windows\\system32\\drivers\\%s.sys" % name.lower())
        self.assertNotIn("MountMgr", rows)
        # Version cells from the row's file, as any row has them.
        hal = next(i for i in items if i["fileName"] == "hal.dll")
        self.assertEqual(rows["KlAbsolute"]["path"], "C:\\kltest\\kl_abs.sys")
        self.assertEqual(rows["KlAbsolute"]["version"], hal["version"])
        self.assertIsNone(rows["KlDos"]["version"], "a file that is not there")

    def test_csv_and_ndjson_name_the_same_services_as_json(self):
        by_json = [(i["path"], i.get("service", {}).get("name", "")) for i in self.items()]
        records = list(csv.reader(io.StringIO(self.outputs["csv", True].decode("utf-8"), newline="")))
        header = records[0]
        self.assertEqual(header[-6:], ["Service", "Service display name", "Start type", "Service state",
                                       "Service image path", "Service flag"])
        self.assertEqual([(r[6], r[header.index("Service")]) for r in records[1:]], by_json)
        lines = [json.loads(line) for line in self.outputs["ndjson", True].decode("utf-8").splitlines()]
        self.assertEqual([(l["file"]["path"], l["kernlist"].get("service", {}).get("name", "")) for l in lines],
                         by_json)

    def test_without_the_option_and_in_text_the_bytes_are_the_reports(self):
        # No module is flagged under Wine: the text with --services is the report itself.
        time_pattern = re.compile(rb"(Computer '[^']*'  -  ).*?\r\n")
        strip = lambda text: time_pattern.sub(rb"\1TIME\r\n", text, count=1)
        self.assertEqual(strip(self.outputs["text", True]), strip(self.outputs["text", False]))
        self.assertNotIn(b"Service", self.outputs["csv", False])
        self.assertNotIn(b"service", self.outputs["json", False])
        self.assertNotIn(b"service", self.outputs["ndjson", False])


def held_open(args, env):
    """Starts kernlist-cli with a standard output that is already full, so that it stays among the running
    processes until release() reads the pipe: the dialog then lists the kernlist-cli.exe that the companion
    lists as itself."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"\0" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    process = subprocess.Popen([ARGS.wine, ARGS.cli, *args], env=env, stdout=write_end, stderr=subprocess.DEVNULL)
    os.close(write_end)

    def release():
        with os.fdopen(read_end, "rb") as pipe:
            pipe.read()
        process.wait(timeout=60)

    return release


class SameBytesAsSave(unittest.TestCase):
    """The text of --processes against the file that the dialog's "Save..." writes for the same rows, byte
    for byte and time included, in locales whose date formats differ, with a running process whose name and
    folder have a letter outside ASCII (the two programs must case it alike). Each locale gets a prefix of its
    own, since Wine takes the user's locale when it makes one."""

    def test_in_each_locale(self):
        if not shutil.which("xdotool"):
            self.skipTest("xdotool is needed to press Refresh with no Windows program of the test running")
        for locale in ("en_US.UTF-8", "de_DE.UTF-8"):
            with self.subTest(locale=locale):
                self.check_locale(locale)

    def check_locale(self, locale):
        name = locale.split(".")[0]
        env = dict(os.environ, LANG=locale, LC_ALL=locale, WINEPREFIX=scratch("wineprefix-" + name))
        folder = scratch(os.path.join("locale-" + name, "Ärger"))
        os.makedirs(folder, exist_ok=True)
        apple = os.path.join(folder, "Äpfel.exe")
        shutil.copyfile(ARGS.sleeper, apple)
        saved = scratch("saved-%s.txt" % name)
        start_prefix(env)
        sleeper = start_sleepers([apple], env)[0]
        kernlist = subprocess.Popen([ARGS.wine, ARGS.kernlist], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        drive = lambda *args: subprocess.run([ARGS.wine, ARGS.drive, *args], env=env, capture_output=True,
                                             timeout=120)
        try:
            self.assertEqual(drive("wait").returncode, 0)
            where = drive("refresh-at")
            self.assertEqual(where.returncode, 0, where.stderr)
            release = held_open(["--processes"], env)
            try:
                time.sleep(2)  # the held companion has started
                subprocess.run(["xdotool", "mousemove", *where.stdout.split(), "click", "1"], check=True)
                time.sleep(2)  # the dialog has listed the processes
            finally:
                release()
            time_line = re.compile(rb"(Computer '[^']*'  -  ).*?\r\n")
            for attempt in range(8):
                done = drive("save", windows_path(saved))
                self.assertEqual(done.returncode, 0, done.stderr)
                mine = cli("--processes", env=env)
                self.assertEqual(mine.returncode, 0, mine.stderr)
                with open(saved, "rb") as f:
                    from_dialog = f.read()
                same_but_time = (time_line.sub(rb"\1\r\n", mine.stdout, count=1) ==
                                 time_line.sub(rb"\1\r\n", from_dialog, count=1))
                if mine.stdout == from_dialog or not same_but_time:
                    break  # equal, or a difference other than the second of writing: either way, final
            self.assertEqual(mine.stdout, from_dialog)
            lines = mine.stdout.decode("cp1252").split("\r\n")
            self.assertTrue(any(l.startswith("äpfel.exe ") and l.rstrip().endswith("\\ärger") for l in lines),
                            "the running Äpfel.exe, cased as the dialog cases it")
            self.assertTrue(any(l.startswith("kernlist.exe ") for l in lines), "the dialog's own process")
            stamp = time_line.search(mine.stdout).group(0)
            print("\n%s: %r" % (locale, stamp), file=sys.stderr)
        finally:
            drive("close")
            if kernlist.poll() is None:
                kernlist.kill()
            stop([sleeper])
            stop_prefix(env)


def start_sleepers(paths, env=None):
    processes = [subprocess.Popen([ARGS.wine, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                 for path in paths]
    return processes


def stop(processes):
    for process in processes:
        process.kill()
        process.wait()


class Verify(unittest.TestCase):
    """Signatures made here: a copy of the sleeper signed with a throwaway certificate (its own, untrusted
    root) that claims Microsoft's usages for Windows components and hardware drivers, the same signed file with
    one byte changed afterwards, and an unsigned copy, each running as a process so that --processes --verify
    lists it, twice: on the pool of threads and on one."""

    @classmethod
    def setUpClass(cls):
        folder = scratch("verify")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "30", "-subj", "/O=Kernlist Tests/CN=Kernlist Test Signer",
                        "-addext", "extendedKeyUsage=codeSigning," + WINDOWS_COMPONENT + "," + HARDWARE_DRIVER],
                       check=True, capture_output=True)
        cls.files = {name: os.path.join(folder, name + ".exe") for name in ("signed", "tampered", "unsigned")}
        shutil.copyfile(ARGS.sleeper, cls.files["unsigned"])
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Kernlist test",
                        "-in", ARGS.sleeper, "-out", cls.files["signed"]], check=True, capture_output=True)
        with open(cls.files["signed"], "rb") as f:
            data = bytearray(f.read())
        # A byte of the DOS stub's text: covered by the signed hash, harmless to the program.
        stub = data.index(b"This program")
        data[stub] = ord("t")
        with open(cls.files["tampered"], "wb") as f:
            f.write(data)
        cls.verdicts = {}
        processes = start_sleepers(cls.files.values())
        try:
            time.sleep(2)
            run = cli("--processes", "--verify", "--format", "json")
            assert run.returncode == 0, run.stderr
            doc = json.loads(run.stdout.decode("utf-8"))
            cls.items = doc["items"]
            for name in cls.files:
                for item in doc["items"]:
                    if item["fileName"].lower() == name + ".exe":
                        cls.verdicts[name] = item["signature"]
            cls.csv = {threads: cli("--processes", "--verify", "--format", "csv", *threads) for threads in
                       [(), ("--threads", "1"), ("--threads", "3")]}
            cls.third_party = cli("--processes", "--third-party", "--format", "csv")
        finally:
            stop(processes)

    def test_what_wines_wintrust_gives(self):
        print("\nWine's verdicts: %s" % json.dumps(self.verdicts, sort_keys=True), file=sys.stderr)
        self.assertEqual(set(self.verdicts), {"signed", "tampered", "unsigned"})
        self.assertEqual(self.verdicts["unsigned"], {"status": "unsigned"})
        self.assertEqual(self.verdicts["tampered"], {"status": "invalid", "reason": "hash mismatch"})
        # Windows refuses the throwaway root; Wine 8's wintrust accepts it and names the signer (the common
        # name, not the organisation), from the signature in the file: no catalog. Its chain policy for
        # Microsoft's roots does not take a root made here for one, so the usages that the certificate claims
        # make no Windows component of it. The refusal is tested against the simulated host.
        self.assertIn(self.verdicts["signed"], [{"status": "invalid", "reason": "untrusted root"},
                                                {"status": "signed", "signer": "Kernlist Test Signer",
                                                 "origin": "third-party"}])

    def test_the_pool_and_one_thread_write_the_same_bytes(self):
        def own_row_without_id(run):
            self.assertEqual(run.returncode, 0, run.stderr)
            # kernlist-cli's own row names a new process id at every run: after its path, the three empty
            # module fields, then the id.
            return re.sub(rb"(\\kernlist-cli\.exe,,,,)\d+,", rb"\1PID,", run.stdout)
        outputs = {threads: own_row_without_id(run) for threads, run in self.csv.items()}
        self.assertIn(b"process,kernlist-cli.exe,", outputs[()])
        self.assertIn(b",PID,", outputs[()])
        self.assertEqual(outputs[("--threads", "1")], outputs[()])
        self.assertEqual(outputs[("--threads", "3")], outputs[()])

    def test_third_party_keeps_every_row_that_is_not_windows(self):
        # Nothing here is signed by Windows: every row of the full list stays, in its order.
        self.assertEqual(self.third_party.returncode, 0, self.third_party.stderr)
        names = lambda out: [r[1] for r in csv.reader(io.StringIO(out.decode("utf-8"), newline=""))][1:]
        self.assertEqual(names(self.third_party.stdout), names(self.csv[()].stdout))

    def test_every_row_has_a_verdict(self):
        for item in self.items:
            self.assertIn(item["signature"]["status"], ("signed", "unsigned", "invalid", "error"), item)


class Diff(unittest.TestCase):
    """Snapshots written by the program, and edited copies of them."""

    def setUp(self):
        self.folder = scratch("diff")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.old = os.path.join(self.folder, "old.json")
        self.assertEqual(cli("--format", "json", "--output", windows_path(self.old)).returncode, 0)
        with open(self.old, encoding="utf-8") as f:
            self.doc = json.load(f)

    def write(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
        return windows_path(path)

    def test_added_removed_changed_and_identical(self):
        items = self.doc["items"]
        self.assertGreaterEqual(len(items), 2)
        edited = json.loads(json.dumps(self.doc))
        removed = edited["items"].pop(0)
        edited["items"][0]["version"] = "9.9.9.9"
        edited["items"].append(dict(items[-1], path="C:\\windows\\system32\\drivers\\new,\"odd\".sys"))
        new = self.write("new.json", edited)

        run = cli("--diff", windows_path(self.old), new)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(run.stdout.decode("utf-8").split("\r\n"), [
            "+ module C:\\windows\\system32\\drivers\\new,\"odd\".sys",
            "- module " + removed["path"],
            "~ module " + items[1]["path"],
            '    version: "%s" -> "9.9.9.9"' % (items[1]["version"] or "???"),  # the text keeps the report's mark for no data
            ""])

        run = cli("--diff", windows_path(self.old), new, "--format", "json")
        self.assertEqual(run.returncode, 1, run.stderr)
        diff = json.loads(run.stdout.decode("utf-8"))
        self.assertEqual([i["path"] for i in diff["removed"]], [removed["path"]])
        self.assertEqual(diff["changed"][0]["changes"], {"version": {"old": items[1]["version"], "new": "9.9.9.9"}})
        self.assertEqual(len(diff["added"]), 1)

        run = cli("--diff", windows_path(self.old), windows_path(self.old))
        self.assertEqual((run.returncode, run.stdout), (0, b""))
        run = cli("--diff", windows_path(self.old))  # against the live system: the modules stay the same
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))

    def test_unreadable_or_malformed_snapshots(self):
        output = os.path.join(self.folder, "diff.txt")
        cases = [
            (windows_path(os.path.join(self.folder, "missing.json")), "%s was not found."),
            (self.write("cut.json", json.dumps(self.doc)[:50]), "kernlist-cli: %s is not a snapshot: "),
            (self.write("array.json", "[1, 2]"), 'kernlist-cli: %s is not a snapshot: no "items" array'),
            (self.write("binary.json", "\x00\x01garbage"), "kernlist-cli: %s is not a snapshot: "),
        ]
        for path, message in cases:
            run = cli("--diff", path, windows_path(self.old), "--output", windows_path(output))
            self.assertEqual(run.returncode, 2, path)
            self.assertTrue(run.stderr.decode().startswith(message % path), run.stderr)
            self.assertEqual(run.stderr.count(b"\n"), 1)
            self.assertFalse(os.path.exists(output))

def policy(deny_rules):
    """A policy document whose kernel scenario references each (id, attributes) deny rule."""
    rules = "".join('<Deny ID="%s" FriendlyName="%s rule" %s />' % (i, i, a) for i, a in deny_rules)
    refs = "".join('<FileRuleRef RuleID="%s" />' % i for i, _ in deny_rules)
    return ('<?xml version="1.0" encoding="utf-8"?>\r\n<SiPolicy xmlns="urn:schemas-microsoft-com:sipolicy">'
            '<VersionEx>10.0.0.0</VersionEx><FileRules>%s</FileRules><SigningScenarios>'
            '<SigningScenario Value="131" ID="ID_SIGNINGSCENARIO_DRIVERS" FriendlyName="Kernel">'
            '<ProductSigners><FileRulesRef>%s</FileRulesRef></ProductSigners></SigningScenario>'
            '</SigningScenarios></SiPolicy>\r\n' % (rules, refs))


class Blocklists(unittest.TestCase):
    """A policy that names one of Wine's loaded modules, by its image hash or by its file name and version,
    flags that row in kernlist-cli and in the dialog; the same kind of policy without those rules does not."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(ARGS.scratch, exist_ok=True)
        prefix = wine_env()["WINEPREFIX"]
        with open(os.path.join(prefix, "drive_c", "windows", "system32", "hal.dll"), "rb") as f:
            cls.hal_hash = image_hash(f.read()).upper()
        run = cli("--format", "json")
        assert run.returncode == 0, run.stderr
        items = json.loads(run.stdout.decode("utf-8"))["items"]
        cls.hal_version = next(i["version"] for i in items if i["fileName"].lower() == "hal.dll")
        unrelated = [("ID_DENY_OTHER_HASH", 'Hash="%s"' % ("00" * 32)),
                     ("ID_DENY_OTHER_NAME", 'FileName="other.sys" MaximumFileVersion="65535.65535.65535.65535"')]
        cls.policies = {
            "hash": policy(unrelated + [("ID_DENY_HAL_HASH", 'Hash="%s"' % cls.hal_hash)]),
            "name": policy(unrelated + [("ID_DENY_HAL_NAME", 'FileName="hal.dll" MinimumFileVersion="%s" '
                                         'MaximumFileVersion="%s"' % (cls.hal_version, cls.hal_version))]),
            "clean": policy(unrelated),
            # For the dialog: the same without the hal.dll rules, and one rule that flags ntoskrnl.exe, the last
            # row checked, so that its warning tells when hal.dll's verdict is in.
            "clean-dialog": policy(unrelated + [("ID_DENY_LAST_ROW", 'FileName="ntoskrnl.exe"')]),
        }
        cls.files = {}
        for name, text in cls.policies.items():
            cls.files[name] = scratch("policy-%s.xml" % name)
            with open(cls.files[name], "w", newline="") as f:
                f.write(text)

    def check(self, which):
        run = cli("--vulnerable", "--blocklist", windows_path(self.files[which]), "--format", "json")
        items = json.loads(run.stdout.decode("utf-8"))["items"]
        return run.returncode, {i["fileName"].lower(): i["vulnerability"] for i in items if i["kind"] == "module"}

    def test_cli_flags_the_named_module_and_exits_3(self):
        for which, rule, prop in (("hash", "ID_DENY_HAL_HASH", "authentihash-sha256"),
                                  ("name", "ID_DENY_HAL_NAME", "original-filename+version")):
            status, verdicts = self.check(which)
            self.assertEqual(status, 3, which)
            self.assertEqual(verdicts["hal.dll"]["verdict"], "blocked", which)
            self.assertEqual([(m["id"], m["property"]) for m in verdicts["hal.dll"]["matches"]], [(rule, prop)])
            self.assertEqual(verdicts["ntoskrnl.exe"]["verdict"], "clean", which)

    def test_cli_without_those_rules_is_clean(self):
        status, verdicts = self.check("clean")
        self.assertEqual(status, 0)
        self.assertEqual({v["verdict"] for v in verdicts.values()} - {"unreadable"}, {"clean"})
        self.assertEqual(verdicts["hal.dll"]["verdict"], "clean")

    def dialog(self, which, wait_row):
        """Kernlist copied beside a folder "blocklists" with the policy: the image of each module row once
        wait_row shows the warning, and a screenshot."""
        folder = scratch("dialog-" + which)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "blocklists"))
        exe = os.path.join(folder, "Kernlist.exe")
        shutil.copy(ARGS.kernlist, exe)
        shutil.copy(self.files[which], os.path.join(folder, "blocklists", "policy.xml"))
        kernlist = subprocess.Popen([ARGS.wine, exe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        image = lambda row: subprocess.run([ARGS.wine, ARGS.drive, "image", row], capture_output=True,
                                           timeout=120).stdout.decode().strip()
        try:
            self.assertEqual(subprocess.run([ARGS.wine, ARGS.drive, "wait"], timeout=120).returncode, 0)
            for _ in range(600):
                if image(wait_row) == "1":
                    break
                time.sleep(0.1)
            images = {row: image(row) for row in ("hal.dll", "ntoskrnl.exe")}
            if shutil.which("import") and os.environ.get("DISPLAY"):
                subprocess.run(["import", "-window", "root", os.path.join(folder, "kernlist.png")], timeout=60)
                print("screenshot: " + os.path.join(folder, "kernlist.png"))
            self.assertEqual(subprocess.run([ARGS.wine, ARGS.drive, "close"], timeout=120).returncode, 0)
            kernlist.wait(timeout=60)
        finally:
            if kernlist.poll() is None:
                kernlist.kill()
        return images

    def test_dialog_shows_the_warning_icon_on_the_named_row(self):
        for which in ("hash", "name"):
            self.assertEqual(self.dialog(which, "hal.dll"), {"hal.dll": "1", "ntoskrnl.exe": "0"}, which)

    def test_dialog_without_those_rules_keeps_the_icon(self):
        self.assertEqual(self.dialog("clean-dialog", "ntoskrnl.exe"), {"hal.dll": "0", "ntoskrnl.exe": "1"})


class BadInput(unittest.TestCase):
    def test_unknown_option_missing_value_and_missing_folder(self):
        os.makedirs(ARGS.scratch, exist_ok=True)
        cases = [
            (["--bogus"], "kernlist-cli: unknown option '--bogus' (try 'kernlist-cli --help')"),
            (["--format"], "kernlist-cli: missing value for '--format' (try 'kernlist-cli --help')"),
            (["--diff", "o.json", "n.json", "--diff", "o.json"],
             "kernlist-cli: '--diff' may be given only once (try 'kernlist-cli --help')"),
            (["--version", "--output", "v.txt"],
             "kernlist-cli: '--output' does nothing with --version (try 'kernlist-cli --help')"),
            (["--diff", "o.json", ""], "kernlist-cli: empty value for '--diff' (try 'kernlist-cli --help')"),
        ]
        for args, message in cases:
            run = cli(*args)
            self.assertEqual(run.returncode, 2, args)
            self.assertEqual(run.stderr.decode(), message + "\r\n")
            self.assertEqual(run.stdout, b"")
        missing = scratch("no-such-folder")
        shutil.rmtree(missing, ignore_errors=True)
        target = windows_path(os.path.join(missing, "out.txt"))
        run = cli("--output", target)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stderr.decode(),
                         "Cannot create %s because its folder does not exist or the name is not valid.\r\n" % target)
        self.assertFalse(os.path.exists(missing))

    def test_a_replaced_file_is_whole_and_no_temporary_file_stays(self):
        folder = scratch("replace")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        target = os.path.join(folder, "inventory.json")
        with open(target, "w") as f:
            f.write("old")
        self.assertEqual(cli("--format", "json", "--output", windows_path(target)).returncode, 0)
        self.assertEqual(os.listdir(folder), ["inventory.json"])
        with open(target, "rb") as f:
            json.loads(f.read().decode("utf-8"))

    def test_help_and_version(self):
        run = cli("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn(b"kernlist-cli --diff OLD.json [NEW.json]", run.stdout)
        run = cli("--version")
        self.assertEqual(run.returncode, 0)
        self.assertRegex(run.stdout.decode(), r"^kernlist-cli \d+\.\d+")


def prefix_file(windows):
    """The file in the Wine prefix that a C: path of the prefix names (the file system of a prefix is
    case-sensitive where Windows is not: Wine's system files are in lower case)."""
    relative = windows[3:].replace("\\", "/").lower()
    return os.path.join(wine_env()["WINEPREFIX"], "drive_c", relative)


def image_hash(data):
    """The Authenticode SHA-256 as the fixtures' script reads the PE format (checked there against
    osslsigncode)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "fixtures"))
    import make_hash_fixtures
    return make_hash_fixtures.authenticode(data, "sha256")


class Vulnerable(unittest.TestCase):
    """--vulnerable against Wine's loaded modules: lists written here whose hashes are those of the prefix's
    ntoskrnl.exe (its file SHA-256) and hal.dll (its Authenticode SHA-256), and the same lists without them."""

    HEADER = "id\tcategory\toriginal_filename\tsha256\tauthentihash_sha256\n"

    @classmethod
    def setUpClass(cls):
        cls.folder = scratch("vulnerable")
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)
        plain = cli("--format", "json")
        assert plain.returncode == 0, plain.stderr
        cls.paths = {item["path"].split("\\")[-1].lower(): item["path"]
                     for item in json.loads(plain.stdout.decode("utf-8"))["items"]}
        with open(prefix_file(cls.paths["ntoskrnl.exe"]), "rb") as f:
            cls.kernel_sha256 = hashlib.sha256(f.read()).hexdigest()
        with open(prefix_file(cls.paths["hal.dll"]), "rb") as f:
            cls.hal_image = image_hash(f.read())
        other = "ab" * 32
        cls.lists = {
            "flagging.tsv": cls.HEADER + "e2e-kernel\tvulnerable\tntoskrnl.exe\t%s\t\n" % cls.kernel_sha256
            + "e2e-hal\tmalicious\thal.dll\t\t%s\n" % cls.hal_image,
            "clean.tsv": cls.HEADER + "e2e-other\tvulnerable\tntoskrnl.exe\t%s\t%s\n" % (other, other),
            "broken.tsv": cls.HEADER + "e2e-kernel\tvulnerable\tntoskrnl.exe\tnot-hex\t\n",
        }
        for name, text in cls.lists.items():
            with open(os.path.join(cls.folder, name), "w") as f:
                f.write(text)

    def run_with(self, name, *more):
        return cli("--vulnerable", "--blocklist", windows_path(os.path.join(self.folder, name)), *more)

    def verdicts(self, run):
        doc = json.loads(run.stdout.decode("utf-8"))
        return doc, {i["path"].split("\\")[-1].lower(): i["vulnerability"] for i in doc["items"]}

    def test_a_list_with_the_kernels_hashes_flags_it(self):
        run = self.run_with("flagging.tsv", "--format", "json")
        self.assertEqual(run.returncode, 3, run.stderr)
        doc, verdicts = self.verdicts(run)
        self.assertEqual(doc["blocklists"]["builtIn"]["source"], "LOLDrivers")
        self.assertEqual(doc["blocklists"]["builtIn"]["snapshot"], "2026-08-12")
        list_name = windows_path(os.path.join(self.folder, "flagging.tsv"))
        self.assertEqual(verdicts["ntoskrnl.exe"]["verdict"], "vulnerable")
        self.assertEqual(verdicts["ntoskrnl.exe"]["matches"],
                         [{"list": list_name, "id": "e2e-kernel", "name": "ntoskrnl.exe", "property": "sha256",
                           "kind": "vulnerable"}])
        self.assertEqual(verdicts["hal.dll"]["verdict"], "malicious")
        self.assertEqual([(m["id"], m["property"]) for m in verdicts["hal.dll"]["matches"]],
                         [("e2e-hal", "authentihash-sha256")])
        self.assertEqual(verdicts["hal.dll"]["hashes"]["authentihashSha256"], self.hal_image)
        for name, verdict in verdicts.items():
            with open(prefix_file(self.paths[name]), "rb") as f:
                data = f.read()
            summed = subprocess.run(["sha256sum", prefix_file(self.paths[name])], capture_output=True, text=True)
            self.assertEqual(verdict["hashes"]["sha256"], summed.stdout.split()[0], name)
            self.assertEqual(verdict["hashes"]["md5"], hashlib.md5(data).hexdigest(), name)
            self.assertEqual(verdict["hashes"].get("authentihashSha256"), image_hash(data), name)
        print("\nWine's modules: %s" % json.dumps(verdicts, sort_keys=True), file=sys.stderr)

    def test_the_text_report_is_kept_and_the_flagged_drivers_follow(self):
        plain = cli()
        run = self.run_with("flagging.tsv")
        self.assertEqual(run.returncode, 3, run.stderr)
        time_pattern = re.compile(rb"(Computer '[^']*'  -  ).*?\r\n")
        report = time_pattern.sub(rb"\1TIME\r\n", plain.stdout, count=1)
        flagged = time_pattern.sub(rb"\1TIME\r\n", run.stdout, count=1)
        self.assertTrue(flagged.startswith(report))
        list_name = windows_path(os.path.join(self.folder, "flagging.tsv"))
        self.assertEqual(flagged[len(report):].decode("cp1252").split("\r\n"), [
            "malicious: %s: malicious hal.dll (e2e-hal) by authentihash-sha256 in %s" % (self.paths["hal.dll"],
                                                                                        list_name),
            "vulnerable: %s: vulnerable ntoskrnl.exe (e2e-kernel) by sha256 in %s" % (self.paths["ntoskrnl.exe"],
                                                                                      list_name),
            ""])

    def test_the_same_list_without_those_hashes_gives_clean(self):
        run = self.run_with("clean.tsv", "--format", "csv")
        self.assertEqual(run.returncode, 0, run.stderr)
        records = list(csv.DictReader(io.StringIO(run.stdout.decode("utf-8"), newline="")))
        self.assertEqual({r["File name"].lower(): r["Verdict"] for r in records},
                         {name: "clean" for name in self.paths})

    def test_a_list_that_cannot_be_read_stops_the_run(self):
        run = self.run_with("broken.tsv", "--format", "json")
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr.decode(), "kernlist-cli: %s: line 2: sha256 'not-hex' is not 64 hexadecimal "
                                              "digits\r\n" % windows_path(os.path.join(self.folder, "broken.tsv")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("wine", "cli", "kernlist", "drive", "sleeper", "scratch"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    start_prefix()
    try:
        result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    finally:
        stop_prefix()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
