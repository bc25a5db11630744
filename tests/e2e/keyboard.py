"""The installer by keyboard alone: Tab and Shift+Tab move the focus through
each page in reading order, Space presses the focused button or toggles the
focused check box, and each page starts with the focus on its main button.
No mouse click from the welcome page to the started product."""
import checks
from checks import C_DEFAULT, EXIT
from roads import keys_do_nothing, still_on
from screen import wait_for


def key(inst, *keys):
    inst.session.display.key(*keys)


def wait_checked(inst, box, state, after):
    wait_for(f"the {box} box to be {'checked' if state else 'unchecked'} {after}",
             lambda: inst.checked(box) == state, 10)


def keyboard_install(road):
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    keys_do_nothing(inst, "welcome")
    inst.session.display.move(2, 2)  # the mouse stays out of it from here

    # Next, back over the licence link to the agreement box: Space unchecks it.
    key(inst, "shift+Tab", "shift+Tab", "space")
    wait_checked(inst, "agreement", False, "after Space on it")
    # Forward over the link to Next, which does nothing without the agreement.
    key(inst, "Tab", "Tab", "space")
    still_on(inst, "welcome", "after Space on Next with the agreement not given")
    # Round the end of the order (Cancel, minimise, close) back to the box.
    key(inst, "Tab", "Tab", "Tab", "Tab", "space")
    wait_checked(inst, "agreement", True, "after Tab round the whole page and Space")
    key(inst, "Tab", "space")  # the licence link
    inst.wait_page("licence", shot="licence")
    key(inst, "space")  # the focus starts on Accept
    inst.wait_page("options", shot="options")
    assert wait_for("the path field's first text", inst.path_text, 10) == C_DEFAULT

    # From Install back to the auto-start box, then to the path field.
    key(inst, "shift+Tab", "space")
    wait_checked(inst, "auto-start", False, "after Space on it")
    key(inst, "shift+Tab", "shift+Tab", "ctrl+a")
    target = "C:\\Keyed In"
    inst.session.display.type_text(target)
    wait_for(f"the path field to read {target!r}", lambda: inst.path_text() == target, 15)
    inst.shot("options-typed")
    key(inst, "Tab", "Tab", "Tab", "space")  # Browse, the box, Install
    inst.wait_page("progress", shot="progress")
    inst.wait_page("finish", timeout=120, shot="finish")
    assert inst.checked("run now"), "the run-now box starts unchecked"
    road.verify_install(target, auto_start=False)
    key(inst, "space")  # the focus starts on Finish
    code = inst.wait_exit()
    assert code == EXIT["Installed"], f"the installer exited with {code} after Space on Finish"
    road.tarnix_started_from(checks.product_dir(target))
    road.stop_tarnix()
    road.uninstall(target, before)


ROADS = {
    "keyboard_install": (keyboard_install, 240, {"drive_d": False}),
}
