#!/usr/bin/env python3
"""Judges, with pefile, an image whose resources the builder wrote.

  check_pe_resources.py check IMAGE [--original STUB] [--set TYPE NAME LANG FILE]...
                        [--remove TYPE NAME]... [--version A.B.C.D LANG [KEY=VALUE]...]
      IMAGE parses with no pefile warning, its checksum is right, its sections
      lie in order without overlapping in the file or in memory, SizeOfImage
      and the resource and relocation directories match the sections, nothing
      but a signature follows the last section (and, before it, the string
      table of long section names that strip leaves), and every directory of the
      resource tree lists named entries first, each group in order, with every
      data block inside .rsrc. With --original, the tree is exactly the
      stub's with the given changes (data compared byte for byte, read from
      the file at each RVA's offset) and every section before .rsrc, and
      .reloc, kept their bytes; --version says the version resource was
      replaced by one with those numbers and texts, in that order.

  check_pe_resources.py edit --tool PE_EDIT --work DIR STUB
      Makes a payload of about 1 MB, an XML document under the named type
      "XML" and new version texts, has PE_EDIT write them into STUB, then
      checks the result as above.

Exit 0 when every check holds; else 1 with one line per failed check.
"""
import argparse
import os
import random
import subprocess
import sys

import pefile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from assertions import Failures  # noqa: E402

RT_VERSION = 16

def key(text):
    """A resource type or name as given on the command line: a number or an upper-case name."""
    try:
        return int(text, 0)
    except ValueError:
        return text.upper()


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def entry_key(entry):
    return str(entry.name) if entry.name is not None else entry.id


def label(path):
    return "/".join(str(part) for part in path[:2]) + "/0x%04x" % path[2]


def read_tree(pe, raw, failures):
    """{(type, name, language): bytes}, checking the order rule of every directory on the way."""
    tree = {}
    rsrc = next((s for s in pe.sections if s.Name.rstrip(b"\0") == b".rsrc"), None)

    def check_order(directory, where):
        entries = directory.entries
        named = directory.struct.NumberOfNamedEntries
        failures.check(named + directory.struct.NumberOfIdEntries == len(entries), f"{where}: entry counts")
        names = [e.name.string for e in entries[:named] if e.name is not None]
        failures.check(len(names) == named and all(e.name is None for e in entries[named:]),
                       f"{where}: named entries are not all first")
        # Code units of UTF-16: for the names here, the order of their bytes as pefile gives them.
        failures.check(names == sorted(names) and len(set(names)) == len(names), f"{where}: names out of order")
        ids = [e.id for e in entries[named:]]
        failures.check(ids == sorted(ids) and len(set(ids)) == len(ids), f"{where}: ids out of order")

    root = pe.DIRECTORY_ENTRY_RESOURCE
    check_order(root, "root")
    for t in root.entries:
        check_order(t.directory, f"type {entry_key(t)}")
        for n in t.directory.entries:
            check_order(n.directory, f"{entry_key(t)}/{entry_key(n)}")
            for lang in n.directory.entries:
                path = (entry_key(t), entry_key(n), lang.id)
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                if rsrc is not None:
                    failures.check(rsrc.VirtualAddress <= rva and rva + size <= rsrc.VirtualAddress + rsrc.Misc_VirtualSize,
                                   f"{label(path)}: data outside .rsrc")
                offset = pe.get_offset_from_rva(rva)
                tree[path] = bytes(raw[offset:offset + size])
    return tree


def check_layout(pe, raw, failures):
    opt = pe.OPTIONAL_HEADER
    sections = pe.sections
    failures.check(sections == sorted(sections, key=lambda s: s.VirtualAddress), "sections not in address order")
    for before, after in zip(sections, sections[1:]):
        name = after.Name.rstrip(b"\0").decode(errors="replace")
        span = before.Misc_VirtualSize or before.SizeOfRawData
        failures.check(after.VirtualAddress >= align(before.VirtualAddress + span, opt.SectionAlignment),
                       f"{name} overlaps the section before it in memory")
        if before.SizeOfRawData and after.SizeOfRawData:
            failures.check(after.PointerToRawData >= before.PointerToRawData + before.SizeOfRawData,
                           f"{name} overlaps the section before it in the file")
    for s in sections:
        name = s.Name.rstrip(b"\0").decode(errors="replace")
        failures.check(s.PointerToRawData + s.SizeOfRawData <= len(raw), f"{name} runs past the end of the file")
        failures.check(s.VirtualAddress % opt.SectionAlignment == 0, f"{name} is not section-aligned")
        if s.SizeOfRawData:
            failures.check(s.PointerToRawData % opt.FileAlignment == 0, f"{name} is not file-aligned")
    last = sections[-1]
    failures.check(opt.SizeOfImage == align(last.VirtualAddress + (last.Misc_VirtualSize or last.SizeOfRawData),
                                            opt.SectionAlignment),
                   f"SizeOfImage {opt.SizeOfImage:#x} does not end the last section")

    directories = opt.DATA_DIRECTORY
    rsrc = [s for s in sections if s.Name.rstrip(b"\0") == b".rsrc"]
    if failures.check(len(rsrc) == 1, "not exactly one .rsrc section"):
        resource = directories[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
        failures.check((resource.VirtualAddress, resource.Size) == (rsrc[0].VirtualAddress, rsrc[0].Misc_VirtualSize),
                       "the resource directory is not the .rsrc section")
        failures.check(rsrc[0].SizeOfRawData % opt.FileAlignment == 0, ".rsrc raw size not file-aligned")
    reloc = [s for s in sections if s.Name.rstrip(b"\0") == b".reloc"]
    relocs = directories[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if reloc and relocs.VirtualAddress:
        failures.check(reloc[0].VirtualAddress <= relocs.VirtualAddress and
                       relocs.VirtualAddress + relocs.Size <= reloc[0].VirtualAddress + reloc[0].Misc_VirtualSize,
                       "the base relocation directory is not inside .reloc")

    end = max(s.PointerToRawData + s.SizeOfRawData for s in sections)
    strings = string_table(pe, raw)
    if strings is not None:
        failures.check(pe.FILE_HEADER.PointerToSymbolTable == end, "the string table is not right after the sections")
        end = pe.FILE_HEADER.PointerToSymbolTable + len(strings)
    certificate = directories[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if certificate.VirtualAddress:
        failures.check(certificate.VirtualAddress + certificate.Size == len(raw) and
                       0 <= certificate.VirtualAddress - end < 8, "the signature is not right after the sections")
    else:
        failures.check(len(raw) == end, f"{len(raw) - end} bytes after the last section")


def string_table(pe, raw):
    """The COFF string table that strip leaves (long section names, no symbols), or None."""
    at = pe.FILE_HEADER.PointerToSymbolTable
    if not at or pe.FILE_HEADER.NumberOfSymbols:
        return None
    size = int.from_bytes(raw[at:at + 4], "little")
    return bytes(raw[at:at + size])


def section_bytes(pe, raw, name):
    for s in pe.sections:
        if s.Name.rstrip(b"\0") == name:
            return bytes(raw[s.PointerToRawData:s.PointerToRawData + s.SizeOfRawData])
    return None


def check(args):
    failures = Failures()
    with open(args.image, "rb") as f:
        raw = f.read()
    pe = pefile.PE(data=raw)
    failures.check(not pe.get_warnings(), f"pefile warns: {pe.get_warnings()}")
    failures.check(pe.verify_checksum(),
                   f"checksum {pe.OPTIONAL_HEADER.CheckSum:#x}, should be {pe.generate_checksum():#x}")
    check_layout(pe, raw, failures)
    tree = read_tree(pe, raw, failures)

    if args.original:
        with open(args.original, "rb") as f:
            original_raw = f.read()
        original = pefile.PE(data=original_raw)
        expected = read_tree(original, original_raw, Failures())
        for type_, name in args.remove:
            gone = [path for path in expected if path[:2] == (key(type_), key(name))]
            failures.check(gone, f"--remove {type_} {name}: the stub has no such resource")
            for path in gone:
                del expected[path]
        if args.version:
            for path in [p for p in expected if p[:2] == (RT_VERSION, 1)]:
                del expected[path]
        for type_, name, language, file in args.set:
            with open(file, "rb") as f:
                expected[(key(type_), key(name), int(language, 0))] = f.read()
        if args.version:
            language = int(args.version[1], 0)
            failures.check((RT_VERSION, 1, language) in tree, f"no version resource in language {language:#06x}")
            expected[(RT_VERSION, 1, language)] = tree.get((RT_VERSION, 1, language))

        for path in sorted(set(expected) | set(tree), key=str):
            if path not in tree:
                failures.add(f"{label(path)} is missing")
            elif path not in expected:
                failures.add(f"{label(path)} should not be there")
            else:
                failures.check(tree[path] == expected[path],
                               f"{label(path)}: {len(tree[path])} bytes differ from the {len(expected[path])} expected")

        # Code and data ahead of the resources, and the relocations, keep their bytes.
        rsrc_index = [s.Name.rstrip(b"\0") for s in original.sections].index(b".rsrc")
        for s in original.sections:
            name = s.Name.rstrip(b"\0")
            if name == b".rsrc":
                continue
            failures.check(section_bytes(pe, raw, name) == section_bytes(original, original_raw, name),
                           f"section {name.decode(errors='replace')} changed")
        failures.check([s.Name for s in pe.sections] == [s.Name for s in original.sections], "sections renamed or reordered")
        failures.check(string_table(pe, raw) == string_table(original, original_raw), "the string table changed")
        for before, after in zip(original.sections[:rsrc_index + 1], pe.sections):
            name = before.Name.rstrip(b"\0").decode(errors="replace")
            failures.check((before.VirtualAddress, before.PointerToRawData) == (after.VirtualAddress, after.PointerToRawData),
                           f"section {name} moved")

    if args.version:
        numbers = [int(n) for n in args.version[0].split(".")]
        texts = [tuple(pair.split("=", 1)) for pair in args.version[2:]]
        fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
        if failures.check(fixed is not None, "pefile finds no fixed version info"):
            failures.check((fixed.FileVersionMS, fixed.FileVersionLS) ==
                           (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]), "file version numbers")
            failures.check((fixed.ProductVersionMS, fixed.ProductVersionLS) ==
                           (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]), "product version numbers")
        tables = [table for info in getattr(pe, "FileInfo", []) for entry in info
                  if entry.Key == b"StringFileInfo" for table in entry.StringTable]
        if failures.check(len(tables) == 1, f"{len(tables)} string tables, expected one"):
            got = [(k.decode("utf-8"), v.decode("utf-8")) for k, v in tables[0].entries.items()]
            failures.check(got == texts, f"version texts {got}, expected {texts}")

    if failures.ok:
        print(f"{args.image}: {len(tree)} resources, layout, checksum and tree as expected")
    return failures.report(prefix=f"{args.image}: ")


def edit(args):
    os.makedirs(args.work, exist_ok=True)
    payload = os.path.join(args.work, "payload.bin")
    with open(payload, "wb") as f:
        f.write(random.Random(20260101).randbytes(1024 * 1024 + 13))  # odd: the next block must realign
    document = os.path.join(args.work, "setup.xml")
    with open(document, "wb") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<list name="安装"/>\n'.encode("utf-8"))
    image = os.path.join(args.work, "edited-" + os.path.basename(args.stub))
    sets = [["10", "300", "0x0409", payload], ["XML", "SETUP", "0x0409", document]]
    version = ["2.5.0.17", "0x0804", "CompanyName=Kelvo", "FileDescription=Kelvo 安装程序",
               "FileVersion=2.5.0.17", "ProductName=Obelin", "Comments="]
    command = [args.tool, args.stub, image]
    for s in sets:
        command += ["--set"] + s
    command += ["--remove", "6", "1", "--version"] + version
    if os.path.exists(image):
        os.remove(image)
    result = subprocess.run(command)
    if result.returncode != 0:
        print(f"{args.tool} failed with {result.returncode}")
        return 1
    return check(argparse.Namespace(image=image, original=args.stub, set=sets, remove=[["6", "1"]], version=version))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    c = commands.add_parser("check")
    c.add_argument("image")
    c.add_argument("--original")
    c.add_argument("--set", nargs=4, action="append", default=[], metavar=("TYPE", "NAME", "LANG", "FILE"))
    c.add_argument("--remove", nargs=2, action="append", default=[], metavar=("TYPE", "NAME"))
    c.add_argument("--version", nargs="+", metavar="A.B.C.D LANG KEY=VALUE")
    e = commands.add_parser("edit")
    e.add_argument("--tool", required=True)
    e.add_argument("--work", required=True)
    e.add_argument("stub")
    args = parser.parse_args()
    return check(args) if args.command == "check" else edit(args)


if __name__ == "__main__":
    sys.exit(main())
