#!/usr/bin/env python3
"""The memory integrity check on the real Windows host (Wine) against an independent reader.

Every fixture driver is read with pefile (Debian's python3-pefile); the rules of Driver Verifier's code
integrity codes are applied here to what pefile reads, and the verdict and codes must be what memint_probe.exe
says of the file. Each fixture must also be the case it stands for, so that a build that stopped making the
case would fail here rather than pass unseen. Then the machine's state from the real kernel query and
registry, the package of a driver in a driver store made for the test, and kernlist-cli --memory-integrity in
a prefix of its own whose mountmgr.sys, a loaded module under Wine, is the fixture with writable code: every
format says the same of every module, and that is what pefile's reading of the module's file gives."""

import argparse
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import unittest

import pefile

ARGS = None
WRITE, EXECUTE = 0x80000000, 0x20000000

# What each fixture stands for: its verdict and codes.
FIXTURES = {
    "clean.sys": ("compatible", set()),
    "writable_code.sys": ("incompatible", {0x2003}),
    "page_alignment.sys": ("incompatible", {0x2004}),
    "iat_in_code.sys": ("incompatible", {0x2005}),
    "cut_optional_header.sys": ("unreadable", set()),
    "cut_section_table.sys": ("unreadable", set()),
    "no_pe_signature.sys": ("unreadable", set()),
    "overlapping_sections.sys": ("unreadable", set()),
    "iat_outside_image.sys": ("unreadable", set()),
    "data_past_end.sys": ("unreadable", set()),
}


def expected(path):
    """The verdict and codes of a file, from pefile's reading of it."""
    data = open(path, "rb").read()
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError:
        return "unreadable", set()
    header_end = pe.sections[-1].get_file_offset() + 40 if pe.sections else 0
    if len(pe.sections) != pe.FILE_HEADER.NumberOfSections or header_end > len(data):
        return "unreadable", set()  # the section table is cut short
    spans = [(s.VirtualAddress, s.VirtualAddress + (s.Misc_VirtualSize or s.SizeOfRawData)) for s in pe.sections]
    if any(s.SizeOfRawData and s.PointerToRawData + s.SizeOfRawData > len(data) for s in pe.sections):
        return "unreadable", set()
    if any(a is not b and a[0] <= b[0] < a[1] for a in spans for b in spans):
        return "unreadable", set()  # one section begins inside another
    directories = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    iat = directories[12] if len(directories) > 12 else None
    if iat and iat.Size and iat.VirtualAddress + iat.Size > pe.OPTIONAL_HEADER.SizeOfImage:
        return "unreadable", set()
    codes = set()
    for s, (start, end) in zip(pe.sections, spans):
        name = s.Name.rstrip(b"\0")
        if s.Characteristics & WRITE and s.Characteristics & EXECUTE and name != b"INIT":
            codes.add(0x2003)
        if start % 0x1000:
            codes.add(0x2004)
        if iat and iat.Size and s.Characteristics & EXECUTE and iat.VirtualAddress < end and start < iat.VirtualAddress + iat.Size:
            codes.add(0x2005)
    alignment = pe.OPTIONAL_HEADER.SectionAlignment
    if alignment == 0 or alignment % 0x1000:
        codes.add(0x2004)
    return ("incompatible" if codes else "compatible"), codes


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def probe(*args):
    run = subprocess.run([ARGS.wine, ARGS.probe, *args], capture_output=True, timeout=300,
                         env=dict(os.environ, WINEDEBUG="-all"))
    if run.returncode != 0:
        raise AssertionError("memint_probe %s failed: %s" % (" ".join(args), run.stderr.decode(errors="replace")))
    return [line.split("\t") for line in run.stdout.decode().splitlines()]


def wine_prefix():
    return os.environ.get("KERNLIST_WINEPREFIX", os.path.expanduser("~/.wine"))


def reg(*args):
    subprocess.run([ARGS.wine, "reg", *args, "/f"], capture_output=True, timeout=300, check=True,
                   env=dict(os.environ, WINEDEBUG="-all"))


def setUpModule():
    probe("state")  # the first start makes the prefix, before a test writes into its drive C:


class Verdicts(unittest.TestCase):
    def test_each_fixture_is_its_case_by_pefile_and_by_the_probe(self):
        names = sorted(FIXTURES)
        lines = probe("verdict", *(windows_path(os.path.join(ARGS.fixtures, n)) for n in names))
        self.assertEqual(len(lines), len(names))
        for name, line in zip(names, lines):
            with self.subTest(fixture=name):
                verdict, codes = expected(os.path.join(ARGS.fixtures, name))
                self.assertEqual((verdict, codes), FIXTURES[name], "the fixture is not its case")
                self.assertEqual(line[1], verdict, line[3])
                probe_codes = {int(c, 16) for c in line[2].split(",") if c}
                self.assertEqual(probe_codes, codes, line[3])
                if verdict == "compatible":
                    self.assertIn("not decidable from the file", line[3])


class State(unittest.TestCase):
    KEY = r"HKLM\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity"

    def tearDown(self):
        subprocess.run([ARGS.wine, "reg", "delete", self.KEY, "/f"], capture_output=True, timeout=300)

    def test_the_registry_value_reaches_the_state_whatever_the_kernel_says(self):
        before = probe("state")[0]
        self.assertIn(before[1], ("running", "configured", "off", "unknown"))
        self.assertIn("NtQuerySystemInformation(SystemCodeIntegrityInformation)", before[2])
        reg("add", self.KEY, "/v", "Enabled", "/t", "REG_DWORD", "/d", "1")
        after = probe("state")[0]
        self.assertIn("HypervisorEnforcedCodeIntegrity Enabled = 1", after[2])
        if "CODEINTEGRITY_OPTION_HVCI_KMCI_ENABLED clear" in after[2]:
            self.assertEqual(after[1], "configured")
        print("\nstate under Wine: %s (%s)" % (before[1], before[2]), file=sys.stderr)


class Package(unittest.TestCase):
    FOLDER = "kltest.inf_amd64_0123abcd"

    def test_a_driver_in_the_store_names_its_package(self):
        store = os.path.join(wine_prefix(), "drive_c", "windows", "system32", "DriverStore", "FileRepository", self.FOLDER)
        os.makedirs(store, exist_ok=True)
        try:
            shutil.copy(os.path.join(ARGS.fixtures, "writable_code.sys"), os.path.join(store, "kltest.sys"))
            with open(os.path.join(store, "kltest.inf"), "w", newline="\r\n") as inf:
                inf.write('[Version]\nSignature="$Windows NT$"\nClass=System\nProvider=%Mfg%\n\n'
                          '[Strings]\nMfg="Kernlist Test Provider"\n')
            windows = "C:\\windows\\system32\\DriverStore\\FileRepository\\%s\\kltest.sys" % self.FOLDER
            line = probe("package", windows, "C:\\windows\\system32\\drivers\\mountmgr.sys")
            self.assertEqual(line[0][1], "store")
            self.assertIn("provider Kernlist Test Provider", line[0][2])
            # Wine's setupapi has no SetupGetInfPublishedNameW: the line names the package folder and says so.
            if "SetupGetInfPublishedNameW failed" in line[0][2]:
                self.assertTrue(line[0][2].startswith(self.FOLDER + ", provider"), line[0][2])
            self.assertEqual(line[1][1:], ["not in the store", ""])
        finally:
            shutil.rmtree(store)


def unix_path(prefix, windows):
    """Where a C: path of a Wine prefix lies; Wine's own folders are in lower case."""
    assert windows.lower().startswith("c:\\"), windows
    return os.path.join(prefix, "drive_c", *windows[3:].lower().split("\\"))


def codes_of(reasons):
    return {int(r["code"], 16) for r in reasons if "code" in r}


class Cli(unittest.TestCase):
    """kernlist-cli in a prefix whose mountmgr.sys is the fixture with writable code, with driver services
    registered for fixtures that are not loaded: with memory integrity on, an incompatible driver is exactly the
    one that does not load."""

    # Service name: its image path as registered, and the fixture that its file is.
    SERVICES = {
        "KlMiAlign": ("\\??\\C:\\kltest\\page_alignment.sys", "page_alignment.sys"),
        "KlMiIat": ("C:\\kltest\\iat_in_code.sys", "iat_in_code.sys"),
        "KlMiClean": ("System32\\drivers\\kl_clean.sys", "clean.sys"),
        "KlMiBroken": ("\\SystemRoot\\System32\\drivers\\kl_broken.sys", "no_pe_signature.sys"),
    }

    @classmethod
    def setUpClass(cls):
        cls.prefix = os.path.join(ARGS.scratch, "prefix")
        shutil.rmtree(cls.prefix, ignore_errors=True)
        os.makedirs(ARGS.scratch, exist_ok=True)
        cls.env = dict(os.environ, WINEPREFIX=cls.prefix, WINEDEBUG="-all")
        subprocess.run([ARGS.wine, "wineboot", "-i"], env=cls.env, capture_output=True, timeout=600)
        subprocess.run(["wineserver", "-w"], env=cls.env, timeout=600)
        drivers = os.path.join(cls.prefix, "drive_c", "windows", "system32", "drivers")
        shutil.copy(os.path.join(ARGS.fixtures, "writable_code.sys"), os.path.join(drivers, "mountmgr.sys"))
        key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\"
        for name, (image, fixture) in cls.SERVICES.items():
            for value, kind, data in (("Type", "REG_DWORD", "1"), ("Start", "REG_DWORD", "3"),
                                      ("ErrorControl", "REG_DWORD", "1"), ("ImagePath", "REG_EXPAND_SZ", image)):
                subprocess.run([ARGS.wine, "reg", "add", key + name, "/v", value, "/t", kind, "/d", data, "/f"],
                               env=cls.env, capture_output=True, timeout=300, check=True)
            target = unix_path(cls.prefix, image.replace("\\??\\", "").replace("\\SystemRoot", "C:\\windows")
                               if "C:" in image or "SystemRoot" in image else "C:\\windows\\" + image)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(os.path.join(ARGS.fixtures, fixture), target)
        # The service manager reads the services when it starts.
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cls.env, timeout=600)
        cls.out = {}
        for fmt, args in (("plain", ["--format", "text"]), ("text", ["--memory-integrity"]),
                          ("csv", ["--memory-integrity", "--format", "csv"]),
                          ("json", ["--memory-integrity", "--format", "json"]),
                          ("ndjson", ["--memory-integrity", "--format", "ndjson"]),
                          ("services-json", ["--services", "--memory-integrity", "--format", "json"]),
                          ("services-csv", ["--services", "--memory-integrity", "--format", "csv"])):
            run = subprocess.run([ARGS.wine, ARGS.cli, *args], capture_output=True, timeout=300, env=cls.env)
            assert run.returncode == 0, (fmt, run.stderr)
            cls.out[fmt] = run.stdout

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stderr=subprocess.DEVNULL)

    def verdicts(self):
        """Path to (verdict, codes) in each of json, csv and ndjson."""
        doc = json.loads(self.out["json"])
        from_json = {i["path"]: (i["memoryIntegrity"]["verdict"], codes_of(i["memoryIntegrity"]["reasons"]))
                     for i in doc["items"]}
        from_csv = {}
        for record in csv.DictReader(io.StringIO(self.out["csv"].decode("utf-8"), newline="")):
            codes = {int(c, 16) for c in (r.split(" ")[0] for r in record["Memory integrity reasons"].split("; "))
                     if c.startswith("0x2") and record["Memory integrity"] == "incompatible"}
            from_csv[record["Path"]] = (record["Memory integrity"], codes)
        from_ndjson = {}
        for line in self.out["ndjson"].decode("utf-8").splitlines():
            item = json.loads(line)
            integrity = item["kernlist"]["memory_integrity"]
            from_ndjson[item["file"]["path"]] = (integrity["verdict"], codes_of(integrity["reasons"]))
        return doc, from_json, from_csv, from_ndjson

    def test_every_format_says_what_pefile_reads_in_each_modules_file(self):
        doc, from_json, from_csv, from_ndjson = self.verdicts()
        self.assertEqual(from_json, from_csv)
        self.assertEqual(from_json, from_ndjson)
        self.assertEqual(len(from_json), 3, from_json)
        for path, verdict in from_json.items():
            with self.subTest(module=path):
                self.assertEqual(verdict, expected(unix_path(self.prefix, path)))
        mountmgr = [p for p in from_json if p.lower().endswith("\\mountmgr.sys")]
        self.assertEqual([from_json[p] for p in mountmgr], [("incompatible", {0x2003})])
        self.assertIn(doc["memoryIntegrity"]["state"], ("running", "configured", "off", "unknown"))
        states = {json.loads(line)["kernlist"]["memory_integrity"]["state"]
                  for line in self.out["ndjson"].decode("utf-8").splitlines()}
        self.assertEqual(states, {doc["memoryIntegrity"]["state"]})
        print("\nWine's modules: %s; state %s (%s)" % (from_json, doc["memoryIntegrity"]["state"],
                                                     doc["memoryIntegrity"]["source"]), file=sys.stderr)

    def test_the_files_of_services_not_loaded_are_judged_as_pefile_reads_them(self):
        items = json.loads(self.out["services-json"])["items"]
        services = {i["service"]["name"]: i for i in items if i["kind"] == "service" and "service" in i}
        csv_rows = {r["Path"]: r for r in csv.DictReader(io.StringIO(self.out["services-csv"].decode("utf-8"),
                                                                       newline=""))}
        for name, (_, fixture) in self.SERVICES.items():
            with self.subTest(service=name):
                self.assertIn(name, services)
                item = services[name]
                verdict = (item["memoryIntegrity"]["verdict"], codes_of(item["memoryIntegrity"]["reasons"]))
                self.assertEqual(verdict, FIXTURES[fixture])
                self.assertEqual(verdict, expected(unix_path(self.prefix, item["path"])))
                self.assertEqual(csv_rows[item["path"]]["Memory integrity"], verdict[0])
        # The loaded modules keep their verdicts beside the services' rows.
        modules = {i["fileName"]: i for i in items if i["kind"] == "module"}
        self.assertEqual(modules["mountmgr.sys"]["memoryIntegrity"]["verdict"], "incompatible")

    def test_text_is_the_report_then_a_line_per_incompatible_driver(self):
        plain, text = self.out["plain"], self.out["text"]
        # The report's header names the time to the second: the two runs may differ there alone.
        report_lines = plain.split(b"\r\n")
        lines = text.split(b"\r\n")
        self.assertEqual(lines[1:len(report_lines) - 1], report_lines[1:-1])
        closing = lines[len(report_lines) - 1:-1]
        _, from_json, _, _ = self.verdicts()
        incompatible = sorted(p for p, v in from_json.items() if v[0] == "incompatible")
        self.assertEqual(len(closing), len(incompatible))
        for line, path in zip(closing, incompatible):
            self.assertTrue(line.startswith(("memory integrity incompatible: %s: 0x2003 section .wxcode is writable "
                                             "and executable" % path).encode()), line)
            self.assertTrue(line.endswith(b"; not in the driver store, so no package is named"), line)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--scratch", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
