"""Our setup beside makensis installers, from the same product folders.

Builds, for each product: kelvo-build once per codec (--codecs), and NSIS
(Debian's makensis, bench/nsis/product.nsi: Target amd64-unicode, an
uninstaller, an uninstall entry and a Start-menu shortcut) with
`SetCompressor zlib` and with `SetCompressor /SOLID lzma`. Prints each
one's build time and peak memory (the builder process's, from wait4's
rusage) and the setup's size. Then installs each silently under Wine,
interleaved (A B C D A B C D ...), each run in a fresh copy of a template
prefix, and prints the median time and peak memory, with ratios to
makensis zlib. A run counts only when it exits 0 and every file is there
with its bytes.

  /usr/bin/python3 bench/setup_vs_makensis.py [--products sample,real,generated]
      [--runs 5] [--build-runs 3] [--codecs huffman,zstd] [--generated-mb 1000]
      [--work DIR] [--keep] [--win-build build/win64] [--builder PATH]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import bench_products

ROOT = bench_products.ROOT
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import wineenv  # noqa: E402  the tests' template prefix recipe
from screen import Display  # noqa: E402

NSI = os.path.join(ROOT, "bench", "nsis", "product.nsi")
NSIS_VARIANTS = (("makensis zlib", "zlib"), ("makensis lzma", "/SOLID lzma"))
BASELINE = "makensis zlib"
INSTALL_DIR = r"C:\Bench"  # both put the product in C:\Bench\Obelin
INSTALL_TIMEOUT = 3600


class Measured:
    def __init__(self, seconds, peak_kib, private_kib, code, output):
        self.seconds, self.peak_kib, self.private_kib = seconds, peak_kib, private_kib
        self.code, self.output = code, output


class PrivatePeak(threading.Thread):
    """Largest RssAnon seen in /proc/PID/status, polled: the memory the
    process itself holds, without the file pages it maps (a setup mapped
    as an image counts its payloads' pages in RSS as it reads them)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.kib, self.done = pid, 0, threading.Event()
        self.start()

    def run(self):
        path = f"/proc/{self.pid}/status"
        while not self.done.is_set():
            try:
                with open(path) as f:
                    for line in f:
                        if line.startswith("RssAnon:"):
                            self.kib = max(self.kib, int(line.split()[1]))
            except (OSError, ValueError):
                pass
            self.done.wait(0.01)


def measured(argv, env=None, timeout=None):
    """Wall time, peak RSS and exit code of one process. wait4's ru_maxrss
    is the child's own high-water mark (kept across exec, so the Wine
    loader's and the program's), with any children it waited for."""
    log = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    private = PrivatePeak(proc.pid)
    killer = threading.Timer(timeout, proc.kill) if timeout else None
    if killer:
        killer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    private.done.set()
    private.join()
    if killer:
        killer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    log.seek(0)
    return Measured(seconds, usage.ru_maxrss, private.kib, proc.returncode,
                    log.read().decode(errors="replace"))


# ---- building ----

class Variant:
    """One installer of a product: how it is built and where it goes."""

    def __init__(self, name, kind, argv, out):
        self.name, self.kind, self.argv, self.out = name, kind, argv, out
        self.builds, self.installs, self.failures = [], [], []


def builder_knows_codec(builder):
    r = subprocess.run([builder], capture_output=True, text=True)
    return "--codec" in r.stdout + r.stderr


def kelvo_variants(args, product, setups):
    knows = builder_knows_codec(args.builder)
    variants = []
    for codec in args.codecs:
        out = os.path.join(setups, f"{product.name}-kelvo-{codec}.exe")
        argv = [args.builder, "build",
                "--setup-stub", args.setup_stub, "--uninstall-stub", args.uninstall_stub,
                "--product", product.folder, "--manifest", product.manifest, "--version", "1.0.0",
                "--url", "https://www.kelvo.example", "--out", out]
        if knows:
            argv += ["--codec", codec]
        elif codec != "huffman":
            print(f"  kelvo {codec}: SKIPPED, {args.builder_source} has no --codec option (its usage does not list it)")
            continue
        # Without the option the builder's one codec is huffman: the same build.
        variants.append(Variant(f"kelvo {codec}", "kelvo", argv, out))
    return variants


def nsis_file_list(product, path):
    """SetOutPath and File lines for every file, below $INSTDIR."""
    lines = []
    for parent, dirs, files in os.walk(product.folder):
        dirs.sort()
        if not files:
            continue
        rel = os.path.relpath(parent, product.folder)
        lines.append('SetOutPath "$INSTDIR\\' + rel.replace("/", "\\") + '"' if rel != "."
                     else 'SetOutPath "$INSTDIR"')
        lines += [f'File "{os.path.join(parent, f)}"' for f in sorted(files)]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def nsis_variants(args, product, setups):
    file_list = os.path.join(setups, f"{product.name}-files.nsh")
    nsis_file_list(product, file_list)
    variants = []
    for name, compressor in NSIS_VARIANTS:
        if name.split()[-1] not in args.nsis:
            continue
        out = os.path.join(setups, f"{product.name}-{name.replace(' ', '-')}.exe")
        argv = ["makensis", "-V2", f"-DCOMPRESSOR={compressor}", f"-DFILE_LIST={file_list}",
                f"-DOUT_FILE={out}", NSI]
        variants.append(Variant(name, "nsis", argv, out))
    return variants


def build_all(args, product, variants):
    """Every variant built build_runs times, interleaved. A variant whose
    builder refuses it is dropped, with the builder's words."""
    for _ in range(args.build_runs):
        for v in list(variants):
            m = measured(v.argv)
            if m.code != 0:
                # kelvo-build's own messages, not the usage that follows them.
                said = [ln for ln in m.output.splitlines() if ln.startswith("kelvo-build:")]
                said = "\n".join(said) if said else m.output.strip()[-1500:]
                print(f"  {v.name}: build FAILED (exit {m.code}), skipped; the builder said:\n    "
                      + said.replace("\n", "\n    "))
                variants.remove(v)
                continue
            v.builds.append(m)
    for v in [v for v in variants if v.kind == "kelvo"]:
        r = subprocess.run([args.builder, "verify", v.out, product.folder, product.manifest,
                            "--version", "1.0.0", "--url", "https://www.kelvo.example"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(f"  {v.name}: kelvo-build verify FAILED (exit {r.returncode}); skipped:\n    "
                  + (r.stdout + r.stderr).strip()[-1500:])
            variants.remove(v)


# ---- installing ----

class Wine:
    """A template prefix and one virtual display for every install."""

    def __init__(self, work, probe):
        self.template = os.path.join(work, "template")
        self.log = os.path.join(work, "wine.log")
        self.probe = probe
        wineenv.make_template(self.template, self.log)
        self.display = Display(self.log)

    def close(self):
        self.display.close()

    def env(self, prefix):
        env = dict(os.environ)
        env.update(self.display.env, WINEPREFIX=prefix, WINEDEBUG="-all", LC_ALL="zh_CN.UTF-8",
                   WINEARCH="win64", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        return env

    def fresh(self, prefix):
        """A copy of the template, its wineserver up and Wine's own services
        started, so the timed part is the installer alone, as on a running
        Windows."""
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", self.template, prefix], check=True)
        os.remove(os.path.join(prefix, wineenv.STAMP))
        self._run(prefix, wineenv.WINESERVER, "-p")
        self._run(prefix, wineenv.WINE, "cmd", "/c", "exit")
        # Windows' desktop is always up; Wine's starts with the first program
        # that makes a window, a second or more: the probe makes one.
        self._run(prefix, wineenv.WINE, self.probe)

    def stop(self, prefix):
        self._run(prefix, wineenv.WINESERVER, "-k")
        self._run(prefix, wineenv.WINESERVER, "-w")

    def _run(self, prefix, *argv):
        # To a file, never a pipe: the server and Wine's services outlive
        # the call and would hold a pipe open.
        with open(self.log, "ab") as log:
            subprocess.run(argv, env=self.env(prefix), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                           timeout=300)


def install_argv(v):
    # Ours: /D= names the directory the product's Obelin goes into; NSIS's
    # /D= is $INSTDIR, and its file list starts with Obelin.
    return [wineenv.WINE, v.out, "/S", "/D=" + INSTALL_DIR]


def check_installed(prefix, product):
    """None when the product is there whole, else what is wrong."""
    target = os.path.join(prefix, "drive_c", INSTALL_DIR[3:])
    if not os.path.isdir(target):
        return f"{target} missing"
    expected = dict(product.files)
    expected.setdefault(os.path.join("Obelin", "Uninstall.exe"), None)
    found = bench_products.listing(target)
    missing = sorted(set(expected) - set(found))
    extra = sorted(set(found) - set(expected))
    if missing or extra:
        return f"{len(found)} files, {len(expected)} expected; missing {missing[:3]}, extra {extra[:3]}"
    for rel, size in product.files.items():
        if found[rel] != size:
            return f"{rel}: {found[rel]} bytes, {size} expected"
        if not same_bytes(os.path.join(product.folder, rel), os.path.join(target, rel)):
            return f"{rel}: other bytes"
    return None


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def install_all(args, wine, product, variants, work):
    prefix = os.path.join(work, "prefix")
    for run in range(args.runs):
        for v in variants:
            wine.fresh(prefix)
            try:
                m = measured(install_argv(v), env=wine.env(prefix), timeout=INSTALL_TIMEOUT)
            finally:
                wine.stop(prefix)
            wrong = f"exit code {m.code}" if m.code != 0 else check_installed(prefix, product)
            if wrong:
                v.failures.append(wrong)
                print(f"  run {run + 1} {v.name}: install FAILED, not counted: {wrong}")
            else:
                v.installs.append(m)
            shutil.rmtree(prefix, ignore_errors=True)
        print(f"  install round {run + 1}/{args.runs} done", flush=True)


# ---- report ----

def ratio(value, base):
    return f"{value / base:6.2f} x" if base else "      -"


def report(args, product, variants):
    size = product.size
    print(f"\n{product.name}: {size / 1e6:.1f} MB in {len(product.files)} files ({product.folder})")
    base = next((v for v in variants if v.name == BASELINE), None)

    def med(items, key):
        return statistics.median(key(m) for m in items) if items else 0.0

    print(f"  build, median of {args.build_runs} (interleaved); peak = the builder's peak RSS")
    print(f"    {'':14s} {'time':>9s} {'/zlib':>8s} {'peak':>9s} {'/zlib':>8s} {'setup':>9s} {'/product':>9s}")
    bt = med(base.builds, lambda m: m.seconds) if base else 0
    bm = med(base.builds, lambda m: m.peak_kib) if base else 0
    for v in variants:
        t, mem = med(v.builds, lambda m: m.seconds), med(v.builds, lambda m: m.peak_kib)
        setup = os.path.getsize(v.out)
        print(f"    {v.name:14s} {t:7.2f} s {ratio(t, bt)} {mem / 1024:6.1f} MB {ratio(mem, bm)} "
              f"{setup / 1e6:6.1f} MB {setup / size:9.3f}")
    if not args.runs:
        return
    print(f"  silent install under Wine, median of {args.runs} (interleaved, a fresh prefix each); peak = "
          "the setup process's peak RSS, private = its peak RssAnon (polled)")
    print(f"    {'':14s} {'time':>9s} {'/zlib':>8s} {'peak':>9s} {'/zlib':>8s} {'private':>9s} {'/zlib':>8s}"
          "  counted")
    it = med(base.installs, lambda m: m.seconds) if base else 0
    im = med(base.installs, lambda m: m.peak_kib) if base else 0
    ip = med(base.installs, lambda m: m.private_kib) if base else 0
    for v in variants:
        if not v.installs:
            print(f"    {v.name:14s} no run counted: {v.failures[0] if v.failures else '-'}")
            continue
        t, mem = med(v.installs, lambda m: m.seconds), med(v.installs, lambda m: m.peak_kib)
        private = med(v.installs, lambda m: m.private_kib)
        spread = f"  ({min(m.seconds for m in v.installs):.2f}-{max(m.seconds for m in v.installs):.2f} s)"
        print(f"    {v.name:14s} {t:7.2f} s {ratio(t, it)} {mem / 1024:6.1f} MB {ratio(mem, im)} "
              f"{private / 1024:6.1f} MB {ratio(private, ip)}  {len(v.installs)}/{args.runs}{spread}")
    sys.stdout.flush()


# ---- the run ----

def snapshot(args, work):
    """Copies of the builder and the stubs: the build trees are shared, and
    a rebuild halfway through a run would change what is measured. A file
    being rewritten is waited for."""
    tools = os.path.join(work, "tools")
    os.makedirs(tools, exist_ok=True)
    stubs = {"setup_stub": os.path.join(args.win_build, "src", "app", "kelvo_setup_stub.exe"),
             "uninstall_stub": os.path.join(args.win_build, "product", "uninstall_stub.exe")}
    for key, source in stubs.items():
        copy = os.path.join(tools, os.path.basename(source))
        for _ in range(60):
            shutil.copyfile(source, copy)
            with open(copy, "rb") as f:
                if f.read(2) == b"MZ":
                    break
            time.sleep(2)
        else:
            sys.exit(f"{source} is not a PE image (being rebuilt?)")
        setattr(args, key, copy)
    probe = os.path.join(args.win_build, "tests", "e2e", "window_probe.exe")
    args.probe = os.path.join(tools, "window_probe.exe")
    shutil.copyfile(probe, args.probe)
    builder = os.path.join(tools, "kelvo-build")
    shutil.copy2(args.builder, builder)
    args.builder_source, args.builder = args.builder, builder


def prepare(args, name, work):
    tarnix = os.path.join(args.win_build, "product", "Tarnix.exe")
    if name == "sample":
        return bench_products.sample(args.win_build)
    if name == "real":
        return bench_products.real(work, args.builder, tarnix)
    return bench_products.generated(work, args.builder, tarnix, args.generated_mb)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--products", default="sample,real,generated",
                   help="comma-separated: sample, real, generated")
    p.add_argument("--runs", type=int, default=5, help="silent installs of each setup (0: builds only)")
    p.add_argument("--build-runs", type=int, default=3, help="builds of each setup")
    p.add_argument("--codecs", default="huffman,zstd", help="kelvo-build --codec values")
    p.add_argument("--nsis", default="zlib,lzma",
                   help="makensis compressors (zlib always: the ratios are to it; lzma builds at under 1 MB/s)")
    p.add_argument("--generated-mb", type=int, default=1000)
    p.add_argument("--win-build", default=os.path.join(ROOT, "build", "win64"))
    p.add_argument("--builder", default=os.path.join(ROOT, "build", "native", "tools", "builder", "kelvo-build"))
    p.add_argument("--work", help="work folder (default: a new one in the temporary folder)")
    p.add_argument("--keep", action="store_true", help="keep the work folder (template prefix, products)")
    args = p.parse_args()
    args.products = [x for x in args.products.split(",") if x]
    args.codecs = [x for x in args.codecs.split(",") if x]
    args.nsis = sorted(set(x for x in args.nsis.split(",") if x) | {"zlib"})
    unknown = set(args.products) - {"sample", "real", "generated"}
    if unknown:
        p.error(f"unknown products: {', '.join(sorted(unknown))}")
    if args.build_runs < 1:
        p.error("--build-runs must be at least 1")
    if 0 < args.runs < 5:
        print(f"note: {args.runs} install runs; take figures from 5 or more")
    if not shutil.which("makensis"):
        sys.exit("makensis is missing: apt-get install nsis")
    for need in (args.builder, os.path.join(args.win_build, "src", "app", "kelvo_setup_stub.exe")):
        if not os.path.exists(need):
            sys.exit(f"missing {need}: build the native and win64 presets first")

    made_work = not args.work
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="kelvo-vs-nsis-"))
    os.makedirs(work, exist_ok=True)
    print(f"work folder {work}")
    snapshot(args, work)
    wine = None
    try:
        if args.runs:
            wine = Wine(work, args.probe)
        for name in args.products:
            product = prepare(args, name, work)
            print(f"\n== {name}: {product.size / 1e6:.1f} MB in {len(product.files)} files", flush=True)
            setups = os.path.join(work, "setups")
            os.makedirs(setups, exist_ok=True)
            variants = kelvo_variants(args, product, setups) + nsis_variants(args, product, setups)
            build_all(args, product, variants)
            if args.runs:
                install_all(args, wine, product, variants, work)
            report(args, product, variants)
            shutil.rmtree(setups, ignore_errors=True)
            if name == "real" and not args.keep:
                shutil.rmtree(product.folder, ignore_errors=True)
    finally:
        if wine:
            wine.close()
        if not args.keep:
            if made_work:
                shutil.rmtree(work, ignore_errors=True)
            else:
                for n in os.listdir(work):
                    if n.startswith(("prefix", "setups", "real", "generated", "tools")):
                        path = os.path.join(work, n)
                        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)


if __name__ == "__main__":
    main()
