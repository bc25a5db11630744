"""A product folder that is not the sample, for kelvo-build's tests and the
road that installs what it makes: a deeper folder, Chinese names, names with
blanks and '#', an empty file, resource ids given and assigned, no
uninstaller (the builder adds it), a manifest saved with a byte-order mark
and comments after its entries."""
import os

VERSION = "2.5.1"
URL = "https://www.kelvo.example"


def other_product(root, tarnix):
    """Writes the product into root/Obelin and its manifest beside root;
    returns the manifest's path."""
    files = {
        "Obelin/Tarnix.exe": open(tarnix, "rb").read(),
        "Obelin/说明.txt": "这是另一个产品。\n".encode("utf-8"),
        "Obelin/Docs/Guide/深层/章节一.txt": b"chapter one\n" * 300,
        "Obelin/Docs/empty.dat": b"",
        "Obelin/Plugins/blob.bin": bytes((i * 7919) % 251 for i in range(70000)),
        "Obelin/Docs/Release Notes.txt": b"what is new\n",
        "Obelin/Docs/C# Guide.pdf": b"%PDF-1.4 not really\n",
    }
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    manifest = os.path.normpath(os.path.join(root, "..", os.path.basename(root) + ".manifest"))
    with open(manifest, "w", encoding="utf-8-sig") as f:
        f.write("# another product\n"
                "folder \\Obelin\n"
                "folder \\Obelin\\Docs\n"
                "folder \\Obelin\\Docs\\Guide\n"
                "folder \\Obelin\\Docs\\Guide\\深层\n"
                "folder \\Obelin\\Plugins\n"
                "file \\Obelin\\Tarnix.exe EXE 301   # the main program\n"
                "file \\Obelin\\说明.txt TXT\n"
                "file \\Obelin\\Docs\\Guide\\深层\\章节一.txt TXT\n"
                "file \\Obelin\\Docs\\empty.dat DAT 5000\n"
                "file \\Obelin\\Plugins\\blob.bin BIN\n"
                "file \"\\Obelin\\Docs\\Release Notes.txt\" TXT\n"
                "file \"\\Obelin\\Docs\\C# Guide.pdf\" PDF\n")
    return manifest
