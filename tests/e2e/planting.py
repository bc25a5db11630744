"""DLL planting: the installer run from a downloads folder holding look-alike
system DLLs must load none of them.

Windows looks for a DLL that is not a KnownDLL in the program's own folder
first. Wine does the same for a DLL whose override says native first, so
the road runs with those DLLs set to "n,b".
"""
import os
import shutil

from checks import EXIT, START_TIMEOUT
from screen import wait_for
from wineenv import WINE_ENV
from wizard import LICENCE_TEXT, edges, is_filled

PLANTED = ("msimg32", "riched20", "riched32", "msftedit", "comctl32")
MARKERS = "C:\\planted"


def markers(session):
    folder = session.unix_path(MARKERS)
    if not os.path.isdir(folder):
        return {}
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read().decode("utf-16-le", "replace")
    return found


def assert_no_markers(session, when):
    found = markers(session)
    assert not found, f"planted DLLs were loaded {when}: " + ", ".join(
        f"{name} by {loader}" for name, loader in found.items())


def planting(road):
    session = road.session
    downloads = os.path.join(session.user_dir(), "Downloads")
    exe_name = os.path.basename(road.args.exe)
    shutil.copy2(road.args.exe, os.path.join(downloads, exe_name))
    for dll in PLANTED:
        shutil.copy2(os.path.join(road.args.planted, dll + ".dll"), downloads)
    overrides = WINE_ENV["WINEDLLOVERRIDES"] + ";" + ",".join(PLANTED) + "=n,b"
    windows_exe = "C:\\users\\%s\\Downloads\\%s" % (os.path.basename(session.user_dir()),
                                                    exe_name)

    inst = road.installer()
    inst.exe = windows_exe
    inst.start(extra_env={"WINEDLLOVERRIDES": overrides, "KELVO_PLANT_MARKERS": MARKERS},
               cwd=downloads)
    # Whichever comes first: a marker, the end of the process, the painted page.
    wait_for("the welcome page, a planted DLL's marker or the installer's end",
             lambda: markers(session) or not inst.program.running() or
             (inst.main_or_none() and inst.current_page() == "welcome"), START_TIMEOUT)
    assert_no_markers(session, "at start-up")
    inst.program.assert_running("before its welcome page was painted")
    inst.wait_page("welcome", shot="welcome")

    inst.click("licence link")
    inst.wait_page("licence", shot="licence")
    wait_for("the licence text box to fill",
             lambda: is_filled(inst.display.capture_window(inst.main()).crop(edges(LICENCE_TEXT))),
             10)
    assert_no_markers(session, "by the licence page")
    inst.click("cancel")
    code = inst.wait_exit(10)
    assert code == EXIT["Cancelled"], f"Cancel on the licence page: exit code {code}"
    assert_no_markers(session, "by the end")


ROADS = {"dll_planting": (planting, 120, {"planted": True})}
