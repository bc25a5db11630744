"""The product folders the installer bench compares on, each with its
manifest: the sample, real programs (Wine's own PE files) and a generated
one of a given size. Every folder holds `Obelin` and `Obelin/Tarnix.exe`,
as kelvo-build asks."""
import os
import random
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_PE_DIR = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"


class Product:
    def __init__(self, name, folder, manifest):
        self.name, self.folder, self.manifest = name, folder, manifest
        self.files = listing(folder)

    @property
    def size(self):
        return sum(self.files.values())


def listing(folder):
    """Relative path -> size of every file below folder."""
    out = {}
    for parent, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(parent, n)
            out[os.path.relpath(path, folder)] = os.path.getsize(path)
    return out


def write_manifest(builder, folder, path):
    r = subprocess.run([builder, "manifest", folder], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"kelvo-build manifest {folder} failed: {r.stderr.strip()}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(r.stdout)


def sample(win_build):
    return Product("sample", os.path.join(win_build, "product", "stage"),
                   os.path.join(ROOT, "product", "Obelin.manifest"))


def real(work, builder, tarnix):
    """Wine's 64-bit DLLs and EXEs: real code of every size, one folder."""
    folder = os.path.join(work, "real")
    obelin = os.path.join(folder, "Obelin")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(obelin)
    for n in sorted(os.listdir(WINE_PE_DIR)):
        if n.lower().endswith((".dll", ".exe")):
            shutil.copyfile(os.path.join(WINE_PE_DIR, n), os.path.join(obelin, n))
    shutil.copyfile(tarnix, os.path.join(obelin, "Tarnix.exe"))
    manifest = os.path.join(work, "real.manifest")
    write_manifest(builder, folder, manifest)
    return Product("real", folder, manifest)


def generated(work, builder, tarnix, megabytes):
    """About megabytes MB: 2,000 small text files in 40 folders and eight
    large files; half of the bytes text, half random. Kept between runs of
    the same size (a stamp says which)."""
    folder = os.path.join(work, f"generated-{megabytes}mb")
    manifest = folder + ".manifest"
    if not os.path.exists(manifest):
        shutil.rmtree(folder, ignore_errors=True)
        generate(folder, megabytes, tarnix)
        write_manifest(builder, folder, manifest + ".part")
        os.rename(manifest + ".part", manifest)
    return Product("generated", folder, manifest)


def generate(folder, megabytes, tarnix):
    rnd = random.Random(20261216)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9)))
             for _ in range(4000)]
    lines = [b" ".join(rnd.choices(words, k=12)) + b"\n" for _ in range(50000)]

    # Fresh lines every time: a repeated block would flatter the LZ coders,
    # whose window would find it again.
    def text(size):
        out = b"".join(rnd.choices(lines, k=size // 60 + 1))
        while len(out) < size:
            out += b"".join(rnd.choices(lines, k=1000))
        return out[:size]

    obelin = os.path.join(folder, "Obelin")
    os.makedirs(obelin)
    shutil.copyfile(tarnix, os.path.join(obelin, "Tarnix.exe"))
    total = megabytes * 1000 * 1000
    small = 0
    for i in range(2000):
        sub = os.path.join(obelin, f"part{i % 40:02d}")
        os.makedirs(sub, exist_ok=True)
        data = text(rnd.randint(1000, 40000))
        small += len(data)
        with open(os.path.join(sub, f"note{i:04d}.txt"), "wb") as f:
            f.write(data)
    # The large files make up the rest so that text and random halve it.
    large = max(total - small, 0)
    random_bytes = total // 2
    text_bytes = max(large - random_bytes, 0)
    big = os.path.join(obelin, "data")
    os.makedirs(big)
    for i in range(8):
        kind_text = i % 2 == 0
        size = (text_bytes if kind_text else random_bytes) // 4
        with open(os.path.join(big, f"blob{i}.{'txt' if kind_text else 'bin'}"), "wb") as f:
            left = size
            while left > 0:
                step = min(left, 1 << 20)
                f.write(text(step) if kind_text else rnd.randbytes(step))
                left -= step
