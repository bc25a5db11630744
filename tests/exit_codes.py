"""The installer's exit codes, read from the header the installer is built
from (src/app/ExitCodes.h), so a check never carries a copy of its own."""
import os
import re

HEADER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "src", "app", "ExitCodes.h"))


def read(header=HEADER):
    """{"Installed": 0, "Cancelled": 1, ...}: each kExit<Name> = <value> of the enum."""
    with open(header, encoding="utf-8") as f:
        text = f.read()
    codes = {name: int(value) for name, value in re.findall(r"\bkExit(\w+)\s*=\s*(\d+)", text)}
    if not codes or "Installed" not in codes:
        raise RuntimeError(f"no exit codes found in {header}")
    return codes


CODES = read()
