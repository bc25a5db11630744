"""The uninstaller run by another account than the one that installed, and
with its own file held open by another program. Wine runs everything as one
user: the other account is that user with its shell folders pointed into
another profile, as the registry holds them for another account."""
import os
import shutil

import checks
from checks import D_DEFAULT, EXIT, UNINSTALL_EXIT, read_log, silent, win_log
from screen import wait_for
from wineenv import QUICK_LAUNCH, wait_gone

EXPLORER = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer"
# Where the shell finds an account's folders: its own value, then the
# cache of it; both are pointed elsewhere.
SHELL_FOLDER_KEYS = ((EXPLORER + r"\User Shell Folders", "REG_EXPAND_SZ"),
                     (EXPLORER + r"\Shell Folders", "REG_SZ"))
OTHER_PROFILE = "C:\\Profiles\\Other"
OTHER_FOLDERS = {"Desktop": OTHER_PROFILE + "\\Desktop", "AppData": OTHER_PROFILE + "\\AppData\\Roaming"}
RECORD = "KelvoUserShortcuts"
HELD_DIR = "C:\\Accounts\\Held"


def registry_text(data):
    """A value as reg_values gives it: text, or hex(2): for REG_EXPAND_SZ."""
    if data is not None and data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[7:].split(",") if b)
        return raw.decode("utf-16-le").rstrip("\0")
    return data


class OtherAccount:
    """The road's user with its desktop and application data folders in
    another profile until the block ends; the shell folders are put back."""

    def __init__(self, road):
        self.session = road.session

    def __enter__(self):
        self.saved = []
        for key, kind in SHELL_FOLDER_KEYS:
            values = self.session.reg_values(key) or {}
            for name, folder in OTHER_FOLDERS.items():
                self.saved.append((key, kind, name, registry_text(values.get(name))))
                self._set(key, kind, name, folder)
        return self

    def _set(self, key, kind, name, value):
        done = self.session.wine("reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
        if done.returncode != 0:
            raise RuntimeError(f"reg add {key} {name} failed: {done.stderr!r}")

    def __exit__(self, *exc):
        for key, kind, name, value in self.saved:
            if value is None:
                self.session.wine("reg", "delete", key, "/v", name, "/f")
            else:
                self._set(key, kind, name, value)
        return False


def no_uninstaller_runs(session):
    """Waits for the starter's hand-over copy too: it holds the lock until it ends."""
    wait_for("every Uninstall.exe to end",
             lambda: not [p for p in session.processes() if p[1].lower() == "uninstall.exe"], 60)


def recorded_shortcuts(road):
    """The entry's record of the profile's shortcuts, as Linux paths."""
    entry = road.session.reg_values(checks.UNINSTALL_KEY) or {}
    record = entry.get(RECORD)
    assert record, f"the entry records no shortcuts of the profile: {entry}"
    return record, {os.path.realpath(road.session.unix_path(p)) for p in record.split("|")}


def other_account(road):
    """The installing user's desktop and Quick Launch shortcuts are recorded
    in the entry by their paths; an uninstaller run as if by another account
    (its desktop and application data elsewhere) removes exactly those, and
    leaves that account's own shortcut to the program."""
    session = road.session
    for folder in (OTHER_FOLDERS["Desktop"], OTHER_FOLDERS["AppData"] + "\\" + "\\".join(QUICK_LAUNCH[2:])):
        os.makedirs(session.unix_path(folder), exist_ok=True)
    before = checks.machine_state(session)
    log, log_arg = win_log(road, "install")
    code = silent(road, "/S", log_arg)
    assert code == EXIT["Installed"], f"/S exited with {code}\n{read_log(log)}"
    road.verify_install(D_DEFAULT, auto_start=True)
    entries = checks.shell_entries(session)
    mine = {name: entries[name] for name in ("desktop Kelvo.lnk", "quick launch Kelvo.lnk")}
    record, recorded = recorded_shortcuts(road)
    assert recorded == {os.path.realpath(p) for p in mine.values()}, \
        f"the entry records {record!r}, not the installing user's {sorted(mine.values())}"

    theirs = session.unix_path(OTHER_FOLDERS["Desktop"] + "\\Kelvo.lnk")
    shutil.copyfile(mine["desktop Kelvo.lnk"], theirs)
    uninstall_log, uninstall_arg = win_log(road, "uninstall")
    product = checks.product_dir(D_DEFAULT)
    with OtherAccount(road):
        code = session.start("Uninstall.exe /S as another account", product + "\\Uninstall.exe", "/S",
                             uninstall_arg).wait_exit(60)
        text = read_log(uninstall_log)
        assert code == UNINSTALL_EXIT["Ok"], f"Uninstall.exe /S as another account exited with {code}\n{text}"
        wait_gone("the product folder", session.unix_path(product), 60)
        no_uninstaller_runs(session)
    for name, path in entries.items():
        wait_gone(name, path, 30)
    assert os.path.isfile(theirs), f"the other account's own shortcut {theirs} was removed\n{text}"
    os.remove(theirs)
    checks.removed(session, D_DEFAULT, before, "install, and uninstall by another account")
    print(f"recorded {record!r}: removed by another account")

    held_uninstaller(road)


def held_uninstaller(road):
    """With its own file held open by another program the uninstaller ends
    with 3 and keeps the entry; once the file is free, run again, it ends
    with 0 and takes the rest, the folders the install made included."""
    session = road.session
    before = checks.machine_state(session)
    code = silent(road, f"/S /D={HELD_DIR}", "/D=" + HELD_DIR)
    assert code == EXIT["Installed"], f"/S /D={HELD_DIR} exited with {code}"
    road.verify_install(HELD_DIR, auto_start=True)
    product = checks.product_dir(HELD_DIR)
    uninstaller = product + "\\Uninstall.exe"
    log, log_arg = win_log(road, "held")
    with checks.Holder(road, "file_holder.exe", f"a holder of {uninstaller}", uninstaller) as holder:
        code = session.start("Uninstall.exe /S, its file held", uninstaller, "/S", log_arg).wait_exit(60)
        no_uninstaller_runs(session)
        text = read_log(log)
        assert code == UNINSTALL_EXIT["Failed"], f"Uninstall.exe /S with its file held exited with {code}\n{text}"
        assert "another program holds it open " + uninstaller in text, f"the log does not say so:\n{text}"
        entry = session.reg_values(checks.UNINSTALL_KEY)
        assert entry and entry.get("QuietUninstallString") == f'"{product}\\uninstall.exe" /S', \
            f"the entry did not stay: {entry}"
        assert os.path.isfile(session.unix_path(uninstaller)), "the held uninstaller went"
        assert not os.path.exists(session.unix_path(product + "\\Tarnix.exe")), "the rest stayed"
        holder.release()

    code = session.start("Uninstall.exe /S once free", uninstaller, "/S").wait_exit(60)
    assert code == UNINSTALL_EXIT["Ok"], f"Uninstall.exe /S once its file was free exited with {code}"
    wait_gone("the folders the install made", session.unix_path("C:\\Accounts"), 60)
    no_uninstaller_runs(session)
    checks.removed(session, HELD_DIR, before, "install, and uninstall with a held file")


ROADS = {
    "uninstall_other_account": (other_account, 400, {}),
}
