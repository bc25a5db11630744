#!/usr/bin/env python3
"""Checks the Authenticode signatures of the shipped executables.

  check_signatures.py verify [common] --file EXE... [--payload NAME... packing]
      each file, and each named product file as packed into the installer
      (decompressed from its payload), carries one intact SHA-256 signature
      that chains to --ca, with the product's name and URL.
  check_signatures.py tamper [common] --file EXE...
      a copy with one byte changed, in each place of a table, fails; the
      untouched copy passes, so a failure is the change's doing.

common: --osslsigncode PATH [--ca PEM] --name TEXT [--url URL] --work DIR
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from assertions import Failures  # noqa: E402


def run_verify(args, path):
    """osslsigncode verify on one file: its exit code and what it reported."""
    cmd = [args.osslsigncode, "verify"]
    if args.ca:
        cmd += ["-CAfile", args.ca]
    cmd += ["-in", path]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL)
    out = proc.stdout.decode("utf-8", "replace")

    def field(label):
        return [m.strip() for m in re.findall(r"^\s*" + re.escape(label) + r"\s*:\s*(.*)$", out, re.M)]

    def digest(label):
        values = field(label)
        hexes = [re.match(r"([0-9A-Fa-f]+)", v) for v in values]
        return [h.group(1).upper() for h in hexes if h]

    return {
        "rc": proc.returncode,
        "output": out,
        "signatures": len(re.findall(r"^Signature Index:", out, re.M)),
        "algorithm": field("Message digest algorithm"),
        "current": digest("Current message digest"),
        "calculated": digest("Calculated message digest"),
        "mismatch": "MISMATCH" in out,
        "verified": re.search(r"^Signature verification: ok\s*$", out, re.M) is not None,
        "name": field("Text description"),
        "url": field("URL description"),
    }


def problems(args, report):
    """Why a report is not that of one intact signature of ours: none when it is."""
    found = Failures()
    found.check(report["rc"] == 0, "osslsigncode verify exited with %d" % report["rc"])
    found.check(report["signatures"] == 1, "%d signatures, expected 1" % report["signatures"])
    if found.check(report["current"] and report["calculated"], "no message digests reported"):
        found.check(report["current"] == report["calculated"] and not report["mismatch"],
                    "signed digest %s differs from the file's %s" % (report["current"][0], report["calculated"][0]))
    found.check("SHA256" in report["algorithm"], "digest algorithm %s, expected SHA256" % report["algorithm"])
    found.check(report["verified"], "no 'Signature verification: ok'")
    found.check(report["name"] == [args.name], "description %s, expected %r" % (report["name"], args.name))
    if args.url:
        found.check(report["url"] == [args.url], "URL %s, expected %r" % (report["url"], args.url))
    return found


def check_signed(args, label, path, failures):
    report = run_verify(args, path)
    found = problems(args, report)
    if failures.check(found.ok, "%s (%s):\n  %s\n--- osslsigncode says:\n%s"
                      % (label, path, found.text(), report["output"])):
        print("ok   %s: SHA256 %s" % (label, report["calculated"][0]))


def payload_ids(manifest):
    """Product file name ('Obelin/Uninstall.exe') -> payload id."""
    ids = {}
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4 and parts[0] == "file":
                ids[parts[1].replace("\\", "/").lstrip("/")] = parts[3]
    return ids


def verify(args, failures):
    for path in args.file:
        label = os.path.join(os.path.basename(os.path.dirname(path)), os.path.basename(path))
        check_signed(args, label, path, failures)
    if args.payload:
        ids = payload_ids(args.manifest)
        work = tempfile.mkdtemp(prefix="payloads.", dir=args.work)
        try:
            for name in args.payload:
                if not failures.check(name in ids, "%s: not in %s" % (name, args.manifest)):
                    continue
                packed = os.path.join(args.packed, ids[name] + ".huf")
                out = os.path.join(work, ids[name] + ".exe")
                subprocess.run([args.packer, "decompress", packed, out], check=True)
                check_signed(args, "%s as packed (%s)" % (name, os.path.basename(packed)), out, failures)
        finally:
            shutil.rmtree(work, ignore_errors=True)


def pe_layout(data):
    """Offsets in a PE file: its sections' raw data and the certificate table."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    cert_offset, cert_size = struct.unpack_from("<II", data, directories + 4 * 8)
    table = {}
    for i in range(sections):
        entry = optional + optional_size + 40 * i
        name = data[entry:entry + 8].rstrip(b"\0").decode("ascii", "replace")
        raw_size, raw_offset = struct.unpack_from("<II", data, entry + 16)
        table[name] = (raw_offset, raw_size)
    return table, (cert_offset, cert_size)


def signature_last_byte(data, cert):
    # The WIN_CERTIFICATE header is 8 bytes; the PKCS#7 DER follows, and
    # without countersignatures it ends with the RSA signature value.
    start = cert[0] + 8
    if data[start] != 0x30 or data[start + 1] != 0x82:
        raise ValueError("certificate table does not hold a DER sequence")
    length = struct.unpack_from(">H", data, start + 2)[0]
    return start + 4 + length - 1


# Where one byte is changed, and how verification must respond:
# None passes; "digest" fails on the file's digest; "signature" fails on
# the signature itself while the digests still agree.
TAMPER_CASES = [
    ("untouched", None, None),
    ("DOS stub", lambda data, sections, cert: 0x4E, "digest"),
    ("code", lambda data, sections, cert: sections[".text"][0] + sections[".text"][1] // 2, "digest"),
    ("resources", lambda data, sections, cert: sections[".rsrc"][0] + sections[".rsrc"][1] // 2, "digest"),
    ("signature value", lambda data, sections, cert: signature_last_byte(data, cert), "signature"),
]


def tamper(args, failures):
    for path in args.file:
        with open(path, "rb") as f:
            original = f.read()
        sections, cert = pe_layout(original)
        if not failures.check(cert[1] != 0, "%s: no certificate table" % path):
            continue
        work = tempfile.mkdtemp(prefix="tamper.", dir=args.work)
        try:
            for label, where, expected in TAMPER_CASES:
                data = bytearray(original)
                if where is not None:
                    offset = where(original, sections, cert)
                    data[offset] ^= 0xFF
                copy = os.path.join(work, os.path.basename(path))
                with open(copy, "wb") as f:
                    f.write(data)
                report = run_verify(args, copy)
                found = problems(args, report)
                name = "%s, %s" % (os.path.basename(path), label)
                if expected is None:
                    passed = found.ok
                    why = "; ".join(found.messages)
                elif report["rc"] == 0 or report["verified"]:
                    passed, why = False, "the changed copy still verifies"
                elif expected == "digest":
                    passed = bool(report["calculated"]) and report["current"] != report["calculated"]
                    why = "digests %s / %s do not show the change" % (report["current"], report["calculated"])
                else:
                    passed = bool(report["calculated"]) and report["current"] == report["calculated"]
                    why = "expected agreeing digests, a failed signature: %s / %s" % (
                        report["current"], report["calculated"])
                if failures.check(passed, "%s: %s\n--- osslsigncode says:\n%s" % (name, why, report["output"])):
                    print("ok   %s: %s" % (name, "verifies" if expected is None else "fails on the " + expected))
        finally:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["verify", "tamper"])
    parser.add_argument("--osslsigncode", required=True)
    parser.add_argument("--ca")
    parser.add_argument("--name", required=True)
    parser.add_argument("--url")
    parser.add_argument("--work", required=True)
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--payload", action="append", default=[])
    parser.add_argument("--packer")
    parser.add_argument("--manifest")
    parser.add_argument("--packed")
    args = parser.parse_args()
    if args.payload and not (args.packer and args.manifest and args.packed):
        parser.error("--payload needs --packer, --manifest and --packed")
    if not args.file:
        parser.error("no --file given")
    os.makedirs(args.work, exist_ok=True)
    failures = Failures(echo=sys.stdout)
    (verify if args.mode == "verify" else tamper)(args, failures)
    return failures.status()


if __name__ == "__main__":
    sys.exit(main())
