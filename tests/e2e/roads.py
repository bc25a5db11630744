"""The roads through the installer. Each runs in a fresh prefix of its own."""
import os
import signal

import checks
from checks import (C_DEFAULT, D_DEFAULT, EARLIER_DIR, EXIT, INSTALL_TIMEOUT, OVERWRITE_QUESTION,
                    QUESTION_CAPTION, SETUP_CAPTION, START_TIMEOUT, UNINSTALL_EXIT, z_drive)
from screen import wait_for
from wineenv import map_drive_d
from wizard import (BUTTONS, HEADER_POINT, LICENCE_TEXT, PROGRESS_BAR, SLIDESHOW,
                    Installer, Pictures, Shots, centre, edges, is_filled)

PRODUCT_RUNNING = "Kelvo正在运行，请先关闭之后，再安装新版本"
PATH_MISSING = "路径不存在"


class Road:
    def __init__(self, args, session):
        self.args, self.session = args, session
        self.shots = Shots(args.shots)
        self.pictures = Pictures(args.pictures)

    def set_dpi(self, dpi):
        """The display's DPI for the programs started from now on (LogPixels)."""
        done = self.session.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                                 "/t", "REG_DWORD", "/d", str(dpi), "/f")
        if done.returncode != 0:
            raise RuntimeError(f"setting LogPixels to {dpi} failed: {done.stderr!r}")
        self.pictures = Pictures(self.args.pictures, dpi)

    def installer(self, exe=None, what="kelvo_setup.exe"):
        self.ready_desktop()
        return Installer(self.session, exe or self.args.exe, self.pictures, self.shots,
                         probe=self.args.probe, what=what)

    def ready_desktop(self):
        self.session.ready_desktop(self.args.probe)

    def open_welcome(self, *args):
        inst = self.installer()
        inst.start(*args)
        inst.main(timeout=START_TIMEOUT)
        inst.wait_page("welcome", shot="welcome")
        return inst

    def to_options(self, inst, via_licence=False):
        if via_licence:
            inst.click("accept")
        else:
            inst.click("next")
        inst.wait_page("options", shot="options")
        return wait_for("the path field's first text", inst.path_text, 10)

    def install(self, inst, while_installing=None):
        inst.click("install")
        inst.wait_page("progress", shot="progress")
        if while_installing:
            while_installing(inst)
        inst.wait_page("finish", timeout=INSTALL_TIMEOUT, shot="finish")

    def verify_install(self, install_dir, auto_start):
        checks.product_tree(self.session, install_dir, self.args.stage, self.args.manifest)
        checks.registration(self.session, install_dir, auto_start)
        checks.shortcuts(self.session, install_dir, self.args.url)

    def finish_and_exit(self, inst):
        inst.click("finish")
        code = inst.wait_exit()
        assert code == EXIT["Installed"], f"the installer exited with {code} after Finish"

    def close_confirmed(self, inst, what):
        """Close, then OK in the confirmation box: the installer quits as cancelled."""
        inst.click("close")
        inst.wait_confirm_box()
        inst.click_box("ok")
        code = inst.wait_exit(10)
        assert code == EXIT["Cancelled"], f"OK in the confirmation box ({what}): exit code {code}"

    def uninstall(self, install_dir, before):
        """The installed uninstaller takes away everything the install made."""
        product = checks.product_dir(install_dir)
        program = self.session.start("Uninstall.exe /quiet", product + "\\Uninstall.exe", "/quiet")
        code = program.wait_exit(60)
        assert code == UNINSTALL_EXIT["Ok"], f"Uninstall.exe /quiet exited with {code}"
        checks.removed(self.session, install_dir, before, "install and uninstall")

    def tarnix_started_from(self, product):
        started = self.session.wait_process("Tarnix.exe", timeout=30)
        paths = [exe for _, _, exe in started]
        assert any(p.lower() == (product + "\\Tarnix.exe").lower() for p in paths), \
            f"Tarnix.exe runs from {paths}, not from {product}"
        self.session.display.wait_window("Tarnix.exe's window", 30, name="Kelvo",
                                         cls="tarnix.exe")
        return started

    def stop_tarnix(self):
        # Wine programs do not end on SIGTERM; the server notices a killed one.
        for pid, _, _ in checks.tarnix_running(self.session):
            os.kill(pid, signal.SIGKILL)
        wait_for("Tarnix.exe to end", lambda: not checks.tarnix_running(self.session), 20)


def still_on(inst, page, after):
    """The installer runs on and shows page, once everything sent has been handled."""
    inst.hover_barrier("cancel" if page != "progress" else "close")
    inst.program.assert_running(after)
    assert not inst.session.display.find(cls=inst.cls, size=inst.box_size), \
        f"a confirmation box opened {after}"
    shown = inst.current_page()
    assert shown == page, f"{after}: expected the {page} page, the installer shows {shown}"


def keys_do_nothing(inst, page):
    inst.session.display.move(*inst.screen_point(inst.scaled(HEADER_POINT)))
    for key in ("Return", "Escape"):
        inst.session.display.key(key)
        still_on(inst, page, f"after {key} on the {page} page")


def drag(inst, start, by):
    """Presses at a client point of the layout, moves by an offset of screen
    pixels and releases; returns the window as it was before."""
    display = inst.session.display
    before = inst.main()
    x, y = inst.screen_point(inst.scaled(start), before)
    display.press(x, y)
    for step in range(1, 5):
        display.move(x + by[0] * step // 4, y + by[1] * step // 4)
    display.release()
    return before


def assert_dragged(inst, before, by, what):
    want = (before.x + by[0], before.y + by[1])
    wait_for(f"the window dragged {what} to reach {want}", lambda: position(inst) == want, 10)


def position(inst):
    window = inst.main()
    return (window.x, window.y)


# --- the roads -------------------------------------------------------------

def whole_road_d_drive(road):
    """Welcome to finish with every box checked; D: has a volume. The wizard
    keeps a log too."""
    before = checks.machine_state(road.session)
    log = os.path.join(road.args.work, "whole_road_d_drive.setup.log")
    inst = road.open_welcome("/LOG=" + z_drive(log))
    assert inst.checked("agreement"), "the agreement box starts unchecked"
    path = road.to_options(inst)
    assert path == D_DEFAULT, f"with D: mapped the path field shows {path!r}"
    assert inst.checked("auto-start"), "the auto-start box starts unchecked"

    def drag_while_installing(inst):
        product = road.session.unix_path(checks.product_dir(D_DEFAULT))
        for what, start in (("by the header", HEADER_POINT),
                            ("over the slideshow", centre(SLIDESHOW)),
                            ("over the progress bar", centre(PROGRESS_BAR))):
            moved = drag(inst, start, (40, 30))
            assert_dragged(inst, moved, (40, 30), what + " during the install")
            print(f"dragged {what}: {count_files(product)} product files on disk")
        inst.shot("progress-dragged")

    road.install(inst, drag_while_installing)
    assert inst.checked("run now"), "the run-now box starts unchecked"
    road.verify_install(D_DEFAULT, auto_start=True)
    road.finish_and_exit(inst)
    road.tarnix_started_from(checks.product_dir(D_DEFAULT))
    inst.shot("product-started")
    text = open(log, encoding="utf-8").read()
    # Wine's desktop answers as Windows' does: the shell starts it, not the installer.
    started = [line for line in text.splitlines() if "product started" in line]
    assert len(started) == 1 and "started by the desktop shell, as the user: D:\\Obelin\\Obelin\\Tarnix.exe" \
        in started[0], f"the log says {started}\n{text}"
    road.stop_tarnix()
    road.uninstall(D_DEFAULT, before)


def whole_road_c_drive(road):
    """No D:; the agreement given on the licence page; every other box unchecked."""
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    inst.toggle("agreement")
    assert not inst.checked("agreement"), "a click left the agreement box checked"
    inst.click("next")
    still_on(inst, "welcome", "after Next with the agreement box unchecked")
    inst.shot("welcome-next-unchecked")

    inst.click("licence link")
    text = inst.wait_page("licence", shot="licence")
    assert is_filled(text.crop(edges(inst.scaled(LICENCE_TEXT)))), "the licence text box is empty"
    assert not inst.checked("agreement"), "the agreement box is checked on the licence page"
    inst.click("accept")
    still_on(inst, "licence", "after Accept with the agreement box unchecked")
    inst.toggle("agreement")
    inst.shot("licence-agreed")
    path = road.to_options(inst, via_licence=True)
    assert path == C_DEFAULT, f"without D: the path field shows {path!r}"
    inst.toggle("auto-start")
    assert not inst.checked("auto-start"), "a click left the auto-start box checked"
    inst.shot("options-no-auto-start")

    road.install(inst)
    inst.toggle("run now")
    assert not inst.checked("run now"), "a click left the run-now box checked"
    inst.shot("finish-no-run")
    road.verify_install(C_DEFAULT, auto_start=False)
    road.finish_and_exit(inst)
    started = checks.tarnix_running(road.session)
    assert not started, f"Finish with run-now unchecked started {started}"
    road.uninstall(C_DEFAULT, before)


def first_install(road):
    """A typed path whose folders do not exist; close on the finish page quits."""
    inst = road.open_welcome()
    road.to_options(inst)
    inst.type_path(EARLIER_DIR)
    inst.shot("options-typed-path")
    assert not os.path.exists(road.session.unix_path("C:\\Kelvo Old")), "C:\\Kelvo Old exists"

    def folders_made(inst):
        assert os.path.isdir(road.session.unix_path(EARLIER_DIR)), \
            f"{EARLIER_DIR} was not created"

    road.install(inst, folders_made)
    road.verify_install(EARLIER_DIR, auto_start=True)
    keys_do_nothing(inst, "finish")
    inst.click("close")
    code = inst.wait_exit(10)
    assert code == EXIT["Installed"], f"close on the finish page: exit code {code}"
    started = checks.tarnix_running(road.session)
    assert not started, f"close on the finish page started {started}"


def reinstall_yes(road):
    """Yes: the earlier files go and the new ones land in the earlier folder."""
    product = road.session.unix_path(checks.product_dir(EARLIER_DIR))
    stale = os.path.join(product, "Data", "stale.dat")
    kept = os.path.join(product, "notes.txt")
    for path in (stale, kept):
        with open(path, "w") as f:
            f.write("left by the user\n")
    with open(os.path.join(product, "Tarnix.exe"), "r+b") as f:
        f.truncate(100)
    # As an earlier version wrote them: bare, the space and all. The
    # installation is still found by its entry, and both come back quoted.
    earlier = checks.product_dir(EARLIER_DIR)
    road.session.reg_add(checks.UNINSTALL_KEY, "UninstallString", earlier + "\\uninstall.exe")
    road.session.reg_add(checks.RUN_KEY, checks.RUN_VALUE, earlier + "\\Tarnix.exe")

    inst = road.open_welcome()
    road.to_options(inst)
    inst.type_path("D:\\Elsewhere")
    inst.click("install")
    box, window = inst.wait_message_box(QUESTION_CAPTION, shot="overwrite-question")
    assert box[1] == OVERWRITE_QUESTION, f"the question reads {box[1]!r}"
    inst.answer_message_box(window, "y")
    inst.wait_page("progress", shot="progress")
    shown = inst.path_text()
    assert shown == EARLIER_DIR, f"after Yes the path field reads {shown!r}"
    inst.wait_page("finish", timeout=INSTALL_TIMEOUT, shot="finish")

    assert not os.path.exists(stale), "a file in a listed folder of the earlier install stayed"
    assert os.path.exists(kept), "a file beside the listed ones was removed"
    os.remove(kept)
    assert not os.path.exists(road.session.unix_path("D:\\Elsewhere")), \
        "the typed folder was made though the install went to the earlier one"
    road.verify_install(EARLIER_DIR, auto_start=True)
    road.finish_and_exit(inst)
    road.tarnix_started_from(checks.product_dir(EARLIER_DIR))


def reinstall_no(road):
    """No: the installer quits and the machine stays as it was."""
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    road.to_options(inst)
    inst.click("install")
    _, window = inst.wait_message_box(QUESTION_CAPTION, shot="overwrite-question")
    inst.answer_message_box(window, "n")
    code = inst.wait_exit(10)
    assert code == EXIT["Cancelled"], f"the installer exited with {code} after No"
    checks.unchanged(before, checks.machine_state(road.session), "answering No")


def reinstall_while_running(road):
    """A running Tarnix.exe blocks the install, which then changes nothing."""
    product = checks.product_dir(EARLIER_DIR)
    road.ready_desktop()
    road.session.start("Tarnix.exe", product + "\\Tarnix.exe")
    road.tarnix_started_from(product)
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    road.to_options(inst)
    inst.click("install")
    _, window = inst.wait_message_box(QUESTION_CAPTION)
    inst.answer_message_box(window, "y")
    box, window = inst.wait_message_box(SETUP_CAPTION, shot="product-running")
    assert box[1] == PRODUCT_RUNNING, f"the message reads {box[1]!r}"
    inst.answer_message_box(window, "Return")
    code = inst.wait_exit(10)
    assert code == EXIT["ProductRunning"], f"the installer exited with {code}"
    checks.unchanged(before, checks.machine_state(road.session), "the blocked install")


def welcome_close_asks(road):
    """Close on the welcome page asks; Cancel, Return and Escape go back, OK quits."""
    inst = road.open_welcome()
    keys_do_nothing(inst, "welcome")
    for answer in ("cancel", "Return", "Escape"):
        inst.click("close")
        box = inst.wait_confirm_box(shot=f"confirm-then-{answer}")
        main = inst.main()
        assert (box.x + box.w // 2, box.y + box.h // 2) == main.centre or \
            abs(box.x + box.w // 2 - main.centre[0]) <= 1 and \
            abs(box.y + box.h // 2 - main.centre[1]) <= 1, \
            f"the confirmation box {box} is not centred over {main}"
        if answer == "cancel":
            inst.click_box("cancel")
        else:
            inst.session.display.move(*box.centre)
            inst.session.display.key(answer)
        inst.session.display.wait_window_gone("the confirmation box", box)
        still_on(inst, "welcome", f"after {answer} in the confirmation box")
    road.close_confirmed(inst, "welcome page")


def quits_at_once(road):
    """Close quits without asking on the licence and options pages, and so
    does each Cancel; Return and Escape do nothing on the way. (The welcome
    page and the install ask first.)"""
    def licence(inst):
        inst.click("licence link")
        inst.wait_page("licence", shot="licence")

    def options(inst):
        road.to_options(inst)

    cases = [("welcome", None, "cancel"), ("licence", licence, "close"),
             ("licence", licence, "cancel"), ("options", options, "close"),
             ("options", options, "cancel")]
    for page, reach, button in cases:
        inst = road.open_welcome()
        if reach:
            reach(inst)
            keys_do_nothing(inst, page)
        inst.click(button)
        code = inst.wait_exit(10)
        assert code == EXIT["Cancelled"], f"{button} on the {page} page: exit code {code}"


def path_refusals(road):
    """A missing drive and an overlong path are refused; the options page stays."""
    map_drive_d(road.session.prefix, mapped=True)
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    road.to_options(inst)
    too_long = "C:\\" + "\\".join(["k" * 50] * 6)
    for path, caption, text in (("Q:\\Kelvo", SETUP_CAPTION, PATH_MISSING),
                                (too_long, None, None)):
        inst.type_path(path)
        inst.click("install")
        box, window = (inst.wait_message_box(caption, shot="refused") if caption
                       else _any_message_box(inst))
        if text:
            assert box[1] == text, f"for {path!r} the message reads {box[1]!r}"
        else:
            assert any("\u4e00" <= ch <= "\u9fff" for ch in box[1]), \
                f"the refusal of a {len(path)}-character path is not Chinese: {box[1]!r}"
            assert box[1] != PATH_MISSING, "an overlong path was refused as a missing one"
        inst.answer_message_box(window, "Return")
        still_on(inst, "options", f"after the refusal of {path[:20]!r}")
    inst.click("cancel")
    assert inst.wait_exit(10) == EXIT["Cancelled"]
    checks.unchanged(before, checks.machine_state(road.session), "the refused paths")


def drag_welcome(road):
    """The background is a handle; a button is not."""
    inst = road.open_welcome()
    for start, by in ((HEADER_POINT, (60, 40)), ((30, 230), (-50, -30))):
        moved = drag(inst, start, by)
        assert_dragged(inst, moved, by, f"from {start}")
    inst.shot("dragged")
    inst.toggle("agreement")  # Next does nothing now, so pressing it is safe
    moved = drag(inst, centre(BUTTONS["next"]), (60, 40))
    still_on(inst, "welcome", "after a drag from the Next button")
    assert position(inst) == (moved.x, moved.y), \
        f"a drag from the Next button moved the window from {moved} to {position(inst)}"


def clicks_at_first_paint(road):
    """The rich edits of later pages are made once the welcome page is painted:
    a click as soon as it shows still finds its page whole."""
    def licence(inst):
        inst.wait_page("licence", shot="licence")
        wait_for("the licence text box to fill",
                 lambda: is_filled(inst.display.capture_window(inst.main()).crop(edges(LICENCE_TEXT))), 10)

    def options(inst):
        inst.wait_page("options", shot="options")
        path = wait_for("the path field's first text", inst.path_text, 10)
        assert path == D_DEFAULT, f"after a click at the first paint the path field shows {path!r}"

    for button, check in (("licence link", licence), ("next", options)):
        inst = road.installer()
        inst.start()
        wait_for("the painted welcome page",
                 lambda: inst.main_or_none() and inst.current_page() == "welcome", START_TIMEOUT)
        inst.click(button)
        check(inst)
        inst.click("cancel")
        code = inst.wait_exit(10)
        assert code == EXIT["Cancelled"], f"cancel after {button} at the first paint: exit code {code}"


ROADS = {
    "clicks_at_first_paint": (clicks_at_first_paint, 180, {}),
    "whole_road_d_drive": (whole_road_d_drive, 240, {}),
    "whole_road_c_drive": (whole_road_c_drive, 240, {"drive_d": False}),
    "first_install": (first_install, 200, {"publishes": True}),
    "reinstall_yes": (reinstall_yes, 200, {"installed": True}),
    "reinstall_no": (reinstall_no, 120, {"installed": True}),
    "reinstall_while_running": (reinstall_while_running, 120, {"installed": True}),
    "welcome_close_asks": (welcome_close_asks, 120, {}),
    "quits_at_once": (quits_at_once, 180, {}),
    "path_refusals": (path_refusals, 120, {}),
    "drag_welcome": (drag_welcome, 120, {}),
}


def count_files(folder):
    return sum(len(files) for _, _, files in os.walk(folder))


def _any_message_box(inst):
    box = wait_for("a message box", lambda: (inst.message_boxes() or [None])[0], 15,
                   interval=0.2)
    window = inst.session.display.wait_window("the message box", 15, name=box[0],
                                              cls=inst.cls)
    inst.shot("refused-long-path")
    return box, window
