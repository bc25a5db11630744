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
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

import pefile

sys.dont_write_bytecode = True  # nothing written into the source tree
SOURCE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, SOURCE)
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
    signing_cases(b, args.work, product, manifest)
    return report()


def report():
    if FAILURES:
        print(f"{len(FAILURES)} problem(s)")
        return 1
    print("kelvo-build: every case as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
