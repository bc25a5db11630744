#!/usr/bin/env python3
"""Checks what the Windows loader and other programs read in a built PE file,
without running it (the 32-bit build cannot run here).

  pe_header.py --machine 0x014c FILE [--export NAME...]
      the file's machine is the given one, it is large-address aware (a
      32-bit process gets 4 GB of address space on 64-bit Windows, not 2 GB),
      and, when --export is given, it exports exactly those names: a 32-bit
      export with another calling convention would carry a decorated name
      ("getPointer@16") that callers no longer find.
"""
import argparse
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assertions import Failures  # noqa: E402

IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
MACHINES = {0x014C: "i386", 0x8664: "x86_64"}


def read_headers(data):
    """The machine, the characteristics, the sections and the export directory."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    machine, sections, optional_size, characteristics = struct.unpack_from("<HH12xHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    table = []
    for i in range(sections):
        entry = optional + optional_size + 40 * i
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
        table.append((rva, max(virtual_size, raw_size), raw_offset))
    return machine, characteristics, table, (export_rva, export_size)


def file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("RVA 0x%x lies in no section" % rva)


def exported_names(data, sections, directory):
    rva, size = directory
    if rva == 0 or size == 0:
        return []
    at = file_offset(sections, rva)
    # IMAGE_EXPORT_DIRECTORY: NumberOfNames at 24, AddressOfNames at 32.
    count, _, names_rva = struct.unpack_from("<III", data, at + 24)
    names = []
    for i in range(count):
        name_rva = struct.unpack_from("<I", data, file_offset(sections, names_rva) + 4 * i)[0]
        start = file_offset(sections, name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii", "replace"))
    return names


def check(path, machine, exports):
    with open(path, "rb") as f:
        data = f.read()
    found_machine, characteristics, sections, export_dir = read_headers(data)
    failures = Failures("FAIL " + path)
    failures.check(found_machine == machine, "machine 0x%04x (%s), expected 0x%04x (%s)" % (
        found_machine, MACHINES.get(found_machine, "?"), machine, MACHINES.get(machine, "?")))
    failures.check(characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE,
                   "characteristics 0x%04x lack IMAGE_FILE_LARGE_ADDRESS_AWARE (0x0020): "
                   "link with -Wl,--large-address-aware" % characteristics)
    if exports is not None:
        names = sorted(exported_names(data, sections, export_dir))
        failures.check(names == sorted(exports), "exports %s, expected %s" % (names, sorted(exports)))
    if not failures.ok:
        print(failures.text())
        return False
    print("ok   %s: %s, large-address aware%s" % (
        path, MACHINES.get(machine, hex(machine)), ", exports %s" % sorted(exports) if exports is not None else ""))
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", required=True, type=lambda text: int(text, 0))
    parser.add_argument("--export", action="append")
    parser.add_argument("file")
    args = parser.parse_args()
    return 0 if check(args.file, args.machine, args.export) else 1


if __name__ == "__main__":
    sys.exit(main())
