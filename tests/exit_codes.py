"""The exit codes of the installer and of the uninstaller, read from the
sources they are built from (src/app/ExitCodeValues.h; the uninstaller's enum
in product/uninstall/Uninstall.cpp), so a check never carries a copy of its
own."""
import os
import re

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
HEADER = os.path.join(ROOT, "src", "app", "ExitCodeValues.h")
UNINSTALLER = os.path.join(ROOT, "product", "uninstall", "Uninstall.cpp")


def read(header=HEADER):
    """{"Installed": 0, "Cancelled": 1, ...}: each kExit<Name> = <value> of the enum."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    codes = {name: int(value) for name, value in re.findall(r"\bkExit(\w+)\s*=\s*(\d+)", text)}
    if not codes or "Installed" not in codes:
        raise RuntimeError(f"no exit codes found in {header}")
    return codes


def read_uninstaller(source=UNINSTALLER):
    """{"Ok": 0, "Cancelled": 1, ...}: each k<Name> = <value> of its enum ExitCode."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"\benum\s+ExitCode\s*\{([^}]*)\}", text)
    codes = dict((name, int(value)) for name, value in
                 re.findall(r"\bk(\w+)\s*=\s*(\d+)", block.group(1))) if block else {}
    if "Ok" not in codes:
        raise RuntimeError(f"no exit codes found in {source}")
    return codes


CODES = read()
UNINSTALL_CODES = read_uninstaller()
