"""Roads where a user without rights has prepared the machine for the
elevated installer: a /LOG= name that leads to a file of Windows, and the
installer lock's name taken first by an object of another kind."""
import os

import checks
from checks import EXIT, UNINSTALL_EXIT, silent

LOCK_NAME = "Global\\KelvoSetupRunning"
LOGS = "C:\\logs"
WIN_INI = "C:\\windows\\win.ini"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def linked_log(road):
    """A /LOG= name that is a second name of win.ini, a symbolic link to it,
    or a path through a linked folder is a refused line (exit 7): nothing is
    installed and win.ini keeps every byte. A refused line leaves an earlier
    log as it was. A plain log file is then written as ever."""
    session = road.session
    logs = session.unix_path(LOGS)
    os.makedirs(logs)
    win_ini = session.unix_path(WIN_INI)
    win_ini_bytes = read(win_ini)
    report = os.path.join(logs, "report.txt")
    with open(report, "wb") as f:
        f.write(b"an administrator's earlier report\r\n")
    os.link(win_ini, os.path.join(logs, "hard.log"))
    os.symlink(win_ini, os.path.join(logs, "soft.log"))
    os.symlink(os.path.dirname(win_ini), os.path.join(logs, "windows"))
    before = checks.machine_state(session)

    cases = [
        ("a bad line", LOGS + "\\report.txt", ["/bogus", "/D=C:\\Logged"]),
        ("a second name of win.ini", LOGS + "\\hard.log", ["/D=C:\\Logged"]),
        ("a symbolic link to win.ini", LOGS + "\\soft.log", ["/D=C:\\Logged"]),
        ("win.ini through a linked folder", LOGS + "\\windows\\win.ini", ["/D=C:\\Logged"]),
        ("a new name in a linked folder", LOGS + "\\windows\\kelvo.log", ["/D=C:\\Logged"]),
    ]
    for what, log, args in cases:
        code = silent(road, f"/S with {what} as its log", "/LOG=" + log, *args)
        assert code == EXIT["BadCommandLine"], f"{what}: /S /LOG={log} exited with {code}"
        assert read(win_ini) == win_ini_bytes, f"{what}: win.ini was changed"
        checks.unchanged(before, checks.machine_state(session), f"/S with {what} as its log")
        print(f"{what}: refused, nothing changed")

    code = silent(road, "/S with a plain log", "/LOG=" + LOGS + "\\report.txt", "/D=C:\\Logged")
    text = read(report).decode("utf-8", "replace")
    assert code == EXIT["Installed"], f"/S with a plain log exited with {code}\n{text}"
    assert "an administrator's earlier report" not in text and text.endswith("exit code 0\r\n"), \
        f"the plain log was not written afresh:\n{text}"
    assert read(win_ini) == win_ini_bytes, "win.ini was changed"
    road.verify_install("C:\\Logged", auto_start=True)


def squatted_lock(road):
    """An event made first under the lock's global name (Wine has no private
    namespaces, so the name is the lock here) stops a silent install with 8
    and the uninstaller with 4, nothing installed, nothing removed and no log
    written; once the event is gone both run."""
    session = road.session
    pristine = checks.machine_state(session)
    code = silent(road, "the first /S", "/D=C:\\Squat")
    assert code == EXIT["Installed"], f"the first /S exited with {code}"
    road.verify_install("C:\\Squat", auto_start=True)
    uninstaller = checks.product_dir("C:\\Squat") + "\\Uninstall.exe"
    log, log_arg = checks.win_log(road, "squatted")
    installed = checks.machine_state(session)

    with checks.Holder(road, "name_squatter.exe", f"a squatter of {LOCK_NAME}", "event", LOCK_NAME) as squatter:
        code = silent(road, "/S beside the squatter", log_arg, "/D=C:\\Second")
        assert code == EXIT["AnotherInstaller"], f"/S beside the squatter exited with {code}"
        code = session.start("the uninstaller beside the squatter", uninstaller, "/S", log_arg).wait_exit(60)
        assert code == UNINSTALL_EXIT["InstallerRunning"], f"the uninstaller beside the squatter exited with {code}"
        assert not os.path.exists(log), "a locked-out run wrote a log"
        checks.unchanged(installed, checks.machine_state(session), "runs beside the squatter")
        squatter.release()

    road.uninstall("C:\\Squat", pristine)


ROADS = {
    "linked_log": (linked_log, 240, {}),
    "squatted_lock": (squatted_lock, 300, {}),
}
