"""kelvo-build run as a release engineer would, on the real stubs of one
build (win64 or win32): bad input refused, same input same bytes, verify,
and the built files read back by an independent PE reader (pefile).

  builder_cases.py --builder B --setup-stub S --uninstall-stub U --tarnix T
                   --work DIR [--cert P12] [--osslsigncode PROG] [--setup BUILT --product DIR --manifest M]

Run with /usr/bin/python3 (Debian's python3-pefile)."""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import pefile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from other_product import URL, VERSION, other_product  # noqa: E402

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


class Builder:
    def __init__(self, args):
        self.args = args

    def run(self, *extra, env=None, product=None, manifest=None, out=None, setup_stub=None,
            uninstall_stub=None, version=VERSION, url=URL):
        argv = [self.args.builder, "build",
                "--setup-stub", setup_stub or self.args.setup_stub,
                "--uninstall-stub", uninstall_stub or self.args.uninstall_stub,
                "--product", product, "--manifest", manifest,
                "--version", version, "--url", url, "--out", out] + list(extra)
        full = dict(os.environ)
        full.update(env or {})
        return subprocess.run(argv, capture_output=True, text=True, env=full)


def bad_inputs(b, work, product, manifest):
    """Each refused with exit 1 and a message naming what is wrong; an
    earlier output stays as it was and nothing half-written is left."""
    written = []

    def with_manifest(text):
        written.append(text)
        path = os.path.join(work, f"bad{len(written)}.manifest")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    good = open(manifest, encoding="utf-8").read()
    missing_dir = os.path.join(work, "missing-product")
    shutil.copytree(product, missing_dir)
    os.remove(os.path.join(missing_dir, "Obelin", "Docs", "Guide", "深层", "章节一.txt"))
    with_uninstaller = os.path.join(work, "with-uninstaller")
    shutil.copytree(product, with_uninstaller)
    open(os.path.join(with_uninstaller, "Obelin", "Uninstall.exe"), "wb").write(b"MZ")
    text_file = os.path.join(work, "not-a-pe.exe")
    open(text_file, "w").write("hello\n")
    garbage_cert = os.path.join(work, "garbage.p12")
    open(garbage_cert, "wb").write(b"not a certificate")
    cases = [
        # (name, kwargs, extra args, env, words the message must hold)
        ("missing product file", dict(product=missing_dir), [], {}, ["章节一.txt", "line 9"]),
        ("name leaves the install directory",
         dict(manifest=with_manifest(good + "file \\Obelin\\..\\evil.dll DLL\n")), [], {},
         ["bad", "line 12", "escapes"]),
        ("duplicate name", dict(manifest=with_manifest(good + "file \\obelin\\TARNIX.EXE EXE 9\n")), [], {},
         ["bad", "line 12", "listed twice"]),
        ("a name GBK lacks", dict(manifest=with_manifest(good + "file \\Obelin\\😀.txt TXT\n")), [], {},
         ["bad", "line 12", "GBK lacks"]),
        ("duplicate identifier", dict(manifest=with_manifest(good + "file \\Obelin\\x.dat XML 5000\n")), [], {},
         ["bad", "line 12", "5000 is taken"]),
        ("a payload over the setup's own picture",
         dict(manifest=with_manifest(good.replace("BIN\n", "PNG 141\n"))), [], {},
         ["bad", "line 11", "PNG 141", "setup's own"]),
        ("no main program", dict(manifest=with_manifest(good.replace("file \\Obelin\\Tarnix.exe EXE 301\n", ""))),
         [], {}, ["bad", "Tarnix.exe"]),
        ("uninstaller in the product folder", dict(product=with_uninstaller), [], {}, ["Uninstall.exe", "stub"]),
        ("a text file for a stub", dict(setup_stub=text_file), [], {}, ["not-a-pe.exe", "not a Kelvo setup stub"]),
        ("a program that is not ours", dict(setup_stub=b.args.tarnix), [], {}, ["not a Kelvo setup stub"]),
        ("the stubs swapped", dict(setup_stub=b.args.uninstall_stub), [], {}, ["it is a uninstall stub"]),
        ("a built setup for a stub", dict(setup_stub=b.args.setup) if b.args.setup else None, [], {},
         ["not a Kelvo setup stub"]),
        ("unreadable certificate", {}, ["--cert", os.path.join(work, "no-such.p12")],
         {"KELVO_SIGNING_PASSWORD": "x"}, ["no-such.p12"]),
        ("a certificate that is not one", {}, ["--cert", garbage_cert, "--osslsigncode", b.args.osslsigncode],
         {"KELVO_SIGNING_PASSWORD": "x"}, ["garbage.p12", "could not sign"]),
        ("bad version", dict(version="1.x"), [], {}, ["release settings"]),
        ("version with a line break", dict(version="1.0\nurl=https://evil.example"), [], {}, ["line break"]),
        ("url with a path", dict(url="https://www.kelvo.example/x"), [], {}, ["release settings"]),
    ]
    if b.args.cert:
        env_without = {k: v for k, v in os.environ.items() if k != "KELVO_SIGNING_PASSWORD"}
        cases.append(("no password", {}, ["--cert", b.args.cert], None, ["KELVO_SIGNING_PASSWORD"]))
    for name, kwargs, extra, env, words in cases:
        if kwargs is None:
            continue
        out_dir = tempfile.mkdtemp(dir=work)
        out = os.path.join(out_dir, "setup.exe")
        open(out, "wb").write(b"earlier")
        call = dict(product=product, manifest=manifest, out=out)
        call.update(kwargs)
        if env is None:
            saved = os.environ.pop("KELVO_SIGNING_PASSWORD", None)
            r = b.run(*extra, **call)
            if saved is not None:
                os.environ["KELVO_SIGNING_PASSWORD"] = saved
        else:
            r = b.run(*extra, env=env, **call)
        check(r.returncode == 1, f"{name}: exit {r.returncode}, stderr {r.stderr!r}")
        for word in words:
            check(word in r.stderr, f"{name}: the message {r.stderr.strip()!r} does not hold {word!r}")
        check(open(out, "rb").read() == b"earlier", f"{name}: the earlier output was changed")
        check(os.listdir(out_dir) == ["setup.exe"], f"{name}: left behind {os.listdir(out_dir)}")


def digest(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def reproducible(b, work, product, manifest, extra):
    """The same stubs, folder, manifest and settings give the same bytes from
    another folder, another clock, another time zone."""
    outs = []
    for n, tz in ((1, "UTC"), (2, "Asia/Shanghai")):
        place = os.path.join(work, f"copy{n}", "deeper" * n)
        shutil.copytree(product, os.path.join(place, "product"))
        shutil.copy(manifest, os.path.join(place, "product.manifest"))
        out = os.path.join(place, "kelvo_setup.exe")
        r = b.run(*extra, env={"TZ": tz}, product=os.path.join(place, "product"),
                  manifest=os.path.join(place, "product.manifest"), out=out)
        check(r.returncode == 0, f"reproducible build {n}: {r.stderr}")
        outs.append(out)
    check(digest(outs[0]) == digest(outs[1]), "two builds of the same input differ")
    return outs[0]


def pe_read_back(path, expect_files, version, signed):
    """pefile reads what the builder wrote: the headers, the checksum, every
    resource where the tree says, the version resource's texts."""
    pe = pefile.PE(path)
    check(not pe.get_warnings(), f"{path}: pefile warns {pe.get_warnings()}")
    if not signed:
        check(pe.verify_checksum(), f"{path}: the PE checksum is wrong")
    last_end = 0
    for s in sorted(pe.sections, key=lambda s: s.VirtualAddress):
        check(s.VirtualAddress >= last_end, f"{path}: section {s.Name} overlaps the one before")
        last_end = s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData)
    align = pe.OPTIONAL_HEADER.SectionAlignment
    check(pe.OPTIONAL_HEADER.SizeOfImage == (last_end + align - 1) // align * align, f"{path}: SizeOfImage")
    found = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_name = str(t.name) if t.name is not None else t.id
        for n in t.directory.entries:
            for lang in n.directory.entries:
                found[(type_name, n.id if n.name is None else str(n.name))] = pe.get_data(
                    lang.data.struct.OffsetToData, lang.data.struct.Size)
    for key in expect_files:
        check(key in found, f"{path}: no resource {key}")
    check(("KELVOSTUB", 1) not in found, f"{path}: still marked as a stub")
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    check(strings.get("ProductVersion") == version, f"{path}: ProductVersion {strings.get('ProductVersion')}")
    check(strings.get("FileVersion") == version, f"{path}: FileVersion {strings.get('FileVersion')}")
    fixed = pe.VS_FIXEDFILEINFO[0]
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == ((parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]),
          f"{path}: fixed file version")
    return found


def verify_cases(b, work, setup, product, manifest):
    """verify: the same folder passes; a changed, a missing and an extra file
    and another list are each named."""
    def verify(folder, m=manifest):
        return subprocess.run([b.args.builder, "verify", setup, folder, m], capture_output=True, text=True)

    r = verify(product)
    check(r.returncode == 0, f"verify of the product it was built from: {r.returncode} {r.stdout}{r.stderr}")
    changed = os.path.join(work, "verify-changed")
    shutil.copytree(product, changed)
    blob = os.path.join(changed, "Obelin", "Plugins", "blob.bin")
    data = bytearray(open(blob, "rb").read())
    data[1000] ^= 1
    open(blob, "wb").write(data)
    os.remove(os.path.join(changed, "Obelin", "说明.txt"))
    open(os.path.join(changed, "Obelin", "Docs", "new.txt"), "w").write("new\n")
    r = verify(changed)
    check(r.returncode == 1, f"verify of a changed folder: exit {r.returncode}")
    for line in ("different: \\Obelin\\Plugins\\blob.bin", "extra: \\Obelin\\说明.txt",
                 "missing: \\Obelin\\Docs\\new.txt"):
        check(line in r.stdout, f"verify does not say {line!r}:\n{r.stdout}")
    other = os.path.join(work, "other-order.manifest")
    text = open(manifest, encoding="utf-8").read().replace("TXT\n", "TXT 900\n", 1)
    open(other, "w", encoding="utf-8").write(text)
    r = verify(product, other)
    check(r.returncode == 1 and "wrong list" in r.stdout, f"verify with another manifest: {r.stdout}")
    r = verify(os.path.join(work, "no-such-folder"))
    check(r.returncode == 1 and "no-such-folder" in r.stderr, f"verify of no folder: {r.stderr}")


def windows_builder(b, work, product, manifest):
    """kelvo-build.exe, as a Windows build machine runs it (here under Wine),
    makes the same bytes as the host's from the same product, Chinese
    names and all."""
    native = os.path.join(work, "native.exe")
    r = b.run(product=product, manifest=manifest, out=native)
    check(r.returncode == 0, f"native build: {r.stderr}")
    windows = os.path.join(work, "windows.exe")
    argv = b.args.emulator + [
        b.args.windows_builder, "build", "--setup-stub", b.args.setup_stub,
        "--uninstall-stub", b.args.uninstall_stub, "--product", product, "--manifest", manifest,
        "--version", VERSION, "--url", URL, "--out", windows]
    r = subprocess.run(argv, capture_output=True, text=True)
    check(r.returncode == 0, f"kelvo-build.exe: exit {r.returncode}: {r.stdout}{r.stderr}")
    check(os.path.exists(windows) and digest(windows) == digest(native),
          "kelvo-build.exe made other bytes than the host's kelvo-build")


def main():
    p = argparse.ArgumentParser()
    for name in ("--builder", "--setup-stub", "--uninstall-stub", "--tarnix", "--work"):
        p.add_argument(name, required=True)
    p.add_argument("--cert")
    p.add_argument("--osslsigncode", default="osslsigncode")
    p.add_argument("--setup", help="the build's own kelvo_setup.exe")
    p.add_argument("--product", help="the folder it was built from")
    p.add_argument("--manifest")
    p.add_argument("--version")
    p.add_argument("--windows-builder", help="kelvo-build.exe: only compare its output with the host's")
    p.add_argument("--emulator", action="append", help="the command that runs a Windows program, a word each")
    args = p.parse_args()
    b = Builder(args)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    product = os.path.join(args.work, "other")
    manifest = other_product(product, args.tarnix)
    if args.windows_builder:
        windows_builder(b, args.work, product, manifest)
        return report()

    bad_inputs(b, args.work, product, manifest)
    extra = []
    if args.cert:
        extra = ["--cert", args.cert, "--osslsigncode", args.osslsigncode]
    built = reproducible(b, args.work, product, manifest, extra)
    # Ids given (301, 5000) and assigned in order from 201; the uninstaller,
    # which the manifest leaves out, after them.
    found = pe_read_back(built, [("EXE", 301), ("TXT", 201), ("TXT", 202), ("DAT", 5000), ("BIN", 203),
                                 ("EXE", 204), ("XML", 158),
                                 ("SUMS", 159), ("RELEASE", 160)], VERSION, bool(args.cert))
    check(found.get(("RELEASE", 160)) == f"version={VERSION}\nurl={URL}\n".encode(),
          f"release settings: {found.get(('RELEASE', 160))!r}")
    # The finished uninstaller reads back too.
    kept = os.path.join(args.work, "kept")
    r = b.run("--keep", kept, *extra, product=product, manifest=manifest, out=os.path.join(args.work, "kept.exe"))
    check(r.returncode == 0, f"build with --keep: {r.stderr}")
    pe_read_back(os.path.join(kept, "Uninstall.exe"), [("XML", 158)], VERSION, bool(args.cert))
    verify_cases(b, args.work, built, product, manifest)

    if args.setup:
        # The build's own setup: verify against its folder, and pefile.
        r = subprocess.run([args.builder, "verify", args.setup, args.product, args.manifest],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"verify of the build's setup: {r.stdout}{r.stderr}")
        pe_read_back(args.setup, [("XML", 158), ("SUMS", 159), ("RELEASE", 160), ("EXE", 201)], args.version,
                     bool(args.cert))
    return report()


def report():
    if FAILURES:
        print(f"{len(FAILURES)} problem(s)")
        return 1
    print("kelvo-build: every case as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
