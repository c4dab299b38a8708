#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into seeds/<target>/.

Each seed is the byte string that makes FuzzedDataProvider hand the target the answers named here: texts and
buffers are taken from the front, numbers from the back (most significant byte first). Run it again after a
target changes the order in which it takes its input.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    def __init__(self):
        self.front = b""
        self.back = b""  # in the order taken

    def int(self, value, size):
        self.back += value.to_bytes(size, "big")
        return self

    def in_range(self, value, low, high):
        span, size = high - low, 0
        while span >> (8 * size):
            size += 1
        return self.int(value - low, size)

    def bytes(self, data):
        self.front += data
        return self

    def text(self, data, max_length):  # TakeText / TakeBytes
        return self.in_range(len(data), 0, max_length).bytes(data)

    def data(self):
        return self.front + self.back[::-1]


def write(target, name, seed):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(seed.data())


def module_buffer(names, pointer_size):
    first, entry, offset = (8, 296, 40) if pointer_size == 8 else (4, 284, 28)
    buffer = bytearray(first + entry * len(names))
    struct.pack_into("<I", buffer, 0, len(names))
    for i, name in enumerate(names):
        buffer[first + entry * i + offset : first + entry * i + offset + min(len(name), 256)] = name[:256]
    return bytes(buffer)


def module_query():
    names = [b"\\SystemRoot\\system32\\ntoskrnl.exe", b"\\SystemRoot\\system32\\hal.dll", b"\\??\\C:\\Tools\\x.sys",
             b"kdcom.dll", b"\\WINDOWS\\system32\\drivers\\ACPI.sys"]
    write("module_query", "x86-processes", Seed().int(2, 1).bytes(module_buffer(names, 4)))
    write("module_query", "x64-full-name", Seed().int(1, 1).bytes(module_buffer([b"\\x" * 140, b"a.sys"], 8)))
    write("module_query", "size-above-limit", Seed().int(8 | 2, 1).int(512001, 4).bytes(module_buffer(names, 4)))
    write("module_query", "fill-status", Seed().int(16, 1).int(0xC0000001 - 2**31, 4).bytes(module_buffer(names, 4)))
    write("module_query", "count-beyond-length", Seed().int(0, 1).bytes(struct.pack("<I", 1000) + bytes(600)))


def version_blob(entries, count=None):
    def padded(data):
        return struct.pack("<I", len(data)) + data + bytes((4 - len(data) % 4) % 4)

    blob = struct.pack("<I", len(entries) if count is None else count)
    for key, value in entries:
        blob += padded(key) + padded(value)
    return blob


FIXED = struct.pack("<13I", 0xFEEF04BD, 0x10000, 0x0004000A, 0x00000001, 0x0004000A, 1, 0x3F, 0, 0x40004, 2, 0, 0, 0)
TRANSLATION = struct.pack("<HH", 0x0409, 1200)


def version_reader():
    strings = [(b"\\StringFileInfo\\040904b0\\FileDescription", b"Probe driver\0"),
               (b"\\StringFileInfo\\040904b0\\CompanyName", b"Probe Works\0")]
    whole = [(b"\\", FIXED), (b"\\VarFileInfo\\Translation", TRANSLATION)] + strings
    write("version_reader", "blob-whole", Seed().int(0, 1).in_range(1, 0, 31).bytes(version_blob(whole)))
    write("version_reader", "blob-count-lies", Seed().int(0, 1).in_range(1, 0, 31).bytes(version_blob(whole, 9)))
    write("version_reader", "blob-unterminated",
          Seed().int(0, 1).in_range(1, 0, 31).bytes(version_blob(whole[:2] + [(strings[0][0], b"ABCDEFGH")])))
    resource = FIXED + struct.pack("<HH", 0x0409, 1252) + b"ABCDEFGH"
    answers = Seed().int(1, 1).text(resource, 600)
    answers.int(1, 1).in_range(1, 0, 15).in_range(0, 0, len(resource)).int(52, 4)  # "\"
    answers.int(1, 1).in_range(1, 0, 15).in_range(52, 0, len(resource)).int(4, 4)  # translation
    answers.int(1, 1).in_range(1, 0, 15).in_range(56, 0, len(resource)).int(100, 4)  # description, no zero
    answers.int(0, 1).int(0, 1)  # no company under either code page
    write("version_reader", "answers-past-the-end", answers)


def path_rules():
    names = [b"\\SystemRoot\\System32\\DRIVERS\\ACPI.sys", b"\\WINDOWS\\system32\\ntoskrnl.exe", b"\\??\\C:\\Tools\\x.sys",
             b"kdcom.dll", b"system32\\x.sys", b"a/b/c.sys", b"a\\b/c", b"\\SystemRoot\\x\\systemroot\\y.sys", b"Idle"]
    for seed_name, flags in (("cp1252-rules", 0), ("cp1252-wow64-processes", 32 | 2)):
        seed = Seed().int(flags, 1).in_range(len(names), 0, 12)
        for i, name in enumerate(names):
            seed.int(i % 2, 1).text(name, 300)
        write("path_rules", seed_name, seed)
    sjis = [b"C:\\\x95\x5C\\\x83\x5C.sys", b"\x95\x5C", b"\\??\\C:\\\x93\xfa\x96\x7b\x8c\xea\\a.exe", b"x\x81", b"\x82\x41\\B"]
    seed = Seed().int(1 | 2 | 4, 1).text(b"C:\\WINDOWS\\\x95\x5C", 40).in_range(len(sjis), 0, 12)
    for i, name in enumerate(sjis):
        seed.int(1 | (i % 2) * 2, 1).text(name, 300)
    write("path_rules", "cp932-trail-backslash", seed)


def pid(seed, value):
    return seed.int(1, 1).in_range(value, 0, 12) if value <= 12 else seed.int(0, 1).int(value, 4)


def process_pass():
    processes = [(0, 0, b""), (4, 1, b""), (8, 7, b"\\SystemRoot\\System32\\smss.exe"),
                 (400, 7, b"\\??\\C:\\WINDOWS\\system32\\csrss.exe"), (500, 3, b"C:\\" + b"a" * 290),
                 (600, 0, b""), (700, 0, b""), (8, 7, b"C:\\dup.exe")]
    records = [(0, b"Idle.exe"), (600, b"Lsass.EXE"), (600, b"later.exe"), (700, None), (12, b"")]
    seed = Seed().int(0, 1).int(0xFF, 1).int(0, 1).in_range(len(processes), 0, 24)
    for p, how, path in processes:
        pid(seed, p).int(how, 1).text(path, 300)
    seed.in_range(len(records), 0, 24)
    for p, name in records:
        pid(seed, p).int(1 if name is not None else 0, 1)
        if name is not None:
            seed.text(name, 300)
    seed.int(0, 1)
    write("process_pass", "mixed", seed)
    missing = Seed().int(0xFF, 1)
    for _ in range(8):
        missing.in_range(1, 0, 3)
    missing.int(0xFF, 1).int(0, 1).in_range(1, 0, 24)
    pid(missing, 4).int(7, 1).text(b"C:\\x.exe", 300).in_range(0, 0, 24).int(0, 1)
    write("process_pass", "nothing-missing-one-process", missing)
    wow64 = Seed().int(0, 1).int(0xFF, 1).int(1, 1).in_range(3, 0, 24)
    pid(wow64, 400).int(1 | 2 | 4 | 8, 1).text(b"C:\\Windows\\explorer.exe", 300)
    pid(wow64, 404).int(1 | 2 | 4, 1).text(b"C:\\Program Files (x86)\\App\\app.exe", 300)
    pid(wow64, 408).int(1 | 8, 1).text(b"C:\\hidden.exe", 300)
    wow64.in_range(0, 0, 24).int(0, 1)
    write("process_pass", "wow64-64-bit-processes", wow64)


def report_writer():
    rows = [[b"acpi.sys", b"5.1.2600.0", b"ACPI Driver for NT", b"Microsoft", b"C:\\windows\\system32\\drivers"],
            [b"x" * 70, b"", b"line\nbreak", b"???", b"???"]]
    seed = Seed().int(1, 1).text(b"TESTBOX", 300).text(b"12/15/25 12:00:00", 200).text(b"C:\\Reports\\K.txt", 120)
    seed.in_range(len(rows), 0, 40)
    for row in rows:
        for cell in row:
            seed.text(cell, 120)
    write("report_writer", "two-rows", seed)
    seed = Seed().int(0x40, 1).in_range(200, 0, 20000).text(b"%s%1", 300).text(b"", 200).text(b"C:\\%1.txt", 120)
    seed.in_range(1, 0, 40)
    for cell in rows[0]:
        seed.text(cell, 120)
    write("report_writer", "disk-full", seed)


def pe_file(size=0x400, pe=0x80, plus=True, cert=(0, 0), directories=16):
    """A PE file as the image hash tests build it: headers over a pattern, one certificate entry."""
    data = bytearray((i * 7 % 251 + 1) for i in range(size))
    optional = pe + 24
    struct.pack_into("<4sHH", data, pe, b"PE\0\0", 0x8664, 1)
    struct.pack_into("<H", data, pe + 20, 240 if plus else 224)
    struct.pack_into("<H", data, optional, 0x20B if plus else 0x10B)
    struct.pack_into("<I", data, optional + (108 if plus else 92), directories)
    struct.pack_into("<II", data, optional + (144 if plus else 128), *cert)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, pe)
    return bytes(data)


def image_hash():
    write("image_hash", "pe32plus-unsigned", Seed().in_range(1, 1, 70000).bytes(pe_file()))
    write("image_hash", "pe32-signed", Seed().in_range(7, 1, 70000).bytes(pe_file(plus=False, cert=(0x380, 0x80))))
    write("image_hash", "table-amid-sections", Seed().in_range(64, 1, 70000).bytes(pe_file(cert=(0x200, 0x40))))
    write("image_hash", "table-past-end", Seed().in_range(3, 1, 70000).bytes(pe_file(cert=(0x3C0, 0x100))))
    write("image_hash", "headers-in-dos-header", Seed().in_range(5, 1, 70000).bytes(pe_file(pe=0x10)))
    write("image_hash", "truncated", Seed().in_range(2, 1, 70000).bytes(pe_file()[:0x12C]))


def driver_headers_file(alignment=0x1000, flags=(0x60000020, 0x40000040, 0xC0000040), iat=0x3000, plus=True,
                        names=(b".text", b".rdata", b".idata")):
    """A driver's headers and section data: three sections a page apart, the IAT at `iat`."""
    data = bytearray(0x400 + 0x200 * len(names))
    pe, optional_size = 0x80, 240 if plus else 224
    optional = pe + 24
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, pe)
    struct.pack_into("<4sHH", data, pe, b"PE\0\0", 0x8664 if plus else 0x14C, len(names))
    struct.pack_into("<H", data, pe + 20, optional_size)
    struct.pack_into("<H", data, optional, 0x20B if plus else 0x10B)
    struct.pack_into("<II", data, optional + 32, alignment, 0x200)
    struct.pack_into("<I", data, optional + 56, alignment * (len(names) + 1))
    count = 108 if plus else 92
    struct.pack_into("<I", data, optional + count, 16)
    struct.pack_into("<II", data, optional + count + 4 + 12 * 8, iat, 0x10)
    for i, name in enumerate(names):
        struct.pack_into("<8sIIIIIIHHI", data, optional + optional_size + 40 * i, name, 0x80,
                         alignment * (i + 1), 0x200, 0x400 + 0x200 * i, 0, 0, 0, 0, flags[i])
    return bytes(data)


def driver_headers():
    def seed(name, data, piece=4096):
        write("driver_headers", name, Seed().in_range(piece, 1, 70000).bytes(data))

    seed("clean", driver_headers_file())
    seed("writable-code", driver_headers_file(flags=(0xE0000020, 0x40000040, 0xC0000040)), 7)
    seed("init-exempt", driver_headers_file(flags=(0x60000020, 0xE0000020, 0xC0000040), names=(b".text", b"INIT", b".idata")))
    seed("alignment-0x200", driver_headers_file(alignment=0x200, iat=0x600), 100)
    seed("iat-in-code", driver_headers_file(iat=0x1040, plus=False))
    seed("truncated-table", driver_headers_file()[:0x80 + 24 + 240 + 60], 1)


def driver_list():
    header = "\t".join(["id", "category", "original_filename", "filename", "sha256", "sha1", "md5",
                        "authentihash_sha256", "authentihash_sha1", "authentihash_md5"])
    lines = [header,
             "\t".join(["r1", "vulnerable", "a.sys", "", "11" * 32, "", "", "", "", ""]),
             "\t".join(["r1", "vulnerable", "", "b.sys", "", "22" * 20, "33" * 16, "", "", ""]),
             "\t".join(["r2", "malicious", "c.sys", "", "", "", "", "44" * 32, "55" * 20, "66" * 16])]
    write("driver_list", "three-samples", Seed().bytes(("\n".join(lines) + "\n").encode()))
    write("driver_list", "crlf-bom", Seed().bytes(b"\xef\xbb\xbf" + ("\r\n".join(lines)).encode()))
    write("driver_list", "bad-category", Seed().bytes((lines[0] + "\nr1\tunknown" + "\t" * 8 + "\n").encode()))


def sipolicy():
    # The document takes three quarters of what is left after the first choice (the last byte), the evidence
    # the rest: pad each document so that it is taken whole, and let the evidence pick from its values.
    fixtures = os.path.join(HERE, "..", "fixtures", "sipolicy")
    for name in sorted(os.listdir(fixtures)):
        document = open(os.path.join(fixtures, name), "rb").read()
        pad = 0
        while (len(document) + pad) * 3 // 4 < len(document):
            pad += 1
        evidence = bytes((7 * i + 1) % 256 for i in range(pad))
        write("sipolicy", name.replace(".xml", ""), Seed().bytes(document + evidence).int(1, 1))


def xml_document():
    # Whole documents: the policy fixture in UTF-8 and UTF-16, and one of every piece of markup.
    policy = open(os.path.join(HERE, "..", "fixtures", "sipolicy", "kernel-rules.xml"), "rb").read()
    write("xml_document", "policy-utf8", Seed().bytes(policy))
    write("xml_document", "policy-utf16le", Seed().bytes(b"\xff\xfe" + policy.decode().encode("utf-16-le")))
    markup = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\r\n<!-- a comment -->\r\n'
              '<?pi data?><si:r xmlns:si="urn:x" xmlns="urn:d" xml:lang="en" a="t\tab&#9;&lt;&amp;&#x20AC;">'
              'text\r\nline <![CDATA[<raw>]]><c b=\'1\'/><si:d/><!--> still a comment --></si:r>\n')
    write("xml_document", "markup", Seed().bytes(markup.encode()))
    write("xml_document", "names", Seed().bytes("<\u00e9t\u00e9 _\u203f=\"\u00e9\">\u00a0</\u00e9t\u00e9>".encode()))


def loldrivers():
    # The exports as published (the fixtures), and a small one of each with a fault.
    fixtures = os.path.join(HERE, "..", "fixtures", "loldrivers")
    write("loldrivers_json", "drivers", Seed().bytes(open(os.path.join(fixtures, "drivers.json"), "rb").read()))
    write("loldrivers_json", "bad-hash", Seed().bytes(
        b'[{"Id": "a", "Category": "malicious", "KnownVulnerableSamples": [{"SHA256": "12", "Authentihash": {}}]}]'))
    write("loldrivers_csv", "drivers", Seed().bytes(open(os.path.join(fixtures, "drivers.csv"), "rb").read()))
    write("loldrivers_csv", "quoted", Seed().bytes(
        b'Id,Category,Tags,KnownVulnerableSamples_MD5\n"a ""x""",vulnerable driver,"t.sys, u.sys","' +
        b"11" * 16 + b", " + b"22" * 16 + b'"\n'))


SNAPSHOT_JSON = (
    b'{\r\n  "computer": "HOST",\r\n  "time": "2024-01-02T03:04:05Z",\r\n  "processes": true,\r\n  "items": [\r\n'
    b'    {"kind": "module", "path": "C:\\\\Windows\\\\System32\\\\drivers\\\\a.sys", "fileName": "a.sys", '
    b'"version": "1.0", "description": null, "company": "Caf\xc3\xa9"},\r\n'
    b'    {"kind": "process", "path": "C:\\\\x.exe", "fileName": "x.exe", "version": null, "description": "\\u00e9", '
    b'"company": null, "signature": {"status": "signed", "signer": "S"}}\r\n  ]\r\n}\r\n'
)
SNAPSHOT_NDJSON = (
    b'{"event": {"kind": "state"}, "kernlist": {"kind": "module"}, "file": {"path": "C:\\\\a.sys", "name": "a.sys", '
    b'"pe": {"file_version": "1.0", "description": null, "company": "C"}}}\n'
    b'{"event": {"kind": "state"}, "kernlist": {"kind": "process"}, "file": {"path": "C:\\\\X.EXE", "name": "X.EXE", '
    b'"pe": {"file_version": "2.0", "description": "D", "company": null}, "code_signature": {"status": "unsigned"}}}\n'
)


def snapshot_reader():
    write("snapshot_reader", "json-then-ndjson", Seed().text(SNAPSHOT_JSON, 4096).bytes(SNAPSHOT_NDJSON))
    write("snapshot_reader", "ndjson-then-json", Seed().text(SNAPSHOT_NDJSON, 4096).bytes(SNAPSHOT_JSON))
    write("snapshot_reader", "bom-and-empty", Seed().text(b"\xef\xbb\xbf{\"items\": []}", 4096).bytes(b'{"items":[]}'))


def option_parser():
    lines = {
        "list": [b"--processes", b"--verify", b"--format", b"csv", b"--output", b"out.csv"],
        "vulnerable": [b"--vulnerable", b"--blocklist", b"a.csv", b"--blocklist", b"b.json", b"--format", b"json"],
        "diff-files": [b"--diff", b"old.json", b"new.json", b"--format", b"json"],
        "diff-live": [b"--diff", b"old.json", b"--processes", b"--verify"],
        "memory-integrity": [b"--memory-integrity", b"--third-party", b"--format", b"ndjson"],
        "memory-integrity-diff": [b"--diff", b"old.json", b"--memory-integrity"],
        "twice": [b"--format", b"csv", b"--format", b"csv"],
        "help": [b"--help"],
        "lists": [b"--lists", b"--blocklist", b"drivers.json", b"--blocklist", b"policy.xml", b"--format", b"json"],
    }
    for name, args in lines.items():
        write("option_parser", name, Seed().bytes(b"\0".join(args)))


def export_writers():
    cells = [b"a.sys", b"1.0", b"Caf\xe9, \"quoted\"", b"Line\r\nbreak", b"C:\\Windows"]
    for name, code_page in (("cp1252", 0), ("cp932", 1)):
        seed = Seed().int(code_page, 1).int(1, 1).text(b"HOST", 40).in_range(2, 0, 12)
        for kind, text in ((0, cells), (1, [b"\x83e\x83X\x83g", b"", b"\x82\xa0", b"x", b"\x81"])):
            seed.int(kind, 1)
            for cell in text:
                seed.text(cell, 40)
            seed.text(b"C:\\x\\" + text[0], 60).in_range(1 + 2 * kind, 0, 4).text(b"Signer", 30)
        write("export_writers", name, seed)
        # Then memory integrity: the state, an incompatible module with a package, the other row not checked.
        seed.in_range(1, 0, 3).text(b"HKLM\\SYSTEM Enabled = 1", 40)
        seed.in_range(1, 0, 3).in_range(2, 0, 3)
        seed.in_range(0x2003, 0x2003, 0x2005).text(b"section .x\xe9 is writable", 30)
        seed.in_range(0x2005, 0x2003, 0x2005).text(b"the \"IAT\"", 30)
        seed.int(1, 1).text(b"x.inf_amd64_1", 20).text(b"oem1.inf", 12).text(b"Caf\xe9, Inc.", 20).text(b"", 20)
        seed.in_range(3, 0, 3)
        write("export_writers", name + "-memory-integrity", seed)


if __name__ == "__main__":
    module_query()
    version_reader()
    path_rules()
    process_pass()
    report_writer()
    image_hash()
    driver_list()
    sipolicy()
    xml_document()
    loldrivers()
    snapshot_reader()
    option_parser()
    export_writers()
    driver_headers()
