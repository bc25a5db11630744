"""Roads where a standard user of the machine has planted something before an
administrator installs or uninstalls: links where the product's folders go,
and a drive that keeps no rights. Under Wine a Unix symbolic link to a
folder inside the prefix reads as a junction does on Windows."""
import os
import shutil

import checks
from checks import EXIT, SETUP_CAPTION, UNINSTALL_EXIT, read_log, silent, win_log
from roads import Road, still_on
from wineenv import registry_view

PATH_LINKED = ("安装路径中有文件夹是链接（联接点、符号链接或装入点），为了安全不能安装到这里，"
               "请选择其他路径。")
VICTIM = "C:\\users\\Public\\victim"
# Named like files of the product: what a followed link would take.
VICTIM_FILES = {
    "Tarnix.exe": b"the victim's program",
    "config.xml": b"<the victim's settings/>",
    "kcore.dll": b"the victim's library",
    os.path.join("Bin", "kcore.dll"): b"the victim's library, deeper",
    "letter.txt": "写给朋友的信".encode("utf-8"),
}


def make_victim(road, where=VICTIM):
    """A user's folder full of files, some named like the product's."""
    folder = road.session.unix_path(where)
    shutil.rmtree(folder, ignore_errors=True)
    for name, data in VICTIM_FILES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


def victim_whole(folder, after):
    for name, data in VICTIM_FILES.items():
        path = os.path.join(folder, name)
        assert os.path.isfile(path), f"{after}: the victim's {name} is gone"
        with open(path, "rb") as f:
            assert f.read() == data, f"{after}: the victim's {name} was changed"


def plant_link(road, windows_path, target_unix):
    """A Unix symbolic link where a folder of the install goes."""
    link = road.session.unix_path(windows_path)
    os.makedirs(os.path.dirname(link), exist_ok=True)
    os.symlink(target_unix, link)
    return link


def linked_folders(road: Road):
    """A link planted as the install directory, the product folder or its Bin
    folder makes /S refuse the directory (3) before anything is touched: the
    victim keeps every file, nothing is registered, the log names the link."""
    victim = make_victim(road)
    cases = [
        ("Bin is a link", "C:\\Apps1", "C:\\Apps1\\Obelin\\Bin"),
        ("the product folder is a link", "C:\\Apps2", "C:\\Apps2\\Obelin"),
        ("the install directory is a link", "C:\\Apps3", "C:\\Apps3"),
    ]
    for what, install_dir, linked in cases:
        plant_link(road, linked, victim)
        before = checks.machine_state(road.session)
        log, log_arg = win_log(road, "linked")
        code = silent(road, f"/S /D={install_dir} ({what})", log_arg, "/D=" + install_dir)
        text = read_log(log)
        assert code == EXIT["BadDirectory"], f"{what}: /S exited with {code}\n{text}"
        assert f"the folder {linked} is a link" in text, \
            f"{what}: the log does not name {linked}\n{text}"
        victim_whole(victim, what)
        checks.nothing_registered(road.session)
        checks.unchanged(before, checks.machine_state(road.session), what)
        print(f"{what}: refused with {code}, the victim's files whole")

    # The wizard says why and stays on the options page.
    before = checks.machine_state(road.session)
    inst = road.open_welcome()
    road.to_options(inst)
    inst.type_path("C:\\Apps1")
    inst.click("install")
    box, window = inst.wait_message_box(SETUP_CAPTION, shot="linked-refused")
    assert box[1] == PATH_LINKED, f"the message reads {box[1]!r}"
    inst.answer_message_box(window, "Return")
    still_on(inst, "options", "after the refusal of a linked Bin")
    inst.click("cancel")
    assert inst.wait_exit(10) == EXIT["Cancelled"]
    victim_whole(victim, "the wizard")
    checks.unchanged(before, checks.machine_state(road.session), "the refusal in the wizard")


def link_after_install(road: Road):
    """After an install a user's folder takes the place of Bin, then of the
    whole product folder. The uninstaller never goes through the link: the
    victim's files, named like the product's, all stay. Either the link
    itself goes and the uninstall ends with 0 (Windows), or the link is left,
    named in the log, and it ends with 3 (Wine follows links when asked to
    remove one, so it must not be asked)."""
    session = road.session
    install_dir = "C:\\LinkApps"
    product = checks.product_dir(install_dir)
    for what, linked, runs_from in (
            ("Bin replaced by a link", product + "\\Bin", product),
            ("the product folder replaced by a link", product, None)):
        code = silent(road, f"/S /D={install_dir}", "/D=" + install_dir)
        assert code == EXIT["Installed"], f"{what}: the install exited with {code}"
        victim = make_victim(road, VICTIM + "-" + str(len(what)))
        link = session.unix_path(linked)
        aside = link + ".moved"
        os.rename(link, aside)
        os.symlink(victim, link)
        if runs_from is None:
            # The uninstaller the entry names now sits behind the link.
            shutil.copy2(os.path.join(aside, "Uninstall.exe"), os.path.join(victim, "Uninstall.exe"))
        log, log_arg = win_log(road, "through-link")
        program = session.start(f"the uninstaller ({what})", product + "\\Uninstall.exe", "/S", log_arg)
        code = program.wait_exit(90)
        text = read_log(log)
        victim_whole(victim, what)
        if code == UNINSTALL_EXIT["Ok"]:
            assert not os.path.lexists(link), f"{what}: ended with 0 but the link is there\n{text}"
        else:
            assert code == UNINSTALL_EXIT["Failed"], f"{what}: the uninstaller exited with {code}\n{text}"
            assert os.path.islink(link), f"{what}: ended with {code} but the link is gone\n{text}"
            assert "a link left, not followed " + linked in text, f"{what}: the log does not name it\n{text}"
        print(f"{what}: the uninstaller ended with {code}; the victim's files whole")
        # Clean up for the next case as an administrator would.
        os.unlink(link)
        shutil.rmtree(aside)
        shutil.rmtree(session.unix_path(install_dir), ignore_errors=True)
        session.wine("reg", "delete", checks.UNINSTALL_KEY, "/f", *registry_view(checks.UNINSTALL_KEY))
        session.wine("reg", "delete", checks.RUN_KEY, "/v", checks.RUN_VALUE, "/f", *registry_view(checks.RUN_KEY))


def removable_drive(road: Road):
    """D: is a removable disk (Wine's "floppy"): the wizard's default is
    C:\\Program Files, and /S into D: is refused (3) with the reason logged."""
    session = road.session
    done = session.wine("reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "d:", "/d", "floppy", "/f")
    assert done.returncode == 0, f"D: could not be made removable: {done.stderr!r}"
    session.stop_wine()  # the drive's kind is read as Wine starts
    inst = road.open_welcome()
    path = road.to_options(inst)
    assert path == checks.C_DEFAULT, f"the default on a removable D: is {path!r}"
    inst.click("close")
    assert inst.wait_exit(10) == EXIT["Cancelled"]
    before = checks.machine_state(session)
    log, log_arg = win_log(road, "removable")
    code = silent(road, "/S /D=D:\\Apps", log_arg, "/D=D:\\Apps")
    text = read_log(log)
    assert code == EXIT["BadDirectory"], f"/S into a removable D: exited with {code}\n{text}"
    assert "is no fixed disk" in text, text
    checks.unchanged(before, checks.machine_state(session), "the refused install into D:")


ROADS = {
    "linked_folders": (linked_folders, 200, {}),
    "link_after_install": (link_after_install, 300, {}),
    "removable_drive": (removable_drive, 200, {}),
}
