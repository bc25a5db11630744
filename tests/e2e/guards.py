"""Roads where something other than a person's wish decides: how the install
directory is spelt, a second installer, and a journal someone else wrote."""
import fcntl
import os

import checks
from checks import (EARLIER_DIR, EXIT, JOURNAL_KEY, PRODUCT_CAPTION, START_TIMEOUT, UNINSTALL_CAPTION,
                    UNINSTALL_EXIT, quiet_uninstall, read_log, silent, win_log, z_drive)
from roads import still_on
from screen import wait_for
from wineenv import registry_view

ANOTHER_INSTALLER = "另一个Kelvo安装或卸载程序正在运行，请等它结束后再试。"


def spellings(road):
    """However /D= spells a folder, the product goes there and every record
    names it the one way; the registered quiet uninstall then takes it all
    away. Names Windows does not allow are refused as a bad directory. (Wine
    makes no 8.3 names, so short names are left to the long-form lookup.)"""
    cases = [
        ("a walk up and down", "C:\\x\\..\\..\\Apps1", "C:\\Apps1"),
        ("trailing spaces and dots", "C:\\Apps2 . ", "C:\\Apps2"),
        ("forward slashes", "C:/Apps3/", "C:\\Apps3"),
        ("a small drive letter and doubled separators", "c:\\\\Apps5\\\\sub\\..", "C:\\Apps5"),
    ]
    for what, asked, canonical in cases:
        before = checks.machine_state(road.session)
        log, log_arg = win_log(road, "spelling")
        code = silent(road, f"/S /D={asked}", log_arg, "/D=" + asked)
        text = read_log(log)
        assert code == EXIT["Installed"], f"{what}: /D={asked} exited with {code}\n{text}"
        road.verify_install(canonical, auto_start=True)
        entry = road.session.reg_values(checks.UNINSTALL_KEY)
        assert entry["QuietUninstallString"] == f'"{canonical}\\Obelin\\uninstall.exe" /S', \
            f"{what}: {entry['QuietUninstallString']!r}"
        assert entry["InstallLocation"] == canonical + "\\Obelin", f"{what}: {entry['InstallLocation']!r}"
        assert f"installing into {canonical}\n" in text, f"{what}: the log does not name {canonical}\n{text}"
        print(f"{what}: /D={asked} installed into {canonical}")
        quiet_uninstall(road, canonical, before)
    before = checks.machine_state(road.session)
    for what, asked in (("a bar", "C:\\Apps|6"), ("a name of dots", "C:\\Apps7\\...\\x"),
                        ("a question mark", "C:\\Apps8?"), ("a stream", "C:\\Apps9:x")):
        log, log_arg = win_log(road, "refused")
        code = silent(road, f"/S /D={asked}", log_arg, "/D=" + asked)
        assert code == EXIT["BadDirectory"], f"{what}: /D={asked} exited with {code}\n{read_log(log)}"
        checks.unchanged(before, checks.machine_state(road.session), f"the refused /D={asked}")


def drive_root(road):
    """An install into a drive's root (/D=D:\\) is taken away whole by its
    quiet uninstall: the copy it hands over to reads D:\\ back as it was
    given, not as an escaped quote."""
    before = checks.machine_state(road.session)
    log, log_arg = win_log(road, "root")
    code = silent(road, "/S /D=D:\\", log_arg, "/D=D:\\")
    assert code == EXIT["Installed"], f"/S /D=D:\\ exited with {code}\n{read_log(log)}"
    road.verify_install("D:\\", auto_start=True)
    entry = road.session.reg_values(checks.UNINSTALL_KEY)
    assert entry["QuietUninstallString"] == '"D:\\Obelin\\uninstall.exe" /S', entry["QuietUninstallString"]
    quiet_uninstall(road, "D:\\", before)
    assert os.path.isdir(road.session.unix_path("D:\\")), "the drive's root is there"


class HeldLog:
    """A /LOG= file that is a pipe of one page: the installer can write a
    few lines ahead of the road, then waits until the road reads on."""

    F_SETPIPE_SZ = 1031

    def __init__(self, road, name):
        self.path = os.path.join(road.args.work, f"{road.session.name}.{name}.pipe")
        self.arg = "/LOG=" + z_drive(self.path)
        self.text = b""

    def __enter__(self):
        if os.path.exists(self.path):
            os.remove(self.path)
        os.mkfifo(self.path)
        # Opened before the writer, without waiting for it.
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(self.fd, self.F_SETPIPE_SZ, 4096)
        return self

    def __exit__(self, *exc):
        os.close(self.fd)
        os.remove(self.path)
        return False

    def _read(self):
        try:
            chunk = os.read(self.fd, 65536)
        except BlockingIOError:
            return None
        self.text += chunk
        return chunk

    def read_until(self, what, timeout):
        wait_for(f"the log to say {what!r}",
                 lambda: self._read() is not None and what.encode() in self.text, timeout, interval=0.05)

    def read_to_end(self, timeout=120):
        """Everything, until the installer closes its end."""
        wait_for("the installer to close its log", lambda: self._read() == b"", timeout, interval=0.05)
        return self.text.decode("utf-8", "replace")


def second_installer(road):
    """While one installer or the uninstaller runs, a second installer and the
    uninstaller change nothing: the wizard hands over to the running one's
    window (or says why, when there is none), /S exits with 8 and the
    uninstaller with 4."""
    before = checks.machine_state(road.session)
    staged_uninstaller = os.path.join(road.args.stage, "Uninstall.exe")

    # A wizard runs. A /S refused for it writes no log: a new one is not
    # made, an earlier one keeps its bytes.
    inst = road.open_welcome()
    log, log_arg = win_log(road, "second-silent")
    code = silent(road, "/S while a wizard runs", log_arg, "/D=C:\\Second")
    assert code == EXIT["AnotherInstaller"], f"/S while a wizard runs exited with {code}\n{read_log(log)}"
    assert not os.path.exists(log), f"the refused /S made its log:\n{read_log(log)}"
    with open(log, "wb") as f:
        f.write(b"an earlier log\r\n")
    code = silent(road, "/S over an earlier log while a wizard runs", log_arg, "/D=C:\\Second")
    assert code == EXIT["AnotherInstaller"], f"/S over an earlier log while a wizard runs exited with {code}"
    with open(log, "rb") as f:
        assert f.read() == b"an earlier log\r\n", f"the refused /S changed the earlier log:\n{read_log(log)}"
    second = road.session.start("a second wizard", road.args.exe)
    code = second.wait_exit(30)
    assert code == EXIT["AnotherInstaller"], f"a second wizard exited with {code}"
    assert not inst.message_boxes(), f"the second wizard left messages: {inst.message_boxes()}"
    code = road.session.start("the uninstaller while a wizard runs", staged_uninstaller, "/S").wait_exit(30)
    assert code == UNINSTALL_EXIT["InstallerRunning"], f"the uninstaller exited with {code}"
    still_on(inst, "welcome", "after a second installer and the uninstaller")
    road.close_confirmed(inst, "the first wizard")
    checks.unchanged(before, checks.machine_state(road.session), "a second installer beside a wizard")

    # A silent install runs, held mid-way by its own log: a pipe that the
    # road stops reading once the install has begun, so that the installer
    # waits in a write with everything it holds.
    with HeldLog(road, "first-silent") as held:
        first = road.session.start("the first /S", road.args.exe, "/S", held.arg, "/D=C:\\Silent")
        held.read_until("install journal", 60)
        wizard = road.installer(what="a wizard while /S runs")
        wizard.start()
        box, window = wizard.wait_message_box(PRODUCT_CAPTION, timeout=30, shot="another-installer")
        assert box[1] == ANOTHER_INSTALLER, f"the message reads {box[1]!r}"
        wizard.answer_message_box(window, "Return")
        assert wizard.wait_exit(10) == EXIT["AnotherInstaller"]
        assert not wizard.main_or_none(), "the second wizard showed its pages"
        code = silent(road, "a second /S", "/D=C:\\Second")
        assert code == EXIT["AnotherInstaller"], f"a second /S exited with {code}"
        code = road.session.start("the uninstaller while /S runs", staged_uninstaller, "/S").wait_exit(30)
        assert code == UNINSTALL_EXIT["InstallerRunning"], f"the uninstaller exited with {code}"
        assert not os.path.exists(road.session.unix_path("C:\\Second")), "a second installer installed"
        assert first.running(), "the first /S was not held: it ended meanwhile"
        text = held.read_to_end()
    assert first.wait_exit(120) == EXIT["Installed"], f"the first /S failed once let go\n{text}"
    road.verify_install("C:\\Silent", auto_start=True)

    # The uninstaller asks: an installer started meanwhile changes nothing.
    product = checks.product_dir("C:\\Silent")
    uninstaller = road.installer(product + "\\Uninstall.exe", "Uninstall.exe")
    uninstaller.start()
    _, question = uninstaller.wait_message_box(UNINSTALL_CAPTION, shot="uninstall-question")
    code = silent(road, "/S while the uninstaller asks", "/D=C:\\Silent")
    assert code == EXIT["AnotherInstaller"], f"/S while the uninstaller asks exited with {code}"
    wizard = road.installer(what="a wizard while the uninstaller asks")
    wizard.start()
    box, window = wizard.wait_message_box(PRODUCT_CAPTION, timeout=30)
    assert box[1] == ANOTHER_INSTALLER, f"the message reads {box[1]!r}"
    wizard.answer_message_box(window, "Return")
    assert wizard.wait_exit(10) == EXIT["AnotherInstaller"]
    uninstaller.answer_message_box(question, "y")
    _, done = uninstaller.wait_message_box(UNINSTALL_CAPTION, timeout=60, shot="uninstalled")
    uninstaller.answer_message_box(done, "Return")
    code = uninstaller.wait_exit(60)
    assert code == UNINSTALL_EXIT["Ok"], f"the uninstaller exited with {code}"
    checks.removed(road.session, "C:\\Silent", before, "install and uninstall with others refused")


def forged_journal(road):
    """A journal left on the machine that names what no install of ours does
    (a file of Windows to delete, a Run value of its own, a library to put
    into the system folder) is not run: the next install logs it, stops with
    5 and leaves it and its pointer where they are (a new journal would
    orphan its backups). Once an administrator has cleared the pointer, the
    install goes on."""
    session = road.session
    backup = "C:\\KelvoSetupBackup-" + os.urandom(16).hex()
    planted = "C:\\windows\\system32\\kelvo-forged.dll"
    root, run_key = checks.RUN_KEY.split("\\", 1)
    evil = "C:\\forged.exe".encode("ascii") + b"\0"
    steps = ["F\tC:\\windows\\win.ini",
             f"V\t{root}\t{run_key}\tKelvoForged\t1:{evil.hex()}",
             f"M\t{planted}\t{backup}\\1"]
    folder = session.unix_path(backup)
    os.makedirs(folder)
    with open(os.path.join(folder, "journal.txt"), "w", newline="\n") as f:
        f.write(f"kelvo-journal 2\ndir\t{EARLIER_DIR}\n" + "\n".join(steps) + "\n")
    with open(os.path.join(folder, "1"), "wb") as f:
        f.write(b"MZ a library that must not reach the system folder")
    session.reg_add(JOURNAL_KEY, "PendingInstall", backup)
    win_ini = session.unix_path("C:\\windows\\win.ini")
    win_ini_bytes = open(win_ini, "rb").read()

    log, log_arg = win_log(road, "forged")
    for start in ("first", "second"):
        code = silent(road, f"/S over a forged journal ({start})", log_arg, "/D=" + EARLIER_DIR)
        text = read_log(log)
        assert code == EXIT["WriteFailed"], f"the install over a forged journal exited with {code}\n{text}"
        assert os.path.exists(win_ini) and open(win_ini, "rb").read() == win_ini_bytes, "win.ini was touched"
        assert not os.path.exists(session.unix_path(planted)), "a library was put into the system folder"
        run = session.reg_values(checks.RUN_KEY) or {}
        assert "KelvoForged" not in run, f"the forged Run value was written: {run}"
        assert os.path.exists(os.path.join(folder, "journal.txt")), "the forged journal was not left in place"
        pointer = (session.reg_values(JOURNAL_KEY) or {}).get("PendingInstall")
        assert pointer == backup, f"the pointer names {pointer!r}, not the journal left for an administrator"
        refused = [line for line in text.splitlines() if "was not run and is left for an administrator" in line]
        assert refused and "a file outside the product: C:\\windows\\win.ini" in refused[-1], \
            f"the log does not say what it refused\n{text}"
        road.verify_install(EARLIER_DIR, auto_start=True)  # the earlier installation, untouched
    # The administrator has looked and cleared it.
    done = session.wine("reg", "delete", JOURNAL_KEY, "/f", *registry_view(JOURNAL_KEY))
    assert done.returncode == 0, f"reg delete failed: {done.stderr!r}"
    code = silent(road, "/S once the pointer is cleared", log_arg, "/D=" + EARLIER_DIR)
    assert code == EXIT["Installed"], f"the install after the pointer was cleared exited with {code}\n{read_log(log)}"
    road.verify_install(EARLIER_DIR, auto_start=True)
    assert session.reg_values(JOURNAL_KEY) in (None, {}), "the install left its own journal pointer"


def current_directory_picture(road):
    """The installer runs elevated from where it was downloaded: it reads
    nothing from its current directory. An opaque picture planted there as
    jianbian.png, the name the skin's fade overlay has in the viewer, leaves
    the welcome page exactly as it is without one."""
    from PIL import Image
    from screen import region_differs
    plain = os.path.join(road.args.work, "plain-folder")
    planted = os.path.join(road.args.work, "download-folder")
    for folder in (plain, planted):
        os.makedirs(folder, exist_ok=True)
    Image.new("RGBA", (511, 401), (255, 0, 255, 255)).save(os.path.join(planted, "jianbian.png"))
    images = {}
    for name, folder in (("plain", plain), ("planted", planted)):
        road.ready_desktop()
        road.session.display.move(0, 0)  # no button under the pointer in either run
        inst = road.installer()
        inst.start(cwd=folder)
        inst.main(timeout=START_TIMEOUT)
        inst.wait_page("welcome", shot=f"welcome-{name}")
        images[name] = inst.display.capture_window(inst.main())
        road.close_confirmed(inst, name)
    assert not region_differs(images["plain"], images["planted"]), \
        "a jianbian.png in the current directory changed the welcome page: the installer read it"


ROADS = {
    "current_directory_picture": (current_directory_picture, 180, {}),
    "spellings": (spellings, 400, {}),
    "drive_root": (drive_root, 200, {}),
    "second_installer": (second_installer, 300, {}),
    "forged_journal": (forged_journal, 200, {"installed": True}),
}
