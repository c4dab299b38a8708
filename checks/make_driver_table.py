#!/usr/bin/env python3
"""Makes the built-in list of known drivers into a C++ source file: a compact table of bytes that
checks/DriverList.cpp reads where it lies (hashes as bytes, ids and names as the text that a match shows), with
the source and the snapshot date.

The table, all numbers little-endian:
  u16 records; per record: u8 category (0 vulnerable, 1 malicious), u8 id length, the id (the UUID's text)
  u16 samples; per sample: u16 record, u8 mask of the hashes present (bit i: HASHES[i]), u8 name length, the
  name (original_filename, else filename), then each present hash's bytes in HASHES order."""

import argparse
import csv
import uuid

HASHES = [("sha256", 32), ("sha1", 20), ("md5", 16), ("authentihash_sha256", 32), ("authentihash_sha1", 20),
          ("authentihash_md5", 16)]
CATEGORIES = {"vulnerable": 0, "malicious": 1}


def table(rows):
    out = bytearray()
    records = {}
    for row in rows:
        records.setdefault(row["id"], CATEGORIES[row["category"]])
    out += len(records).to_bytes(2, "little")
    for record, category in records.items():
        # The id as the snapshot writes its UUIDs, lower case with hyphens, whatever the file's spelling.
        text = str(uuid.UUID(record)).encode("ascii")
        out += bytes([category, len(text)]) + text
    index = {record: i for i, record in enumerate(records)}
    out += len(rows).to_bytes(2, "little")
    for row in rows:
        mask, hashes = 0, bytearray()
        for bit, (column, size) in enumerate(HASHES):
            if row[column]:
                value = bytes.fromhex(row[column])
                assert len(value) == size, (row["id"], column)
                mask |= 1 << bit
                hashes += value
        name = (row["original_filename"] or row["filename"]).encode("ascii")
        assert len(name) < 256
        out += index[row["id"]].to_bytes(2, "little") + bytes([mask, len(name)]) + name + hashes
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--samples", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.samples, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    data = table(rows)
    lines = [", ".join(str(b) for b in data[i:i + 32]) for i in range(0, len(data), 32)]
    with open(args.out, "w") as f:
        f.write("// Made by checks/make_driver_table.py from %s; do not edit.\n" % args.samples.split("/")[-1])
        f.write('#include "checks/DriverList.h"\n\n')
        f.write('const char kBuiltInListSource[] = "%s";\n' % args.source)
        f.write('const char kBuiltInListDate[] = "%s";\n' % args.date)
        f.write("const size_t kBuiltInTableSize = %d;\n" % len(data))
        f.write("const unsigned char kBuiltInTable[] = {\n" + ",\n".join(lines) + "};\n")


if __name__ == "__main__":
    main()
