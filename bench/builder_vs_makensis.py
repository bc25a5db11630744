"""kelvo-build beside makensis (Debian's nsis: Target amd64-unicode,
SetCompressor zlib, the same files, an uninstaller and an uninstall entry),
side by side in one run: build time, peak memory (/usr/bin/time -v) and the
setup's size against the product's. Runs interleaved, medians quoted.

  /usr/bin/python3 bench/builder_vs_makensis.py [--runs 3] [--generated-mb 1000]
      [--win-build build/win64] [--builder build/native/tools/builder/kelvo-build] [--work DIR]

Products: the sample (WIN_BUILD/product/stage, with product/Obelin.manifest),
and, with --generated-mb, a generated one of about that size: many small
text files and a few large ones, half of the bytes compressible text, half
random."""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def generate(folder, megabytes, tarnix):
    """A product of about megabytes MB: 2000 small text files in 40
    folders, and large files, half text and half random bytes."""
    rnd = random.Random(20261216)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
             for _ in range(4000)]

    def text(size):
        out = bytearray()
        while len(out) < size:
            out += b" ".join(rnd.choice(words) for _ in range(12)) + b"\n"
        return bytes(out[:size])

    obelin = os.path.join(folder, "Obelin")
    os.makedirs(obelin)
    shutil.copy(tarnix, os.path.join(obelin, "Tarnix.exe"))
    total = megabytes * 1000 * 1000
    small = 0
    for i in range(2000):
        sub = os.path.join(obelin, f"part{i % 40:02d}")
        os.makedirs(sub, exist_ok=True)
        data = text(rnd.randint(1000, 40000))
        small += len(data)
        open(os.path.join(sub, f"note{i:04d}.txt"), "wb").write(data)
    large = max(total - small, 0)
    big = os.path.join(obelin, "data")
    os.makedirs(big)
    chunk = text(1 << 20)
    for i in range(8):
        size = large // 8
        with open(os.path.join(big, f"blob{i}.{'txt' if i % 2 == 0 else 'bin'}"), "wb") as f:
            for _ in range(size >> 20):
                f.write(chunk if i % 2 == 0 else os.urandom(1 << 20))


def nsis_script(product, out, path):
    """The same files as an NSIS installer with an uninstaller and an
    uninstall entry."""
    lines = ["Unicode true", "Target amd64-unicode", "SetCompressor zlib", "Name Kelvo",
             f'OutFile "{out}"', "InstallDir $PROGRAMFILES64\\Obelin", "RequestExecutionLevel admin",
             "Section"]
    for parent, dirs, files in os.walk(product):
        rel = os.path.relpath(parent, product)
        lines.append(f'SetOutPath "$INSTDIR\\{rel.replace("/", chr(92))}"' if rel != "." else 'SetOutPath "$INSTDIR"')
        for f in sorted(files):
            lines.append(f'File "{os.path.join(parent, f)}"')
    lines += ['WriteUninstaller "$INSTDIR\\Uninstall.exe"',
              'WriteRegStr HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvo" '
              '"UninstallString" "$INSTDIR\\Uninstall.exe"',
              "SectionEnd", "Section Uninstall", 'RMDir /r "$INSTDIR"',
              'DeleteRegKey HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvo"', "SectionEnd"]
    open(path, "w", encoding="utf-8").write("\n".join(lines) + "\n")


def timed(argv):
    """Wall seconds and peak resident kilobytes of one run."""
    r = subprocess.run(["/usr/bin/time", "-v"] + argv, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{argv[0]} failed: {r.stdout[-2000:]}{r.stderr[-2000:]}")
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", r.stderr)
    seconds = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3)))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    return seconds, rss


def product_bytes(folder):
    return sum(os.path.getsize(os.path.join(p, f)) for p, _, fs in os.walk(folder) for f in fs)


def compare(name, product, manifest, args, work):
    kelvo_out = os.path.join(work, f"{name}-kelvo.exe")
    nsis_out = os.path.join(work, f"{name}-nsis.exe")
    script = os.path.join(work, f"{name}.nsi")
    nsis_script(product, nsis_out, script)
    kelvo = [args.builder, "build", "--setup-stub", os.path.join(args.win_build, "src/app/kelvo_setup_stub.exe"),
             "--uninstall-stub", os.path.join(args.win_build, "product/uninstall_stub.exe"),
             "--product", product, "--manifest", manifest, "--version", "1.0.0",
             "--url", "https://www.kelvo.example", "--out", kelvo_out]
    nsis = ["makensis", "-V1", script]
    results = {"kelvo-build": [], "makensis": []}
    for _ in range(args.runs):
        for tool, argv in (("kelvo-build", kelvo), ("makensis", nsis)):
            results[tool].append(timed(argv))
    size = product_bytes(product)
    print(f"\n{name}: {size / 1e6:.1f} MB in {sum(len(f) for _, _, f in os.walk(product))} files, "
          f"{args.runs} runs interleaved, medians")
    medians = {}
    for tool, out in (("kelvo-build", kelvo_out), ("makensis", nsis_out)):
        t = statistics.median(s for s, _ in results[tool])
        m = statistics.median(k for _, k in results[tool]) / 1024
        medians[tool] = (t, m)
        print(f"  {tool:12s} {t:7.2f} s  peak {m:8.1f} MB  setup {os.path.getsize(out) / 1e6:8.1f} MB "
              f"({os.path.getsize(out) / size:.3f} of the product)")
    print(f"  kelvo-build / makensis: time {medians['kelvo-build'][0] / medians['makensis'][0]:.2f} x, "
          f"peak memory {medians['kelvo-build'][1] / medians['makensis'][1]:.2f} x")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--generated-mb", type=int, default=0)
    p.add_argument("--win-build", default=os.path.join(ROOT, "build", "win64"))
    p.add_argument("--builder", default=os.path.join(ROOT, "build", "native", "tools", "builder", "kelvo-build"))
    p.add_argument("--work")
    args = p.parse_args()
    if not shutil.which("makensis"):
        sys.exit("makensis is missing: apt-get install nsis")
    work = args.work or tempfile.mkdtemp(prefix="kelvo-vs-nsis-")
    os.makedirs(work, exist_ok=True)
    compare("sample", os.path.join(args.win_build, "product", "stage"),
            os.path.join(ROOT, "product", "Obelin.manifest"), args, work)
    if args.generated_mb:
        product = os.path.join(work, "generated")
        if not os.path.isdir(product):
            generate(product, args.generated_mb, os.path.join(args.win_build, "product", "Tarnix.exe"))
        manifest = os.path.join(work, "generated.manifest")
        r = subprocess.run([args.builder, "manifest", product], capture_output=True, text=True, check=True)
        open(manifest, "w", encoding="utf-8").write(r.stdout)
        compare("generated", product, manifest, args, work)


if __name__ == "__main__":
    main()
