"""kelvo-build run as a release engineer would, on the real stubs of one
build (win64 or win32): bad input refused, same input same bytes, verify,
and the built files read back by an independent PE reader (pefile).

  builder_cases.py --builder B --setup-stub S --uninstall-stub U --tarnix T
                   --work DIR [--cert P12] [--osslsigncode PROG] [--setup BUILT --product DIR --manifest M]

Run with /usr/bin/python3 (Debian's python3-pefile)."""
import argparse
import hashlib
import http.server
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import pefile

sys.dont_write_bytecode = True  # nothing written into the source tree
SOURCE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, SOURCE)
sys.path.insert(0, os.path.dirname(SOURCE))
from assertions import Failures  # noqa: E402
from other_product import URL, VERSION, other_product  # noqa: E402

# Each failure is printed as it is found: a run takes minutes.
FAILURES = Failures(echo=sys.stdout)
check = FAILURES.check


def wait_for(probe, timeout):
    """Polls probe until it returns something true or timeout seconds pass;
    its last answer."""
    deadline = time.monotonic() + timeout
    while True:
        found = probe()
        if found or time.monotonic() > deadline:
            return found
        time.sleep(0.01)


class Builder:
    def __init__(self, args):
        self.args = args

    def run(self, *extra, env=None, product=None, manifest=None, out=None, setup_stub=None,
            uninstall_stub=None, version=VERSION, url=URL):
        """kelvo-build build with these settings; env's values added to the
        environment (None: that variable left out)."""
        argv = [self.args.builder, "build",
                "--setup-stub", setup_stub or self.args.setup_stub,
                "--uninstall-stub", uninstall_stub or self.args.uninstall_stub,
                "--product", product, "--manifest", manifest,
                "--version", version, "--url", url, "--out", out] + list(extra)
        full = dict(os.environ)
        full.update(env or {})
        full = {k: v for k, v in full.items() if v is not None}  # None: left out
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
    # A product over what a setup of this bitness can carry: its size comes
    # from a sparse file, so the refusal must come before a byte is read.
    huge_dir = os.path.join(work, "huge-product")
    shutil.copytree(product, huge_dir)
    with open(os.path.join(huge_dir, "Obelin", "huge.bin"), "wb") as f:
        f.truncate(2200 * 1000 * 1000)
    huge_manifest = with_manifest(good + "file \\Obelin\\huge.bin BIN\n")
    long_name = "x" * 256
    # {winget} and {keep} stand for folders beside the output that already
    # hold an earlier release's files: a failed build leaves them as they were.
    later_failure = ["--winget", "{winget}", "--keep", "{keep}"]
    cases = [
        # (name, kwargs, extra args, env, words the message must hold)
        ("missing product file", dict(product=missing_dir), [], {}, ["章节一.txt", "line 9"]),
        ("name leaves the install directory",
         dict(manifest=with_manifest(good + "file \\Obelin\\..\\evil.dll DLL\n")), [], {},
         ["bad", "line 14", "escapes"]),
        ("duplicate name", dict(manifest=with_manifest(good + "file \\obelin\\TARNIX.EXE EXE 9\n")), [], {},
         ["bad", "line 14", "listed twice"]),
        ("names Windows takes as one (Cyrillic case)",
         dict(manifest=with_manifest(good + "file \\Obelin\\Я.txt TXT\nfile \\Obelin\\я.txt TXT\n")), [], {},
         ["bad", "line 15", "я.txt", "listed twice"]),
        ("a wildcard in a name", dict(manifest=with_manifest(good + "file \\Obelin\\a*b.txt TXT\n")), [], {},
         ["bad", "line 14", "a*b.txt", "does not allow"]),
        ("a device name", dict(manifest=with_manifest(good + "file \\Obelin\\NUL TXT\n")), [], {},
         ["bad", "line 14", "NUL", "device name"]),
        ("a device name with an extension",
         dict(manifest=with_manifest(good + "folder \\Obelin\\com1.log\n")), [], {},
         ["bad", "line 14", "com1.log", "device name"]),
        ("a trailing dot", dict(manifest=with_manifest(good + "file \\Obelin\\notes. TXT\n")), [], {},
         ["bad", "line 14", "notes.", "dot or a blank"]),
        ("a trailing blank in a folder on the way",
         dict(manifest=with_manifest(good + "folder \"\\Obelin\\Docs \"\n")), [], {},
         ["bad", "line 14", "dot or a blank"]),
        ("a control character, shown", dict(manifest=with_manifest(good + "file \\Obelin\\a\x01b TXT\n")), [], {},
         ["bad", "line 14", "a\\x01b"]),
        ("a name over 255 characters",
         dict(manifest=with_manifest(good + f"file \\Obelin\\{long_name} TXT\n")), [], {},
         ["bad", "line 14", "longer than 255"]),
        ("a quote not closed", dict(manifest=with_manifest(good + "file \"\\Obelin\\a b.txt TXT\n")), [], {},
         ["bad", "line 14", "quote is not closed"]),
        ("a blank without quotes", dict(manifest=with_manifest(good + "file \\Obelin\\Read me.txt TXT\n")), [], {},
         ["bad", "line 14", "quote a path"]),
        ("a name GBK lacks", dict(manifest=with_manifest(good + "file \\Obelin\\😀.txt TXT\n")), [], {},
         ["bad", "line 14", "GBK lacks"]),
        ("duplicate identifier", dict(manifest=with_manifest(good + "file \\Obelin\\x.dat XML 5000\n")), [], {},
         ["bad", "line 14", "5000 is taken"]),
        ("a payload over the setup's own picture",
         dict(manifest=with_manifest(good.replace("BIN\n", "PNG 141\n"))), [], {},
         ["bad", "line 11", "PNG 141", "setup's own"]),
        ("no main program",
         dict(manifest=with_manifest(good.replace("file \\Obelin\\Tarnix.exe EXE 301   # the main program\n", ""))),
         [], {}, ["bad", "Tarnix.exe"]),
        ("uninstaller in the product folder", dict(product=with_uninstaller), [], {}, ["Uninstall.exe", "stub"]),
        ("a text file for a stub", dict(setup_stub=text_file), [], {}, ["not-a-pe.exe", "not a Kelvo setup stub"]),
        ("a program that is not ours", dict(setup_stub=b.args.tarnix), [], {}, ["not a Kelvo setup stub"]),
        ("the stubs swapped", dict(setup_stub=b.args.uninstall_stub), [], {}, ["it is a uninstall stub"]),
        ("a built setup for a stub", dict(setup_stub=b.args.setup) if b.args.setup else None, [], {},
         ["not a Kelvo setup stub"]),
        ("unreadable certificate", {}, ["--cert", os.path.join(work, "no-such.p12")],
         {"KELVO_SIGNING_PASSWORD": "x"}, ["no-such.p12"]),
        ("a certificate that is not one, with winget and kept pieces",
         {}, ["--cert", garbage_cert, "--osslsigncode", b.args.osslsigncode, "--installer-url",
              "https://www.kelvo.example/setup.exe"] + later_failure,
         {"KELVO_SIGNING_PASSWORD": "x"}, ["garbage.p12", "could not sign"]),
        ("a winget installer URL that is not https, with kept pieces", {},
         ["--installer-url", "http://www.kelvo.example/setup.exe"] + later_failure, {}, ["winget", "https"]),
        ("winget without an installer URL", {}, ["--winget", "{winget}"], {}, ["--installer-url"]),
        ("bad version", dict(version="1.x"), [], {}, ["release settings"]),
        ("version with a line break", dict(version="1.0\nurl=https://evil.example"), [], {}, ["line break"]),
        ("url with a path", dict(url="https://www.kelvo.example/x"), [], {}, ["release settings"]),
        ("a product too large to map", dict(product=huge_dir, manifest=huge_manifest), [], {},
         ["2200.0 MB", "can carry at most", "huge.bin", "maps the whole setup"]),
    ]
    if b.args.cert:
        cases.append(("no password", {}, ["--cert", b.args.cert], None, ["KELVO_SIGNING_PASSWORD"]))
    for name, kwargs, extra, env, words in cases:
        if kwargs is None:
            continue
        out_dir = tempfile.mkdtemp(dir=work)
        out = os.path.join(out_dir, "setup.exe")
        open(out, "wb").write(b"earlier")
        for folder in ("winget", "keep"):
            os.makedirs(os.path.join(out_dir, folder))
            open(os.path.join(out_dir, folder, "earlier.txt"), "w").write("earlier\n")
        extra = [a.format(winget=os.path.join(out_dir, "winget"), keep=os.path.join(out_dir, "keep"))
                 for a in extra]
        before = tree(out_dir)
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
        after = tree(out_dir)
        check(after == before, f"{name}: the output folder changed: {sorted(set(after) ^ set(before))} "
                               f"{[k for k in before if after.get(k) != before[k]]}")


def tree(folder):
    """Every file under folder with its bytes, by relative path."""
    found = {}
    for parent, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(parent, n)
            found[os.path.relpath(path, folder)] = open(path, "rb").read()
    return found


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
    check(r.returncode == 2 and "no-such-folder" in r.stderr, f"verify of no folder: {r.returncode} {r.stderr}")
    r = subprocess.run([b.args.builder, "verify", b.args.tarnix, product, manifest], capture_output=True, text=True)
    check(r.returncode == 2 and "not a built setup" in r.stderr, f"verify of a program not ours: {r.stderr}")

    # What the installer checks and verify must too: each case a setup that
    # differs in one respect from what the release asks, and the line that
    # names it.
    raw = open(setup, "rb").read()
    at = raw.index(b"kelvo-checksums 1\nlist ")
    crc_at = raw.index(b" ", at + len(b"kelvo-checksums 1\nlist ")) + 1
    wrong_sum = os.path.join(work, "wrong-list-sum.exe")
    open(wrong_sum, "wb").write(raw[:crc_at] + (b"0" if raw[crc_at:crc_at + 1] != b"0" else b"1") + raw[crc_at + 1:])
    # An uninstaller stub whose version texts say it is another program.
    foreign_stub = os.path.join(work, "foreign-uninstall-stub.exe")
    stub = open(b.args.uninstall_stub, "rb").read()
    name = "Uninstall\0".encode("utf-16-le")
    check(stub.count(name) == 1, "the uninstaller stub's InternalName is not found once")
    open(foreign_stub, "wb").write(stub.replace(name, "Foreignxx\0".encode("utf-16-le")))
    foreign = os.path.join(work, "foreign-uninstaller.exe")
    r = b.run(product=product, manifest=manifest, out=foreign, uninstall_stub=foreign_stub)
    check(r.returncode == 0, f"build with a foreign-looking uninstaller: {r.stderr}")
    other_release = os.path.join(work, "other-release.exe")
    r = b.run(product=product, manifest=manifest, out=other_release, version="2.6", url="https://other.example")
    check(r.returncode == 0, f"build of another release: {r.stderr}")
    for name, path, extra, line in [
        ("a wrong list checksum", wrong_sum, [], "damaged: the install list's checksum disagrees"),
        ("a foreign uninstaller", foreign, [], "uninstaller: \\Obelin\\Uninstall.exe is not a Kelvo uninstaller"),
        ("another version", other_release, ["--version", VERSION], f"release: the version is 2.6, not {VERSION}"),
        ("another address", other_release, ["--url", URL], "release: the web address is https://other.example"),
        ("version resources of another release", other_release, ["--version", VERSION],
         f"version: the setup's FileVersion is not {VERSION}"),
        ("the uninstaller of another release", other_release, ["--version", VERSION],
         "uninstaller: \\Obelin\\Uninstall.exe is of version 2.6"),
        ("unsigned, asked for signed", setup if not b.args.cert else wrong_sum, ["--signed"], "unsigned: "),
    ]:
        r = subprocess.run([b.args.builder, "verify", path, product, manifest, *extra,
                            "--osslsigncode", b.args.osslsigncode], capture_output=True, text=True)
        check(r.returncode == 1 and line in r.stdout, f"verify of {name}: exit {r.returncode}, {r.stdout}{r.stderr}")
    r = subprocess.run([b.args.builder, "verify", setup, product, manifest, "--version", VERSION, "--url", URL],
                       capture_output=True, text=True)
    check(r.returncode == 0, f"verify with the release's own settings: {r.stdout}{r.stderr}")
    if b.args.cert:
        r = subprocess.run([b.args.builder, "verify", setup, product, manifest, "--signed",
                            "--osslsigncode", b.args.osslsigncode], capture_output=True, text=True)
        check(r.returncode == 0, f"verify --signed of a signed setup: {r.stdout}{r.stderr}")

    # list: what the setup carries, without the product folder.
    r = subprocess.run([b.args.builder, "list", setup], capture_output=True, text=True)
    check(r.returncode == 0, f"list: {r.stderr}")
    blob = open(os.path.join(product, "Obelin", "Plugins", "blob.bin"), "rb").read()
    row = f"{len(blob):12d}  {zlib.crc32(blob):08X}  \\Obelin\\Plugins\\blob.bin"
    for want in (row, f"version  {VERSION}", f"address  {URL}", f"signed   {'yes' if b.args.cert else 'no'}",
                 "\\Obelin\\Docs\\C# Guide.pdf", "\\Obelin\\Uninstall.exe"):
        check(want in r.stdout, f"list does not show {want!r}:\n{r.stdout}")
    r = subprocess.run([b.args.builder, "list", b.args.uninstall_stub], capture_output=True, text=True)
    check(r.returncode == 2, f"list of a stub: exit {r.returncode}")


def codec_cases(b, work, product, manifest):
    """--codec zstd: verify and list read its setup as they read a Huffman
    one, the checksum table names the codec of every payload, a changed
    zstd payload is damaged, and an unknown codec is wrong usage."""
    listed = {}
    for codec in ("huffman", "zstd"):
        out = os.path.join(work, f"codec-{codec}.exe")
        kept = os.path.join(work, f"codec-{codec}-kept")
        r = b.run("--codec", codec, "--keep", kept, product=product, manifest=manifest, out=out)
        check(r.returncode == 0, f"build --codec {codec}: {r.stderr}")
        if r.returncode != 0:
            continue
        table = open(os.path.join(kept, "checksums.txt"), encoding="ascii").read().splitlines()
        payloads = [line for line in table[1:] if not line.startswith("list ")]
        want_word = codec == "zstd"
        check(payloads and all((line.split()[-1] == "zstd") == want_word and len(line.split()) == 3 + want_word
                               for line in payloads), f"--codec {codec}: the checksum table's payload lines {table}")
        r = subprocess.run([b.args.builder, "verify", out, product, manifest], capture_output=True, text=True)
        check(r.returncode == 0, f"verify of a {codec} setup: {r.returncode} {r.stdout}{r.stderr}")
        r = subprocess.run([b.args.builder, "list", out], capture_output=True, text=True)
        check(r.returncode == 0, f"list of a {codec} setup: {r.stderr}")
        listed[codec] = r.stdout.replace(out, "SETUP")
        if codec == "zstd":
            # One byte changed inside the stream of blob.bin (BIN 203).
            stream = open(os.path.join(kept, "203.zst"), "rb").read()
            check(stream[:4] == b"\x28\xb5\x2f\xfd", "203.zst is not a zstd frame")
            raw = bytearray(open(out, "rb").read())
            at = raw.find(stream)
            check(at >= 0 and raw.find(stream, at + 1) < 0, "203.zst is not in the zstd setup once")
            raw[at + len(stream) // 2] ^= 0x01
            changed = os.path.join(work, "codec-zstd-changed.exe")
            open(changed, "wb").write(raw)
            r = subprocess.run([b.args.builder, "verify", changed, product, manifest], capture_output=True, text=True)
            check(r.returncode == 1 and "damaged: \\Obelin\\Plugins\\blob.bin" in r.stdout,
                  f"verify of a zstd setup with a changed payload: {r.returncode} {r.stdout}{r.stderr}")
    check(len(listed) == 2 and listed["huffman"] == listed["zstd"],
          f"list shows a zstd setup otherwise than a Huffman one:\n{listed}")
    r = b.run("--codec", "lzma", product=product, manifest=manifest, out=os.path.join(work, "codec-lzma.exe"))
    check(r.returncode == 2 and "--codec lzma" in r.stderr and not os.path.exists(os.path.join(work, "codec-lzma.exe")),
          f"build --codec lzma: {r.returncode} {r.stderr}")


def progress_cases(b, work, product, manifest):
    """On a terminal the build shows its progress and a closing summary; to a
    pipe or a file it says nothing."""
    out = os.path.join(work, "progress.exe")
    r = b.run(product=product, manifest=manifest, out=out)
    check(r.returncode == 0 and r.stderr == "", f"a build to a pipe is not quiet: {r.stderr!r}")
    master, slave = pty.openpty()
    argv = [b.args.builder, "build", "--setup-stub", b.args.setup_stub, "--uninstall-stub", b.args.uninstall_stub,
            "--product", product, "--manifest", manifest, "--version", VERSION, "--url", URL, "--out", out]
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""
    while True:
        try:
            block = os.read(master, 4096)
        except OSError:  # the other end closed: the build is over
            break
        if not block:
            break
        shown += block
    os.close(master)
    check(proc.wait(timeout=120) == 0, "the build on a terminal failed")
    text = shown.decode("utf-8", "replace")
    files = len([k for k, v in manifest_entries(open(manifest, encoding="utf-8-sig").read()).items()
                 if v[0] == "file"]) + 1  # and the uninstaller
    for want in (f"{files}/{files} files", "MB/s", f"kelvo-build: {files} files,", " in, ", " of payloads out (0.", "setup "):
        check(want in text, f"the terminal does not show {want!r}: {text!r}")


def memory_cases(b, work, product):
    """A build holds a few files in memory, not the product: with a 96 MB
    file of random bytes (which the coder cannot shrink) its peak stays
    under half of it."""
    big = os.path.join(work, "big-product")
    shutil.copytree(product, big)
    with open(os.path.join(big, "Obelin", "random.bin"), "wb") as f:
        for _ in range(96):
            f.write(os.urandom(1 << 20))
    manifest = os.path.join(work, "big.manifest")
    r = subprocess.run([b.args.builder, "manifest", big], capture_output=True, text=True)
    check(r.returncode == 0, f"manifest of the big product: {r.stderr}")
    open(manifest, "w", encoding="utf-8").write(r.stdout)
    # A fresh interpreter: its children's peak is this build's alone.
    measure = ("import resource, subprocess, sys; r = subprocess.run(sys.argv[1:]); "
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss); sys.exit(r.returncode)")
    out = os.path.join(work, "big.exe")
    argv = [sys.executable, "-c", measure, b.args.builder, "build", "--setup-stub", b.args.setup_stub,
            "--uninstall-stub", b.args.uninstall_stub, "--product", big, "--manifest", manifest,
            "--version", VERSION, "--url", URL, "--out", out]
    r = subprocess.run(argv, capture_output=True, text=True)
    check(r.returncode == 0, f"build of the big product: {r.stderr}")
    peak_mb = int(r.stdout.split()[-1]) / 1024 if r.returncode == 0 else 0
    check(0 < peak_mb < 48, f"building a 96 MB product took {peak_mb:.0f} MB at its peak")
    check(os.path.getsize(out) > 96 << 20, "the big setup does not carry the file")
    r = subprocess.run([b.args.builder, "verify", out, big, manifest], capture_output=True, text=True)
    check(r.returncode == 0, f"verify of the big setup: {r.stdout}{r.stderr}")

    # Ctrl-C while it encodes: exit 130, the earlier setup as it was, and
    # no work folder left beside it. The signal goes once the build's work
    # folder exists, seconds before 96 MB are encoded.
    earlier = open(out, "rb").read()
    proc = subprocess.Popen(argv[3:], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)
    folder = os.path.dirname(out)

    def work_folder():
        return [n for n in os.listdir(folder) if n.startswith(".kelvo-build-")] or proc.poll() is not None

    started = wait_for(work_folder, 60)
    check(started and proc.poll() is None,
          f"Ctrl-C: the build {'ended' if proc.poll() is not None else 'made no work folder in 60 s'} "
          "before it could be interrupted")
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=120)
    check(proc.returncode == 130 and "interrupted" in err, f"Ctrl-C: exit {proc.returncode}, {err!r}")
    check(open(out, "rb").read() == earlier, "Ctrl-C: the earlier setup changed")
    check(not [n for n in os.listdir(folder) if n.startswith(".kelvo-build-")], "Ctrl-C left a work folder")
    shutil.rmtree(big)
    os.remove(out)


def manifest_entries(text):
    """{path: (kind, type, id)} of a manifest, read as the builder reads it."""
    entries = {}
    for line in text.lstrip("\ufeff").splitlines():
        fields = [q or w for q, w in re.findall(r'"([^"]*)"|(\S+)', line.split(" #")[0])]
        if not fields or fields[0].startswith("#"):
            continue
        entries[fields[1]] = (fields[0], fields[2] if len(fields) > 2 else None,
                              int(fields[3]) if len(fields) > 3 else None)
    return entries


def manifest_cases(b, work, product, manifest):
    """kelvo-build manifest: every folder and file of a product folder, names
    with blanks and '#' quoted, in a form build takes; with --previous the
    earlier release's ids stay put and new files take free ones; names Windows
    cannot take and links out of the folder are refused by name."""
    def make(folder, *extra):
        return subprocess.run([b.args.builder, "manifest", folder, *extra], capture_output=True, text=True)

    # The ids the other product's manifest gives or assigns (see pe_read_back).
    ids = {"\\Obelin\\Tarnix.exe": 301, "\\Obelin\\说明.txt": 201,
           "\\Obelin\\Docs\\Guide\\深层\\章节一.txt": 202, "\\Obelin\\Docs\\empty.dat": 5000,
           "\\Obelin\\Plugins\\blob.bin": 203, "\\Obelin\\Docs\\Release Notes.txt": 204,
           "\\Obelin\\Docs\\C# Guide.pdf": 205}
    r = make(product, "--previous", manifest)
    check(r.returncode == 0, f"manifest --previous: exit {r.returncode}: {r.stderr}")
    made = manifest_entries(r.stdout)
    check({k: v[2] for k, v in made.items() if v[0] == "file"} == ids, f"manifest --previous moved ids: {made}")
    check('"\\Obelin\\Docs\\C# Guide.pdf"' in r.stdout and '"\\Obelin\\Docs\\Release Notes.txt"' in r.stdout,
          f"names with blanks and '#' are not quoted:\n{r.stdout}")
    folders = [k for k, v in made.items() if v[0] == "folder"]
    check(set(folders) == {"\\Obelin", "\\Obelin\\Docs", "\\Obelin\\Docs\\Guide",
                           "\\Obelin\\Docs\\Guide\\深层", "\\Obelin\\Plugins"}, f"folders: {folders}")
    # What it wrote builds, and the setup verifies against the folder.
    written = os.path.join(work, "made.manifest")
    open(written, "w", encoding="utf-8").write(r.stdout)
    out = os.path.join(work, "from-made-manifest.exe")
    r = b.run(product=product, manifest=written, out=out)
    check(r.returncode == 0, f"build from the made manifest: {r.stderr}")
    r = subprocess.run([b.args.builder, "verify", out, product, written], capture_output=True, text=True)
    check(r.returncode == 0, f"verify with the made manifest: {r.stdout}{r.stderr}")

    # The next release: a file gone, a file new; the rest keep their ids.
    nextrel = os.path.join(work, "next-release")
    shutil.copytree(product, nextrel)
    os.remove(os.path.join(nextrel, "Obelin", "Plugins", "blob.bin"))
    open(os.path.join(nextrel, "Obelin", "Docs", "新功能.txt"), "w").write("new\n")
    r = make(nextrel, "--previous", written)
    check(r.returncode == 0, f"manifest of the next release: {r.stderr}")
    again = manifest_entries(r.stdout)
    kept = {k: v[2] for k, v in again.items() if v[0] == "file" and k in ids}
    check(kept == {k: v for k, v in ids.items() if "blob" not in k}, f"ids moved between releases: {kept}")
    new = again.get("\\Obelin\\Docs\\新功能.txt")
    check(new is not None and new[2] not in ids.values(), f"the new file's id: {new}")
    r = make(nextrel)
    check(r.returncode == 0 and sorted(v[2] for v in manifest_entries(r.stdout).values() if v[0] == "file")
          == list(range(201, 208)), f"manifest without --previous: ids from 201 up:\n{r.stdout}{r.stderr}")

    # Refused with the name at fault, nothing on standard output.
    for name, plant, words in [
        ("a link out of the folder", lambda d: os.symlink("/etc/hostname", os.path.join(d, "Obelin", "host")),
         ["\\Obelin\\host", "outside the product folder"]),
        ("a trailing dot", lambda d: open(os.path.join(d, "Obelin", "notes."), "w").close(),
         ["\\Obelin\\notes.", "dot or a blank"]),
        ("a device name", lambda d: open(os.path.join(d, "Obelin", "aux.txt"), "w").close(),
         ["\\Obelin\\aux.txt", "device name"]),
        ("two names Windows takes as one",
         lambda d: [open(os.path.join(d, "Obelin", n), "w").close() for n in ("Я.txt", "я.txt")],
         ["Я.txt", "я.txt", "one name"]),
    ]:
        folder = tempfile.mkdtemp(dir=work)
        shutil.copytree(product, folder, dirs_exist_ok=True)
        plant(folder)
        r = make(folder)
        check(r.returncode == 1 and r.stdout == "", f"manifest with {name}: exit {r.returncode}")
        for word in words:
            check(word in r.stderr, f"manifest with {name}: {r.stderr.strip()!r} does not hold {word!r}")


def unreadable_folder_case(b, work, product):
    """A folder the manifest cannot read is named, never skipped. Root's
    reads pass every folder's rights, so as root the manifest is made as
    nobody."""
    folder = tempfile.mkdtemp(dir=work)
    os.chmod(folder, 0o755)
    shutil.copytree(product, folder, dirs_exist_ok=True)
    locked = os.path.join(folder, "Obelin", "locked")
    os.makedirs(locked)
    open(os.path.join(locked, "secret.txt"), "w").write("x\n")
    os.chmod(locked, 0)
    argv = [b.args.builder, "manifest", folder]
    if os.geteuid() == 0:
        argv = ["runuser", "-u", "nobody", "--"] + argv
    r = subprocess.run(argv, capture_output=True, text=True)
    os.chmod(locked, 0o755)
    check(r.returncode == 1 and r.stdout == "" and "'\\Obelin\\locked': a folder that cannot be read" in r.stderr,
          f"manifest with an unreadable folder: exit {r.returncode}, {r.stderr!r}")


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


# A signing command as a release team would write one around its own tool:
# here osslsigncode with a PKCS#12 file, and ways of going wrong.
SIGN_SCRIPT = r'''
import hashlib, os, shutil, stat, struct, subprocess, sys
mode, osslsigncode, cert, log, word = sys.argv[1:]
path = word[len("in="):]


def sign(src, dst):
    r = subprocess.run([osslsigncode, "sign", "-pkcs12", cert, "-readpass", "/dev/stdin", "-h", "sha256",
                        "-n", "Kelvo", "-time", "0", "-in", src, "-out", dst],
                       input=os.environ["KELVO_SIGNING_PASSWORD"].encode(), capture_output=True)
    if r.returncode:
        sys.stderr.write(r.stderr.decode())
        sys.exit(1)


def security_entry(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return pe + 24 + (112 if struct.unpack_from("<H", data, pe + 24)[0] == 0x20B else 96) + 4 * 8


def flip(p):
    # A letter of the DOS stub's message: any byte the signature covers.
    data = bytearray(open(p, "rb").read())
    data[0x4E] ^= 0x20
    open(p, "wb").write(data)


folder_mode = stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode)
if mode == "fail":
    print("looking for the token", file=sys.stderr)
    print("the token is not plugged in", file=sys.stderr)
    sys.exit(3)
if mode == "change then sign":
    flip(path)
if mode in ("sign", "change then sign", "append", "certificate type 1"):
    sign(path, path + ".signed")
    os.replace(path + ".signed", path)
if mode == "append":
    open(path, "ab").write(b"after the signature")
if mode == "certificate type 1":
    data = bytearray(open(path, "rb").read())
    struct.pack_into("<H", data, struct.unpack_from("<I", data, security_entry(data))[0] + 6, 1)
    open(path, "wb").write(data)
if mode == "a signature of other bytes":
    # Signs a changed copy and moves its certificate table onto the file.
    shutil.copy(path, path + ".copy")
    flip(path + ".copy")
    sign(path + ".copy", path + ".signed")
    other = open(path + ".signed", "rb").read()
    data = bytearray(open(path, "rb").read())
    entry = security_entry(data)
    offset, size = struct.unpack_from("<II", other, entry)
    data += bytes(-len(data) % 8)
    struct.pack_into("<II", data, entry, len(data), size)
    open(path, "wb").write(bytes(data) + other[offset:offset + size])
    os.remove(path + ".copy")
    os.remove(path + ".signed")
with open(log, "a") as f:
    f.write(f"{folder_mode:o} {hashlib.sha256(open(path, 'rb').read()).hexdigest()} {path}\n")
'''


def certificate_table(path):
    """The certificate table as an independent reader finds it: pefile's
    security directory entry, then the WIN_CERTIFICATE header. Problems, and
    the file with the table cut off and the fields that name it zeroed."""
    data = open(path, "rb").read()
    pe = pefile.PE(data=data, fast_load=True)
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    offset, size = entry.VirtualAddress, entry.Size
    problems = []
    if size < 8 or offset % 8 or offset + size != len(data):
        problems.append(f"certificate table at {offset:#x}, {size} bytes, in a file of {len(data)}")
    else:
        length, revision, kind = struct.unpack_from("<IHH", data, offset)
        if (revision, kind) != (0x200, 2) or not 8 < length <= size or data[offset + 8] != 0x30:
            problems.append(f"WIN_CERTIFICATE length {length}, revision {revision:#x}, type {kind}")
    bare = bytearray(data[:offset] if offset else data)
    struct.pack_into("<I", bare, pe.OPTIONAL_HEADER.get_field_absolute_offset("CheckSum"), 0)
    struct.pack_into("<II", bare, entry.get_file_offset(), 0, 0)
    return problems, bytes(bare), data[offset:]


def osslsigncode_report(osslsigncode, path):
    """What osslsigncode verify says of a file: the digest pairs, the time
    stamp's issuer, the whole text."""
    r = subprocess.run([osslsigncode, "verify", "-in", path], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    text = r.stdout + r.stderr
    current = re.findall(r"^Current message digest\s*:\s*([0-9A-F]+)", text, re.M)
    calculated = re.findall(r"^Calculated message digest\s*:\s*([0-9A-F]+)", text, re.M)
    tsa = re.findall(r"^\s*Issuer:\s*(.*Kelvo throwaway TSA.*)$", text, re.M)
    return current, calculated, tsa, text


def check_signed(osslsigncode, path, label, timestamped=False):
    problems, _, _ = certificate_table(path)
    check(not problems, f"{label}: {problems}")
    current, calculated, tsa, text = osslsigncode_report(osslsigncode, path)
    check(current and current == calculated and "MISMATCH" not in text,
          f"{label}: osslsigncode verify digests {current} / {calculated}")
    check(bool(tsa) == timestamped and ("Timestamp time:" in text) == timestamped,
          f"{label}: time stamp {'missing' if timestamped else 'present'}:\n{text}")


def sums_hold(setup, data):
    """Whether the setup's checksum table has a line for these bytes."""
    found = pe_read_back_sums(setup)
    return f"{len(data)} {zlib.crc32(data):08x}" in found


def pe_read_back_sums(setup):
    pe = pefile.PE(setup)
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if str(t.name) == "SUMS":
            lang = t.directory.entries[0].directory.entries[0]
            return pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size).decode()
    return ""


class TimeStampServer:
    """An RFC 3161 server on the loopback address for one test: each request
    answered by `openssl ts -reply` with a throwaway TSA certificate made in
    the work folder."""

    def __init__(self, folder):
        os.makedirs(folder)
        self.folder, self.answered = folder, []
        key, pem, cnf = (os.path.join(folder, n) for n in ("tsa.key", "tsa.pem", "tsa.cnf"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-days", "30", "-nodes",
                        "-subj", "/CN=Kelvo throwaway TSA", "-addext", "basicConstraints=critical,CA:FALSE",
                        "-addext", "keyUsage=critical,digitalSignature",
                        "-addext", "extendedKeyUsage=critical,timeStamping", "-keyout", key, "-out", pem],
                       check=True, capture_output=True, timeout=120)
        open(os.path.join(folder, "serial"), "w").write("01\n")
        open(cnf, "w").write(f"[ tsa ]\ndefault_tsa = kelvo\n[ kelvo ]\nserial = {folder}/serial\n"
                             "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha1\n"
                             "accuracy = secs:1\ness_cert_id_alg = sha256\n")
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                n = len(server.answered)
                query, reply = (os.path.join(folder, f"{n}.{e}") for e in ("tsq", "tsr"))
                open(query, "wb").write(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
                r = subprocess.run(["openssl", "ts", "-reply", "-config", cnf, "-queryfile", query, "-signer", pem,
                                    "-inkey", key, "-out", reply], capture_output=True, timeout=60)
                body = open(reply, "rb").read() if r.returncode == 0 else r.stderr
                self.send_response(200 if r.returncode == 0 else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                server.answered.append(r.returncode)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def signing_cases(b, work, product, manifest):
    """Signing as releases sign: a command of the team's choice on each file
    (the uninstaller, then the setup), whose result must be the same file with
    a valid Authenticode signature appended; and a PKCS#12 file with an
    RFC 3161 time stamp. Every failure leaves an earlier output as it was and
    no private signing folder behind."""
    osslsigncode = shutil.which(b.args.osslsigncode)
    check(osslsigncode and shutil.which("openssl"), "signing cases need osslsigncode and openssl")
    if not osslsigncode or not shutil.which("openssl"):
        return
    env = {}
    cert = b.args.cert
    if not cert:
        env["KELVO_SIGNING_PASSWORD"] = "kelvo-throwaway-test-only"
        subprocess.run([os.path.join(SOURCE, "..", "signing", "make_test_cert.sh"), os.path.join(work, "cert")],
                       check=True, capture_output=True, env=dict(os.environ, **env), timeout=120)
        cert = os.path.join(work, "cert", "kelvo-test.p12")
    # An address osslsigncode must reach itself, not through a proxy.
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env[name] = None
    tools = os.path.join(work, "sign tools")  # a blank: the command quotes it
    os.makedirs(tools)
    script = os.path.join(tools, "sign.py")
    open(script, "w").write(SIGN_SCRIPT)

    def command(mode, log):
        return f"'{sys.executable}' \"{script}\" '{mode}' {osslsigncode} \"{cert}\" \"{log}\" in={{}}"

    def build(name, *extra, keep=None, checker=True, path=None):
        """Runs a build from a folder holding an earlier output, with a
        temporary folder of its own (and PATH, if given): the result, the
        output and the command's log."""
        folder = tempfile.mkdtemp(dir=work, prefix="sign-")
        out, temp, log = (os.path.join(folder, n) for n in ("setup.exe", "tmp", "log"))
        os.makedirs(temp)
        open(out, "wb").write(b"earlier")
        extra = [a.replace("{log}", log) for a in extra] + (["--keep", keep] if keep else [])
        r = b.run(*(["--osslsigncode", osslsigncode] if checker else []), *extra,
                  env=dict(env, TMPDIR=temp, **({"PATH": path} if path else {})), product=product,
                  manifest=manifest, out=out)
        check(os.listdir(temp) == [], f"{name}: left in the temporary folder: {os.listdir(temp)}")
        return r, out, log

    # A command around osslsigncode: both files signed in place, in private
    # folders, and what it signed is what was packed and written.
    kept = os.path.join(work, "signed-pieces")
    r, out, log = build("sign command", "--sign-command", command("sign", "{log}"), keep=kept)
    check(r.returncode == 0, f"sign command: exit {r.returncode}: {r.stderr}")
    if r.returncode == 0:
        uninstaller = os.path.join(kept, "Uninstall.exe")
        check_signed(osslsigncode, out, "setup signed by the command")
        check_signed(osslsigncode, uninstaller, "uninstaller signed by the command")
        runs = [line.split(" ", 2) for line in open(log).read().splitlines()]
        check([(m, h) for m, h, _ in runs] == [("700", digest(uninstaller)), ("700", digest(out))],
              f"the command signed {runs}, not the uninstaller then the setup, each in a folder of mode 700")
        check(not any(os.path.exists(os.path.dirname(p)) for _, _, p in runs), "a signing folder is left")
        check(sums_hold(out, open(uninstaller, "rb").read()), "the setup does not carry the signed uninstaller")
        r = subprocess.run([b.args.builder, "verify", out, product, manifest], capture_output=True, text=True)
        check(r.returncode == 0, f"verify of the setup signed by the command: {r.stdout}{r.stderr}")

    # Without osslsigncode to be found, the certificate table alone is
    # checked, and the build says so.
    empty = os.path.join(work, "empty PATH")
    os.makedirs(empty)
    r, out, _ = build("no osslsigncode", "--sign-command", command("sign", "{log}"), checker=False, path=empty)
    check(r.returncode == 0 and "certificate table alone" in r.stderr,
          f"a build without osslsigncode on PATH: exit {r.returncode}: {r.stderr}")
    check(not certificate_table(out)[0], f"signed without osslsigncode on PATH: {certificate_table(out)[0]}")

    closed = "http://127.0.0.1:9/"
    cases = [
        # (name, extra args, exit, words the message must hold)
        ("a command that fails", ["--sign-command", command("fail", "{log}")], 1,
         ["signing command", "the token is not plugged in"]),
        ("a command that cannot start", ["--sign-command", "/no/such/signer {}"], 1,
         ["/no/such/signer", "cannot start"]),
        ("a command that leaves the file unsigned", ["--sign-command", command("nothing", "{log}")], 1,
         ["no signature"]),
        ("a command that changes a byte and signs", ["--sign-command", command("change then sign", "{log}")], 1,
         ["byte 0x4e", "changed"]),
        ("a command that appends after the signature", ["--sign-command", command("append", "{log}")], 1,
         ["end of the file"]),
        ("a certificate table of another type",
         ["--sign-command", command("certificate type 1", "{log}")], 1, ["type 1", "not an Authenticode signature"]),
        ("a signature of other bytes", ["--sign-command", command("a signature of other bytes", "{log}")], 1,
         ["verify", "other bytes"]),
        ("a command and a certificate", ["--sign-command", command("sign", "{log}"), "--cert", cert], 2,
         ["two ways of signing"]),
        ("an osslsigncode that is not there",
         ["--sign-command", command("sign", "{log}"), "--osslsigncode", "/no/such/osslsigncode"], 2,
         ["--osslsigncode /no/such/osslsigncode: no such program"]),
        ("a command without {}", ["--sign-command", f"{osslsigncode} sign"], 2,
         ["must name the file to sign as {}"]),
        ("a command with an unclosed quote", ["--sign-command", "'/bin/signer {}"], 2, ["unclosed '"]),
        ("a time stamp without a certificate", ["--timestamp-url", closed], 2,
         ["--timestamp-url is for signing with --cert"]),
        ("a time-stamp server that cannot be reached", ["--cert", cert, "--timestamp-url", closed], 1,
         ["time stamp server", closed]),
    ]
    for name, extra, status, words in cases:
        r, out, log = build(name, *extra)
        check(r.returncode == status, f"{name}: exit {r.returncode}, not {status}: {r.stderr}")
        for word in words:
            check(word in r.stderr, f"{name}: the message {r.stderr.strip()!r} does not hold {word!r}")
        check(open(out, "rb").read() == b"earlier", f"{name}: the earlier output was changed")
        check(sorted(os.listdir(os.path.dirname(out))) == sorted(["setup.exe", "tmp"] +
                                                                  (["log"] if os.path.exists(log) else [])),
              f"{name}: left beside the output: {os.listdir(os.path.dirname(out))}")

    # Time-stamped by a server: the signatures carry its token, and two
    # builds differ in the signatures alone.
    server = TimeStampServer(os.path.join(work, "tsa"))
    try:
        built = []
        for n in (1, 2):
            keep = os.path.join(work, f"timestamped-pieces{n}")
            r, out, _ = build("time stamp", "--cert", cert, "--timestamp-url", server.url, keep=keep)
            check(r.returncode == 0, f"time-stamped build {n}: exit {r.returncode}: {r.stderr}")
            built.append((out, os.path.join(keep, "Uninstall.exe")))
    finally:
        server.close()
    check(server.answered == [0] * 4, f"the time-stamp server answered {server.answered}, not 4 requests")
    if all(os.path.exists(u) and open(s, "rb").read() != b"earlier" for s, u in built):
        for n, (setup, uninstaller) in enumerate(built, 1):
            check_signed(osslsigncode, setup, f"time-stamped setup {n}", timestamped=True)
            check_signed(osslsigncode, uninstaller, f"time-stamped uninstaller {n}", timestamped=True)
            r = subprocess.run([b.args.builder, "verify", setup, product, manifest], capture_output=True, text=True)
            check(r.returncode == 0, f"verify of time-stamped setup {n}: {r.stdout}{r.stderr}")
        (_, u1, t1), (_, u2, t2) = (certificate_table(u) for _, u in built)
        check(u1 == u2 and t1 != t2, "two time-stamped uninstallers differ other than in their signatures")
        (_, s1, t1), (_, s2, t2) = (certificate_table(s) for s, _ in built)
        check(t1 != t2, "two time-stamped setups carry the same signature")
        check(s1 != s2 and all(sums_hold(s, open(u, "rb").read()) for s, u in built),
              "each setup does not carry its own time-stamped uninstaller")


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
                                 ("TXT", 204), ("PDF", 205), ("EXE", 206), ("XML", 158),
                                 ("SUMS", 159), ("RELEASE", 160)], VERSION, bool(args.cert))
    check(found.get(("RELEASE", 160)) == f"version={VERSION}\nurl={URL}\n".encode(),
          f"release settings: {found.get(('RELEASE', 160))!r}")
    # The finished uninstaller reads back too.
    kept = os.path.join(args.work, "kept")
    r = b.run("--keep", kept, *extra, product=product, manifest=manifest, out=os.path.join(args.work, "kept.exe"))
    check(r.returncode == 0, f"build with --keep: {r.stderr}")
    pe_read_back(os.path.join(kept, "Uninstall.exe"), [("XML", 158)], VERSION, bool(args.cert))
    verify_cases(b, args.work, built, product, manifest)
    codec_cases(b, args.work, product, manifest)
    manifest_cases(b, args.work, product, manifest)
    progress_cases(b, args.work, product, manifest)
    unreadable_folder_case(b, args.work, product)
    memory_cases(b, args.work, product)

    if args.setup:
        # The build's own setup: verify against its folder, and pefile.
        r = subprocess.run([args.builder, "verify", args.setup, args.product, args.manifest],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"verify of the build's setup: {r.stdout}{r.stderr}")
        pe_read_back(args.setup, [("XML", 158), ("SUMS", 159), ("RELEASE", 160), ("EXE", 201)], args.version,
                     bool(args.cert))
    signing_cases(b, args.work, product, manifest)
    return report()


def report():
    if FAILURES.ok:
        print("kelvo-build: every case as expected")
    else:
        print(f"{len(FAILURES.messages)} problem(s)")
    return FAILURES.status()


if __name__ == "__main__":
    sys.exit(main())
