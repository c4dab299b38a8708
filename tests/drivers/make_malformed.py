#!/usr/bin/env python3
"""Drivers whose headers the loader would refuse, each made from the clean fixture driver by one change at a
place the PE format defines: cut inside the optional header or the section table, no PE signature, two
sections at one address, the import address table directory pointing past the image, the last section's data
cut off. Written into --out beside the other fixtures."""

import argparse
import os
import struct


def fields(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    return pe, optional, optional + optional_size, sections, directories


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clean", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    clean = open(args.clean, "rb").read()
    pe, optional, table, sections, directories = fields(clean)
    image_size = struct.unpack_from("<I", clean, optional + 56)[0]
    last = table + 40 * (sections - 1)
    last_data = struct.unpack_from("<I", clean, last + 20)[0]

    def changed(at, fmt, *values):
        data = bytearray(clean)
        struct.pack_into(fmt, data, at, *values)
        return bytes(data)

    second_address = struct.unpack_from("<I", clean, table + 40 + 12)[0]
    first_address = struct.unpack_from("<I", clean, table + 12)[0]
    assert second_address != first_address
    files = {
        "cut_optional_header.sys": clean[: optional + 40],
        "cut_section_table.sys": clean[: table + 40 + 20],
        "no_pe_signature.sys": changed(pe, "<4s", b"PX\0\0"),
        "overlapping_sections.sys": changed(table + 40 + 12, "<I", first_address),
        "iat_outside_image.sys": changed(directories + 12 * 8, "<II", image_size - 8, 0x10),
        "data_past_end.sys": clean[: last_data + 0x10],
    }
    for name, data in files.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
