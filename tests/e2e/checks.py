"""What an install leaves on the machine, read back from the prefix."""
import filecmp
import os

from shellfiles import read_link

UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Mertak2"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "Tarnix.exe"
HOT_KEY = 0x0352  # Ctrl+Shift+R
START_MENU = ("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Kelvo")
WEB_LINKS = {
    "访问Kelvo官网.url": "",
    "帮助中心.url": "/helpCenter/com_introduce.html",
    "意见反馈.url": "/obj/leaveMsg_list.asp",
    "Norvane开放平台.url": "/obj/flatform_login.asp",
}
# Wine and the uninstaller's hand-over copy write here on their own.
VOLATILE = ("drive_c/windows", "drive_c/users/Public/Temp")


def volatile(session):
    user = os.path.relpath(session.user_dir(), session.prefix)
    return VOLATILE + (f"{user}/Temp", f"{user}/AppData/Local/Temp",
                       f"{user}/AppData/Local/Microsoft", f"{user}/AppData/Roaming/wine")


def product_dir(install_dir):
    """The product folder the installer makes inside an install directory."""
    return install_dir.rstrip("\\") + "\\Obelin"


def read_manifest(path):
    folders, files = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            (folders if parts[0] == "folder" else files).append(parts[1])
    return folders, files


def relative(windows_path):
    """\\Obelin\\Bin\\x.dll -> Bin/x.dll (below the product folder)."""
    parts = [p for p in windows_path.split("\\") if p]
    return os.path.join(*parts[1:]) if len(parts) > 1 else ""


class Expect:
    """Collects every mismatch of a check so one run shows them all."""

    def __init__(self, what):
        self.what = what
        self.problems = []

    def that(self, ok, message):
        if not ok:
            self.problems.append(message)

    def equal(self, actual, expected, name):
        self.that(actual == expected, f"{name}: expected {expected!r}, got {actual!r}")

    def done(self):
        if self.problems:
            raise AssertionError(f"{self.what}:\n  " + "\n  ".join(self.problems))


def product_tree(session, install_dir, stage, manifest):
    """The product folder holds exactly the product's files, byte for byte."""
    root = session.unix_path(product_dir(install_dir))
    folders, files = read_manifest(manifest)
    want = {relative(f) for f in folders + files} - {""}
    expect = Expect(f"product tree in {product_dir(install_dir)} ({root})")
    if not os.path.isdir(root):
        expect.that(False, "the product folder does not exist")
        expect.done()
    found = set()
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    expect.that(not (want - found), f"missing: {sorted(want - found)}")
    expect.that(not (found - want), f"not the product's: {sorted(found - want)}")
    for f in files:
        rel = relative(f)
        got = os.path.join(root, rel)
        if os.path.isfile(got):
            expect.that(filecmp.cmp(got, os.path.join(stage, rel), shallow=False),
                        f"{rel} differs from the product's file")
    expect.done()


def registration(session, install_dir, auto_start):
    product = product_dir(install_dir)
    expect = Expect("registration")
    values = session.reg_values(UNINSTALL_KEY)
    expect.that(values is not None, f"no uninstall entry {UNINSTALL_KEY}")
    if values is not None:
        expect.equal(values.get("DisplayIcon"), product + "\\Tarnix.exe", "DisplayIcon")
        expect.equal(values.get("DisplayName"), "Kelvo", "DisplayName")
        # Commands Windows runs: quoted, or "C:\Kelvo Old\..." would start C:\Kelvo.exe.
        expect.equal(values.get("UninstallString"), f'"{product}\\uninstall.exe"',
                     "UninstallString")
        expect.equal(values.get("QuietUninstallString"), f'"{product}\\uninstall.exe" /S',
                     "QuietUninstallString")
    run = (session.reg_values(RUN_KEY) or {}).get(RUN_VALUE)
    expect.equal(run, f'"{product}\\Tarnix.exe"' if auto_start else None,
                 f"auto-start value {RUN_KEY}\\{RUN_VALUE}")
    expect.done()


def shell_entries(session, all_users=False):
    """Every shell file an install makes, by name, as Linux paths. all_users:
    as the local system account makes them (the desktop shortcut on the
    all-users desktop, none in Quick Launch)."""
    user = session.user_dir()
    start_menu = os.path.join(session.prefix, *START_MENU)
    entries = {
        "start menu 启动Kelvo.lnk": os.path.join(start_menu, "启动Kelvo.lnk"),
        "start menu 卸载Kelvo.lnk": os.path.join(start_menu, "卸载Kelvo.lnk"),
    }
    if all_users:
        entries["desktop Kelvo.lnk"] = os.path.join(session.prefix, "drive_c", "users", "Public",
                                                    "Desktop", "Kelvo.lnk")
    else:
        entries["desktop Kelvo.lnk"] = os.path.join(user, "Desktop", "Kelvo.lnk")
        entries["quick launch Kelvo.lnk"] = os.path.join(user, "AppData", "Roaming", "Microsoft",
                                                         "Internet Explorer", "Quick Launch",
                                                         "Kelvo.lnk")
    for name in WEB_LINKS:
        entries["start menu " + name] = os.path.join(start_menu, name)
    return entries


def shortcuts(session, install_dir, url_base, all_users=False):
    product = product_dir(install_dir)
    entries = shell_entries(session, all_users)
    targets = {name: product + "\\Tarnix.exe" for name in entries}
    targets["start menu 卸载Kelvo.lnk"] = product + "\\Uninstall.exe"
    for name, tail in WEB_LINKS.items():
        targets["start menu " + name] = url_base + tail
    expect = Expect("shortcuts and web links")
    for name, path in entries.items():
        if not os.path.isfile(path):
            expect.that(False, f"{name}: no file {path}")
            continue
        got = read_link(path)
        if name.endswith(".url"):
            expect.equal(got, targets[name], f"{name} address")
            continue
        # File names ignore case on Windows.
        target = targets[name]
        expect.that((got["target"] or "").lower() == target.lower(),
                    f"{name}: expected target {target!r}, got {got['target']!r}")
        folder = target.rsplit("\\", 1)[0]
        expect.that((got["workdir"] or "").lower() == folder.lower(),
                    f"{name}: expected working folder {folder!r}, got {got['workdir']!r}")
        expect.equal(got["hotkey"], HOT_KEY, f"{name} hot key")
    start_menu = os.path.join(session.prefix, *START_MENU)
    extra = set(os.listdir(start_menu)) - {os.path.basename(p) for p in entries.values()} \
        if os.path.isdir(start_menu) else set()
    expect.that(not extra, f"unexpected files in the Start-menu folder: {sorted(extra)}")
    expect.done()


def nothing_registered(session):
    expect = Expect("registry after removal")
    expect.equal(session.reg_values(UNINSTALL_KEY), None, "uninstall entry")
    expect.equal((session.reg_values(RUN_KEY) or {}).get(RUN_VALUE), None, "auto-start value")
    expect.done()


def machine_state(session):
    """Files (names, sizes and contents) and the installer's registry keys."""
    return {
        "files": session.snapshot(skip=volatile(session)),
        "uninstall entry": session.reg_values(UNINSTALL_KEY),
        "auto-start": (session.reg_values(RUN_KEY) or {}).get(RUN_VALUE),
    }


def unchanged(before, after, what):
    expect = Expect(f"{what} changed the machine")
    added = sorted(set(after["files"]) - set(before["files"]))
    removed = sorted(set(before["files"]) - set(after["files"]))
    changed = sorted(k for k in set(before["files"]) & set(after["files"])
                     if before["files"][k] != after["files"][k])
    expect.that(not added, f"files added: {added[:20]}")
    expect.that(not removed, f"files removed: {removed[:20]}")
    expect.that(not changed, f"files changed: {changed[:20]}")
    for key in ("uninstall entry", "auto-start"):
        expect.equal(after[key], before[key], key)
    expect.done()
