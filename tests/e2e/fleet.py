"""Deployment tools (Intune, Configuration Manager, Group Policy) start the
setup as the local system account. Wine runs every program as one
administrator, so the roads run kelvo_setup_as_system.exe, a test build of
the same setup that takes SYSTEM's SID for its token's user."""
import os

import checks
from checks import D_DEFAULT, EXIT, UNINSTALL_EXIT, read_log, silent, win_log
from wineenv import QUICK_LAUNCH, wait_gone

ALL_USERS_RECORD = "AllUsers"
AS_SYSTEM = "the installer runs as the local system account"
RECORDED = "the install was made as the local system account"


def desktops(session):
    """The all-users desktop shortcut, the user's own and the Quick Launch one."""
    return {
        "all-users desktop Kelvo.lnk": os.path.join(session.prefix, "drive_c", "users", "Public", "Desktop",
                                                     "Kelvo.lnk"),
        "the user's desktop Kelvo.lnk": os.path.join(session.user_dir(), "Desktop", "Kelvo.lnk"),
        "quick launch Kelvo.lnk": os.path.join(session.user_dir(), *QUICK_LAUNCH, "Kelvo.lnk"),
    }


def check_system_places(road, log_text):
    """The install's shortcuts as the local system account makes them."""
    session = road.session
    places = desktops(session)
    expect = checks.Failures("shortcuts made as the local system account")
    shortcut = places["all-users desktop Kelvo.lnk"]
    expect.check(os.path.isfile(shortcut), f"no shortcut on the all-users desktop {shortcut}")
    for name in ("the user's desktop Kelvo.lnk", "quick launch Kelvo.lnk"):
        expect.check(not os.path.lexists(places[name]), f"{name} was made: {places[name]}")
    entry = session.reg_values(checks.UNINSTALL_KEY) or {}
    expect.equal(entry.get("KelvoShortcutPlaces"), ALL_USERS_RECORD, "the entry's KelvoShortcutPlaces")
    expect.check(AS_SYSTEM in log_text, f"the log does not say {AS_SYSTEM!r}")
    expect.raise_if_any()
    # The rest as every install makes it: the Start menu, the links, their targets.
    checks.shortcuts(session, D_DEFAULT, road.args.url, all_users=True)


def local_system(road):
    """As the local system account: the desktop shortcut goes to the all-users
    desktop, no Quick Launch shortcut, the product is not started, and the
    entry records it; the uninstaller then removes that shortcut. Silent
    first (how the tools run it), then the wizard, whose finish page offers
    no start."""
    session = road.session
    before = checks.machine_state(session)
    log, log_arg = win_log(road, "setup")
    wizard_log, wizard_log_arg = win_log(road, "wizard")
    uninstall_log, uninstall_log_arg = win_log(road, "uninstall")
    code = silent(road, "kelvo_setup_as_system.exe /S", log_arg, exe=road.args.system_exe)
    text = read_log(log)
    assert code == EXIT["Installed"], f"the silent install as SYSTEM exited with {code}\n{text}"
    checks.product_tree(session, D_DEFAULT, road.args.stage, road.args.manifest)
    checks.registration(session, D_DEFAULT, auto_start=True)
    check_system_places(road, text)
    started = checks.tarnix_running(session)
    assert not started, f"the install as SYSTEM started {started}"

    # The uninstaller, run by an administrator of the machine as Wine runs
    # everything, finds the shortcut where the entry says.
    product = checks.product_dir(D_DEFAULT)
    program = session.start("Uninstall.exe /S", product + "\\Uninstall.exe", "/S", uninstall_log_arg)
    code = program.wait_exit(60)
    text = read_log(uninstall_log)
    assert code == UNINSTALL_EXIT["Ok"], f"Uninstall.exe /S exited with {code}\n{text}"
    assert RECORDED in text, f"the uninstaller's log does not say {RECORDED!r}:\n{text}"
    for name, path in desktops(session).items():
        wait_gone(name, path, 30)
    checks.removed(session, D_DEFAULT, before, "install and uninstall as SYSTEM", all_users=True)

    # The wizard as SYSTEM: the finish page offers no start (the box is
    # unchecked and cannot be checked, Tab passes over it) and Finish starts
    # nothing.
    inst = road.installer(road.args.system_exe, "kelvo_setup_as_system.exe")
    inst.start(wizard_log_arg)
    inst.main(timeout=60)
    inst.wait_page("welcome", shot="welcome")
    road.to_options(inst)
    road.install(inst)
    inst.shot("finish-as-system")
    box = inst.check_box("run now")
    assert not box["checked"] and not box["enabled"], f"the run-now box as SYSTEM: {box}"
    # From Finish over minimise and close, round the end past the box, to
    # Finish again: Space there ends the wizard.
    session.display.move(2, 2)
    session.display.key("Tab", "Tab", "Tab", "space")
    code = inst.wait_exit()
    assert code == EXIT["Installed"], f"Tab round the finish page and Space: exit code {code}"
    started = checks.tarnix_running(session)
    assert not started, f"Finish as SYSTEM started {started}"
    check_system_places(road, read_log(wizard_log))


ROADS = {
    "local_system": (local_system, 400, {}),
}
