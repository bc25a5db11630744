"""What every road shares: the exit codes, captions, places and registry keys
of the installer and the uninstaller, the silent install and the quiet
uninstall, and what an install leaves on the machine, read back from the
prefix."""
import filecmp
import os
import shutil
import sys

from screen import wait_for
from shellfiles import read_link
from wineenv import wait_gone, z_drive

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import exit_codes  # noqa: E402
from assertions import Failures  # noqa: E402

EXIT = exit_codes.CODES  # the installer's, by name: EXIT["Cancelled"]
UNINSTALL_EXIT = exit_codes.UNINSTALL_CODES  # the uninstaller's: UNINSTALL_EXIT["InstallerRunning"]

# Message box captions (src/app/SetupTexts.h, src/install/InstallTexts.h,
# the uninstaller's own).
SETUP_CAPTION = "kelvo_setup"
PRODUCT_CAPTION = "Kelvo"
QUESTION_CAPTION = "提示"
EXTRACT_CAPTION = "解压缩提示"
ERROR_CAPTION = "安装错误"
UNINSTALL_CAPTION = "卸载Kelvo"
OVERWRITE_QUESTION = "Kelvo已经安装在您的电脑上，是否覆盖旧的版本？"

# The wizard's default folders, with D: mapped and without.
D_DEFAULT = "D:\\Obelin"
C_DEFAULT = "C:\\Program Files"
# Where the first install of the reinstall roads went: folders it had to make.
EARLIER_DIR = "C:\\Kelvo Old\\nested"
START_TIMEOUT = 60  # the first program in a fresh prefix starts Wine's services too
INSTALL_TIMEOUT = 120

UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Mertak2"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "Tarnix.exe"
JOURNAL_KEY = r"HKLM\Software\KelvoSetup"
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
    """The manifest's folders and files, each by its Windows path."""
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


def product_tree(session, install_dir, stage, manifest):
    """The product folder holds exactly the product's files, byte for byte."""
    root = session.unix_path(product_dir(install_dir))
    folders, files = read_manifest(manifest)
    want = {relative(f) for f in folders + files} - {""}
    expect = Failures(f"product tree in {product_dir(install_dir)} ({root})")
    if not os.path.isdir(root):
        expect.add("the product folder does not exist")
        expect.raise_if_any()
    found = set()
    for top, dirs, names in os.walk(root):
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(top, name), root))
    expect.check(not (want - found), f"missing: {sorted(want - found)}")
    expect.check(not (found - want), f"not the product's: {sorted(found - want)}")
    for f in files:
        rel = relative(f)
        got = os.path.join(root, rel)
        if os.path.isfile(got):
            expect.check(filecmp.cmp(got, os.path.join(stage, rel), shallow=False),
                        f"{rel} differs from the product's file")
    expect.raise_if_any()


def registration(session, install_dir, auto_start):
    product = product_dir(install_dir)
    expect = Failures("registration")
    values = session.reg_values(UNINSTALL_KEY)
    expect.check(values is not None, f"no uninstall entry {UNINSTALL_KEY}")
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
    expect.raise_if_any()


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
    expect = Failures("shortcuts and web links")
    for name, path in entries.items():
        if not os.path.isfile(path):
            expect.add(f"{name}: no file {path}")
            continue
        got = read_link(path)
        if name.endswith(".url"):
            expect.equal(got, targets[name], f"{name} address")
            continue
        # File names ignore case on Windows.
        target = targets[name]
        expect.check((got["target"] or "").lower() == target.lower(),
                    f"{name}: expected target {target!r}, got {got['target']!r}")
        folder = target.rsplit("\\", 1)[0]
        expect.check((got["workdir"] or "").lower() == folder.lower(),
                    f"{name}: expected working folder {folder!r}, got {got['workdir']!r}")
        expect.equal(got["hotkey"], HOT_KEY, f"{name} hot key")
    start_menu = os.path.join(session.prefix, *START_MENU)
    extra = set(os.listdir(start_menu)) - {os.path.basename(p) for p in entries.values()} \
        if os.path.isdir(start_menu) else set()
    expect.check(not extra, f"unexpected files in the Start-menu folder: {sorted(extra)}")
    expect.raise_if_any()


def nothing_registered(session):
    expect = Failures("registry after removal")
    expect.equal(session.reg_values(UNINSTALL_KEY), None, "uninstall entry")
    expect.equal((session.reg_values(RUN_KEY) or {}).get(RUN_VALUE), None, "auto-start value")
    expect.raise_if_any()


def machine_state(session):
    """Files (names, sizes and contents) and the installer's registry keys."""
    return {
        "files": session.snapshot(skip=volatile(session)),
        "uninstall entry": session.reg_values(UNINSTALL_KEY),
        "auto-start": (session.reg_values(RUN_KEY) or {}).get(RUN_VALUE),
    }


def unchanged(before, after, what):
    expect = Failures(f"{what} changed the machine")
    added = sorted(set(after["files"]) - set(before["files"]))
    removed = sorted(set(before["files"]) - set(after["files"]))
    changed = sorted(k for k in set(before["files"]) & set(after["files"])
                     if before["files"][k] != after["files"][k])
    expect.check(not added, f"files added: {added[:20]}")
    expect.check(not removed, f"files removed: {removed[:20]}")
    expect.check(not changed, f"files changed: {changed[:20]}")
    for key in ("uninstall entry", "auto-start"):
        expect.equal(after[key], before[key], key)
    expect.raise_if_any()


def last_payload(manifest):
    """The manifest's last file: its Windows path, resource type and id."""
    files = [line.split() for line in open(manifest, encoding="utf-8") if line.startswith("file ")]
    return files[-1][1], files[-1][2], int(files[-1][3])


def packed(road, name):
    """A folder of the pieces a setup embeds, beside the staged product:
    "packed" (the build's setup), "packed-zstd" (kelvo-build --keep's)."""
    return os.path.join(os.path.dirname(os.path.dirname(road.args.stage)), name)


def flipped_copy(exe, stream, copy):
    """A copy of exe with one byte changed in the middle of stream, an
    embedded resource found by its bytes (exactly once)."""
    with open(exe, "rb") as f:
        image = bytearray(f.read())
    at = image.find(stream)
    assert at >= 0 and image.find(stream, at + 1) < 0, \
        f"the stream of {len(stream)} bytes is not in {os.path.basename(exe)} exactly once"
    image[at + len(stream) // 2] ^= 0x01
    with open(copy, "wb") as f:
        f.write(image)
    return copy


# --- runs every road makes -------------------------------------------------

def win_log(road, name):
    """A fresh /LOG= file in the road's work folder: its path and the argument."""
    path = os.path.join(road.args.work, f"{road.session.name}.{name}.log")
    if os.path.exists(path):
        os.remove(path)
    return path, "/LOG=" + z_drive(path)


def read_log(path):
    return open(path, encoding="utf-8").read() if os.path.exists(path) else ""


def silent(road, what, *args, exe=None, timeout=INSTALL_TIMEOUT):
    """The setup (exe, else the build's) run with /S and args: its exit code."""
    road.ready_desktop()
    return road.session.start(what, exe or road.args.exe, "/S", *args).wait_exit(timeout)


def tarnix_running(session):
    return [p for p in session.processes() if p[1] == "Tarnix.exe"]


def removed(session, install_dir, before, what, all_users=False):
    """After an uninstall: the product folder and every shell file gone (the
    hand-over copy removes them after the uninstaller ended), nothing
    registered, the machine as it was before the install."""
    wait_gone("the product folder", session.unix_path(product_dir(install_dir)), 60)
    for name, path in shell_entries(session, all_users).items():
        wait_gone(name, path, 30)
    nothing_registered(session)
    unchanged(before, machine_state(session), what)


class Holder:
    """A helper program built beside window_probe.exe (name_squatter.exe,
    file_holder.exe) that holds something until let go: started with args
    and its signal folder, it makes "held" there once it holds, and ends
    with 0 once "release" appears."""

    def __init__(self, road, tool, what, *args):
        self.road, self.what, self.args = road, what, args
        self.tool = os.path.join(os.path.dirname(road.args.probe), tool)
        self.folder = os.path.join(road.args.work, f"{road.session.name}.{os.path.splitext(tool)[0]}")

    def __enter__(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.road.ready_desktop()
        self.program = self.road.session.start(self.what, self.tool, *self.args, z_drive(self.folder))
        held = os.path.join(self.folder, "held")
        wait_for(f"{self.what} to hold", lambda: os.path.exists(held) or not self.program.running(), 60)
        assert os.path.exists(held), f"{self.what} could not hold (exit code {self.program.popen.returncode})"
        return self

    def release(self):
        open(os.path.join(self.folder, "release"), "w").close()
        code = self.program.wait_exit(30)
        assert code == 0, f"{self.what} ended with {code}"

    def __exit__(self, *exc):
        if self.program.running():
            self.release()
        return False


def quiet_uninstall(road, install_dir, before):
    """Runs the entry's own QuietUninstallString; the machine is as before."""
    command = road.session.reg_values(UNINSTALL_KEY)["QuietUninstallString"]
    assert command.startswith('"') and command.endswith('" /S'), f"the quiet command is {command!r}"
    code = road.session.start(command, command[1:-4], "/S").wait_exit(60)
    assert code == UNINSTALL_EXIT["Ok"], f"{command} exited with {code}"
    removed(road.session, install_dir, before, f"install into {install_dir} and uninstall")
