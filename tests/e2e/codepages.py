"""Roads on machines of other code pages, and paths no code page holds.

The same wizard under code page 936 (Simplified Chinese), 950 (Traditional
Chinese) and 1252 (Western): each page's picture, the message boxes' texts
and everything the install leaves must be the same as under 936. And a
folder whose name GBK cannot spell, typed and given with /D=."""
import json
import os

import checks
from checks import D_DEFAULT, EXIT, QUESTION_CAPTION, SETUP_CAPTION, silent, z_drive
from screen import WaitTimeout, matching_share, wait_for
from wizard import PATH_FIELD, PROGRESS_BAR, SLIDESHOW

LOCALES = [("936", "zh_CN.UTF-8"), ("950", "zh_TW.UTF-8"), ("1252", "en_US.UTF-8")]
BAD_PATH = "C:\\Kelvo|x"  # refused before the earlier installation is looked for
# What may differ between two pictures of one page: a caret's blink, a
# pixel of anti-aliasing.
SAME_PAGE_SHARE = 0.995


def masked(image, rects):
    """The picture with the animated parts (slideshow, bar) blanked."""
    image = image.convert("RGB").copy()
    for x, y, w, h in rects:
        image.paste((0, 0, 0), (x, y, x + w, y + h))
    return image


class PageBook:
    """The pictures of every page under one code page."""

    def __init__(self):
        self.pages, self.boxes = {}, {}


def park_mouse(inst):
    """Off the window: no button is lit in any picture."""
    inst.session.display.move(2, 2)


def settled(inst, window, mask):
    """The window's picture once two captures in a row agree (a hover
    picture may still be on its way out)."""
    def same_twice():
        first = masked(inst.session.display.capture_window(window), mask)
        second = masked(inst.session.display.capture_window(window), mask)
        return second if matching_share(first, second, threshold=0) == 1.0 else None
    return wait_for("the window's picture to settle", same_twice, 10, interval=0.1)


def capture(inst, book, page, shot_label, mask=()):
    park_mouse(inst)
    window = inst.main()
    book.pages[page] = settled(inst, window, mask)
    inst.shot(shot_label)


def box_texts(inst, caption, book, name, answer, timeout=30):
    box, window = inst.wait_message_box(caption, timeout=timeout, shot=f"{name}-box")
    book.boxes[name] = box[:2]
    inst.answer_message_box(window, answer)


def walk(road, code_page, locale):
    """The whole wizard under one code page, over an earlier installation."""
    book = PageBook()
    inst = road.installer(what=f"kelvo_setup.exe under code page {code_page}")
    park_mouse(inst)
    inst.start(extra_env={"LC_ALL": locale})
    inst.main(timeout=60)
    inst.wait_page("welcome")
    capture(inst, book, "welcome", f"{code_page}-welcome")
    inst.click("close")
    box = inst.wait_confirm_box(shot=f"{code_page}-confirm")
    park_mouse(inst)
    book.pages["confirm"] = settled(inst, box, ())
    inst.click_box("cancel")
    inst.session.display.wait_window_gone("the confirmation box", box)
    inst.click("licence link")
    inst.wait_page("licence")
    capture(inst, book, "licence", f"{code_page}-licence")
    inst.click("accept")
    inst.wait_page("options")
    wait_for("the path field's first text", inst.path_text, 10)
    capture(inst, book, "options", f"{code_page}-options")
    inst.type_path(BAD_PATH)
    inst.click("install")
    box_texts(inst, SETUP_CAPTION, book, "error", "Return")
    inst.type_path(D_DEFAULT)
    inst.click("install")
    box_texts(inst, QUESTION_CAPTION, book, "overwrite", "y")
    inst.wait_page("progress")
    capture(inst, book, "progress", f"{code_page}-progress", mask=(SLIDESHOW, PROGRESS_BAR))
    inst.wait_page("finish", timeout=120)
    inst.toggle("run now")
    capture(inst, book, "finish", f"{code_page}-finish")
    inst.click("finish")
    code = inst.wait_exit(30)
    assert code == EXIT["Installed"], f"code page {code_page}: the installer exited with {code}"
    return book


def same_pages(reference, book, code_page):
    expect = checks.Failures(f"code page {code_page} differs from 936")
    for page, picture in reference.pages.items():
        share = matching_share(picture, book.pages[page])
        expect.check(share >= SAME_PAGE_SHARE, f"the {page} page: {share:.4f} of its pixels as under 936")
    for name, texts in reference.boxes.items():
        expect.check(book.boxes[name] == texts, f"the {name} box reads {book.boxes[name]!r}, under 936 {texts!r}")
    expect.raise_if_any()


def every_code_page(road):
    """Welcome, confirmation box, licence, options, an error box, the
    overwrite question, progress and finish look and read the same under
    950 and 1252 as under 936; the install leaves the same names and values,
    and the uninstaller takes them all."""
    before = checks.machine_state(road.session)
    # An earlier installation, so that every walk meets the overwrite question.
    code = silent(road, "the first install")
    assert code == EXIT["Installed"], f"the first install exited with {code}"
    reference = None
    for code_page, locale in LOCALES:
        book = walk(road, code_page, locale)
        road.verify_install(D_DEFAULT, auto_start=True)
        if reference is None:
            reference = book
        else:
            same_pages(reference, book, code_page)
        print(f"code page {code_page}: the same pages, texts, names and values as under 936")
    road.uninstall(D_DEFAULT, before)


ROADS = {
    "every_code_page": (every_code_page, 400, {}),
}


def read_shortcut(road, name):
    """A shortcut of the install as Windows reads it (link_probe.exe)."""
    probe = os.path.join(os.path.dirname(road.args.probe), "link_probe.exe")
    path = z_drive(checks.shell_entries(road.session)[name])
    done = road.session.wine(probe, path)
    assert done.returncode == 0, f"link_probe could not read {name}: {done.returncode}"
    return json.loads(done.stdout.decode("utf-8"))


def shortcuts_name(road, install_dir):
    """Every shortcut's item id list names the program in install_dir, and
    its working folder is the product folder. (Wine 8 writes a link's path
    field in the ANSI code page only, so a name outside it reads back as
    '?' there; the item id list, which the shell resolves first, keeps it.)"""
    product = checks.product_dir(install_dir)
    expect = checks.Failures("shortcuts of a folder outside GBK")
    for name in checks.shell_entries(road.session):
        if name.endswith(".url"):
            continue
        link = read_shortcut(road, name)
        program = product + ("\\Uninstall.exe" if "卸载" in name else "\\Tarnix.exe")
        expect.check(link["idlist"].lower() == program.lower(), f"{name}: names {link['idlist']!r}, not {program!r}")
        expect.check(link["workdir"].lower() == product.lower(), f"{name}: works in {link['workdir']!r}")
        expect.equal(link["hotkey"], checks.HOT_KEY, f"{name} hot key")
    expect.raise_if_any()


def type_path_letter_by_letter(inst, text):
    """Types a path one letter at a time, each read back before the next.
    xdotool types a letter outside the keyboard's map by remapping a spare
    key for a moment; on a loaded machine the key can arrive after the map
    is back, as another letter or as none. Such a letter is erased, or a
    lost one typed, again."""
    inst.click(PATH_FIELD)
    inst.session.display.key("ctrl+a", "BackSpace")
    wait_for("the path field to be empty", lambda: inst.path_text() == "", 10)
    for at, letter in enumerate(text):
        want = text[:at + 1]
        for _ in range(3):
            inst.session.display.type_text(letter)
            try:
                wait_for(f"the path field to read {want!r}", lambda: inst.path_text() == want, 5)
                break
            except WaitTimeout:
                got = inst.path_text() or ""
                if got == text[:at]:
                    continue  # the key came while the map was not there: nothing arrived
                assert got.startswith(text[:at]) and len(got) == at + 1, \
                    f"the path field reads {got!r} while typing {want!r}"
                inst.session.display.key("BackSpace")
                wait_for("the stray letter to go", lambda: inst.path_text() == text[:at], 5)
        else:
            raise AssertionError(f"{letter!r} could not be typed into the path field")


def outside_gbk(road):
    """Folders whose names GBK cannot spell (Korean, Thai, an emoji), under
    code page 936: typed into the path field and given with /D=. The product
    goes there, the entry and the Run value name it, the shortcuts lead to it,
    and the uninstaller takes everything away."""
    before = checks.machine_state(road.session)
    typed = "C:\\한국어 폴더"
    given = "C:\\ภาษาไทย \U0001F600"
    for how, install_dir in (("typed", typed), ("/D=", given)):
        if how == "typed":
            inst = road.open_welcome()
            road.to_options(inst)
            type_path_letter_by_letter(inst, install_dir)
            inst.shot("path-typed")
            road.install(inst)
            inst.toggle("run now")
            road.finish_and_exit(inst)
        else:
            code = silent(road, f"/S /D={install_dir}", "/D=" + install_dir)
            assert code == EXIT["Installed"], f"/D={install_dir} exited with {code}"
        checks.product_tree(road.session, install_dir, road.args.stage, road.args.manifest)
        checks.registration(road.session, install_dir, auto_start=True)
        shortcuts_name(road, install_dir)
        print(f"{how} {install_dir}: installed there, registered and linked")
        road.uninstall(install_dir, before)


ROADS["outside_gbk"] = (outside_gbk, 300, {})
