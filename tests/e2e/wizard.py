"""The installer as a person sees it: its pages, where its buttons are, and
how to tell which page is showing.

Coordinates are client coordinates of the 511 x 401 main window at 96 DPI;
every page covers the window exactly. At another DPI the installer draws
everything that much larger (px), and a page is recognised by the skin's 2x
picture brought to that scale. A page is recognised by a picture of the skin
(resources/png) that only that page shows at that place.
"""
import json
import math
import os

from PIL import Image

from screen import WaitTimeout, is_uniform, matching_share, region_differs, wait_for

MAIN_SIZE = (511, 401)
BOX_SIZE = (340, 150)
TITLE = "Kelvo"

# name: (x, y, width, height)
BUTTONS = {
    "minimise": (443, 3, 31, 23),
    "close": (474, 3, 36, 23),
    "licence link": (180, 375, 47, 12),
    "next": (348, 368, 71, 23),
    "cancel": (427, 368, 71, 23),
    "accept": (348, 368, 71, 23),
    "browse": (402, 145, 70, 25),
    "install": (348, 368, 71, 23),
    "finish": (427, 368, 71, 23),
}
BOX_BUTTONS = {"ok": (185, 122, 71, 23), "cancel": (263, 122, 71, 23)}
CHECK_BOXES = {"agreement": (12, 372, 12, 16), "auto-start": (39, 199, 12, 16),
               "run now": (57, 165, 12, 16)}
CHECK_BOX_IDS = {"agreement": 1016, "auto-start": 1017, "run now": 1018}
PATH_FIELD = (69, 145, 326, 25)
PATH_FIELD_ID = 1013
LICENCE_TEXT = (16, 131, 479, 220)
SLIDESHOW = (1, 95, 479, 259)
PROGRESS_BAR = (38, 321, 434, 18)
HEADER_POINT = (250, 30)  # background of the header on every page

# page: [(picture, part of it, where that part lies on the page)]
SIGNATURES = {
    "welcome": [("157", None, (1, 67))],
    "licence": [("152", (0, 0, 508, 12), (1, 95)), ("149", (1, 67, 509, 95), (1, 67))],
    "options": [("159", (0, 0, 508, 70), (1, 67))],
    "progress": [("163", None, (1, 67))],
    "finish": [("166+165", (0, 0, 508, 60), (1, 67))],
    "confirm": [("168", (0, 30, 340, 115), (0, 30))],
}
MESSAGE_TEXT_ID = 0xFFFF  # the text of a message box


def px(value, dpi):
    """A 96-DPI length at dpi, rounded half away from zero as the installer does."""
    n = value * dpi
    return (n + 48) // 96 if n >= 0 else -((-n + 48) // 96)


def area_scaled(double, dpi):
    """A 2x picture at dpi, each pixel the exact area average the installer
    takes (PIL's BOX filter weighs the edges otherwise), rows then columns."""
    size = (px(double.size[0] // 2, dpi), px(double.size[1] // 2, dpi))
    image = double.convert("RGBA")
    for axis in (1, 0):
        image = _area_along(image, size[axis], axis)
    return image


def _area_along(image, target, axis):
    n = image.size[axis]
    if n == target:
        return image
    g = math.gcd(n, target)
    up, down = target // g, n // g
    w, h = image.size
    if up * w * h * 4 <= 200_000_000:
        # Each pixel made `up` long, then blocks of `down` averaged: exact.
        big = image.resize((w * up, h) if axis == 0 else (w, h * up), Image.NEAREST)
        return big.reduce((down, 1) if axis == 0 else (1, down))
    return _area_by_hand(image, target, axis)


def _area_by_hand(image, target, axis):
    """The same average pixel by pixel, premultiplied, where the exact way
    through PIL would need too large a picture."""
    n = image.size[axis]
    taps = []
    for i in range(target):
        lo, hi = i * n, (i + 1) * n  # in 1/target of a pixel
        s, row = lo // target, []
        while s * target < hi:
            row.append((s, (min(hi, (s + 1) * target) - max(lo, s * target)) / n))
            s += 1
        taps.append(row)
    w, h = image.size
    source = image.load()
    out = Image.new("RGBA", (target, h) if axis == 0 else (w, target))
    pixels = out.load()
    for o in range(h if axis == 0 else w):
        for i, row in enumerate(taps):
            r = g = b = a = 0.0
            for s, weight in row:
                p = source[s, o] if axis == 0 else source[o, s]
                wa = weight * p[3]
                r, g, b, a = r + p[0] * wa, g + p[1] * wa, b + p[2] * wa, a + wa
            colour = (int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5)) if a > 0 else (0, 0, 0)
            pixels[(i, o) if axis == 0 else (o, i)] = colour + (int(a + 0.5),)
    return out


def scaled(rect, dpi):
    return tuple(px(v, dpi) for v in rect)


def centre(rect):
    x, y, w, h = rect
    return (x + w // 2, y + h // 2)


def edges(rect):
    """(x, y, width, height) -> (left, top, right, bottom) for cropping."""
    x, y, w, h = rect
    return (x, y, x + w, y + h)


class Pictures:
    """The skin's pictures as the installer shows them at dpi."""

    def __init__(self, folder, dpi=96):
        self.folder = folder
        self.dpi = dpi
        self._cache = {}

    def get(self, name):
        if name not in self._cache:
            if "+" in name:
                # A page background with a translucent picture over it at (1,67).
                under, over = (self.get(n) for n in name.split("+"))
                x, y = px(1, self.dpi), px(67, self.dpi)
                base = under.crop((x, y, x + over.size[0], y + over.size[1])).convert("RGBA")
                self._cache[name] = Image.alpha_composite(base, over.convert("RGBA"))
            elif self.dpi == 96:
                path = os.path.join(self.folder, name + ".png")
                self._cache[name] = Image.open(path).convert("RGBA")
            else:
                double = Image.open(os.path.join(self.folder, "2x", name + ".png")).convert("RGBA")
                self._cache[name] = area_scaled(double, self.dpi)
        return self._cache[name]


class Shots:
    """Numbered pictures of one road, in the order it took them."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(folder):
            if name.endswith(".png"):
                os.remove(os.path.join(folder, name))

    def path(self, label):
        self.count += 1
        return os.path.join(self.folder, "%02d-%s.png" % (self.count, label.replace(" ", "-")))


class Installer:
    """One run of the installer executable in a session."""

    def __init__(self, session, exe, pictures, shots, probe=None, what="kelvo_setup.exe"):
        self.session, self.exe, self.pictures = session, exe, pictures
        self.display = session.display
        self.shots = shots
        self.probe_exe = probe
        self.what = what
        self.program = None
        self.cls = os.path.basename(exe)
        self.dpi = pictures.dpi
        self.main_size = scaled(MAIN_SIZE, self.dpi)
        self.box_size = scaled(BOX_SIZE, self.dpi)

    def scaled(self, rect):
        """A 96-DPI rectangle or point of the layout where this installer shows it."""
        return scaled(rect, self.dpi)

    # --- process and windows --------------------------------------------

    def start(self, *args, extra_env=None, cwd=None):
        self._started = (args, extra_env, cwd, _log_size(self.session.log_path))
        self.program = self.session.start(self.what, self.exe, *args, extra_env=extra_env,
                                          cwd=cwd)
        return self.program

    def main(self, timeout=10):
        what = f"the installer's main window {TITLE!r} {self.main_size}"
        try:
            return wait_for(what, self._shown, timeout)
        except _DesktopLost:
            # Wine gave up starting its desktop on a loaded machine, and the
            # installer had no window to make: not its fault. It starts once
            # more on a new desktop, with the whole time again.
            print(f"Wine gave up on the desktop while {self.what} started: starting it again")
            args, extra_env, cwd, _ = self._started
            self.session.restart_desktop(self.probe_exe)
            self.start(*args, extra_env=extra_env, cwd=cwd)
            self._started = self._started[:3] + (None,)  # once only
            return wait_for(what, self._shown, timeout)

    def _shown(self):
        found = self.main_or_none()
        if not found and self.program and not self.program.running():
            log_from = self._started[3]
            if log_from is not None and self.probe_exe and _desktop_failed(self.session.log_path, log_from):
                raise _DesktopLost()
            raise AssertionError(f"{self.what} ended with exit code "
                                 f"{self.program.popen.returncode} and no main window")
        return found

    def main_or_none(self):
        found = self.display.find(name=TITLE, cls=self.cls, size=self.main_size)
        return found[0] if found else None

    def confirm_box(self, timeout=10):
        return self.display.wait_window("the confirmation box", timeout, cls=self.cls,
                                        size=self.box_size)

    def wait_exit(self, timeout=20):
        return self.program.wait_exit(timeout)

    def screen_point(self, point, window=None):
        window = window or self.main()
        return (window.x + point[0], window.y + point[1])

    # --- acting -----------------------------------------------------------

    def click(self, button, window=None):
        rect = BUTTONS[button] if isinstance(button, str) else button
        self.display.click(*self.screen_point(centre(self.scaled(rect)), window))

    def click_box(self, button):
        box = self.confirm_box()
        x, y = centre(self.scaled(BOX_BUTTONS[button]))
        self.display.click(box.x + x, box.y + y)

    def toggle(self, check_box):
        """Clicks a check box and waits for its picture to change."""
        window = self.main()
        rect = CHECK_BOXES[check_box]
        before = self.capture_rect(rect, window)
        self.click(rect, window)
        wait_for(f"the {check_box} check box to repaint after a click",
                 lambda: region_differs(before, self.capture_rect(rect)), 10)

    def hover_barrier(self, button):
        """Returns once the window has handled every input sent before it.

        The hover picture of a button changes only when the window's thread
        reads the move; input is read in order, so whatever came earlier has
        been handled by then.
        """
        window = self.main()
        rect = BUTTONS[button]
        header = self.scaled(HEADER_POINT)
        self.display.move(*self.screen_point(header, window))
        idle = wait_for(f"the {button} button to show no hover",
                        lambda: _stable(lambda: self.capture_rect(rect)), 10)
        self.display.move(*self.screen_point(centre(self.scaled(rect)), window))
        wait_for(f"the {button} button to show its hover picture",
                 lambda: region_differs(idle, self.capture_rect(rect)), 10)
        self.display.move(*self.screen_point(header, window))

    def type_path(self, text):
        """Replaces the path field's text the way a user would: select all, type."""
        self.click(PATH_FIELD)
        self.display.key("ctrl+a")
        self.display.type_text(text)
        wait_for(f"the path field to read {text!r}", lambda: self.path_text() == text, 15)

    # --- looking ----------------------------------------------------------

    def capture_rect(self, rect, window=None):
        """The window's part of a 96-DPI layout rectangle, at this installer's scale."""
        window = window or self.main()
        x, y, w, h = self.scaled(rect)
        return self.display.capture().crop((window.x + x, window.y + y,
                                            window.x + x + w, window.y + y + h))

    def page_matches(self, page, image):
        for picture, part, at in SIGNATURES[page]:
            ref = self.pictures.get(picture)
            x, y = self.scaled(at)
            if part:
                ref = ref.crop(self.scaled(part))
            got = image.crop((x, y, x + ref.size[0], y + ref.size[1]))
            if matching_share(got, ref.convert("RGB")) < 0.97:
                return False
        return True

    def current_page(self, window=None):
        window = window or self.main_or_none()
        if window is None:
            return None
        image = self.display.capture_window(window)
        return next((p for p in SIGNATURES if p != "confirm" and self.page_matches(p, image)),
                    None)

    def wait_page(self, page, timeout=20, shot=None):
        def shown():
            window = self.main_or_none()
            if window is None:
                return None
            image = self.display.capture_window(window)
            return image if self.page_matches(page, image) else None
        try:
            image = wait_for(f"the {page} page", shown, timeout)
        except WaitTimeout as e:
            raise WaitTimeout(f"{e}; showing instead: {self.current_page()}") from None
        if shot:
            self.shot(shot)
        return image

    def wait_confirm_box(self, shot=None, timeout=10):
        box = self.confirm_box(timeout)
        wait_for("the confirmation box's picture",
                 lambda: self.page_matches("confirm", self.display.capture_window(box)), timeout)
        if shot:
            self.shot(shot)
        return box

    def shot(self, label):
        """Saves the installer's windows, and any box over them, as one picture."""
        screen = self.display.capture()
        windows = [w for w in self.display.windows() if w.w > 1 and w.h > 1]
        if windows:
            left = max(min(w.x for w in windows), 0)
            top = max(min(w.y for w in windows), 0)
            screen = screen.crop((left, top, max(w.x + w.w for w in windows),
                                  max(w.y + w.h for w in windows)))
        screen.save(self.shots.path(label))

    def controls(self):
        """The installer's windows and controls, read through the probe."""
        done = self.session.wine(self.probe_exe, timeout=60)
        # A probe that failed has seen nothing: that is no empty screen.
        if done.returncode != 0:
            raise RuntimeError(f"window_probe exited with {done.returncode}: "
                               f"{done.stderr.decode('utf-8', 'replace')[-2000:]}")
        windows = [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()
                   if line.startswith("{")]
        return windows

    def control(self, control_id):
        for window in self.controls():
            if _size(window) != self.main_size:
                continue
            for child in window["children"]:
                if child["id"] == control_id:
                    return child
        return None

    def path_text(self):
        field = self.control(PATH_FIELD_ID)
        return field["text"] if field else None

    def check_box(self, check_box):
        """The probe's view of a check box: "checked", "enabled", ..."""
        box = self.control(CHECK_BOX_IDS[check_box])
        if box is None:
            raise AssertionError(f"no {check_box} check box ({CHECK_BOX_IDS[check_box]})")
        return box

    def checked(self, check_box):
        return self.check_box(check_box)["checked"]

    def message_boxes(self):
        """(caption, text, button texts) of every message box on the screen."""
        boxes = []
        for window in self.controls():
            texts = [c["text"] for c in window["children"]
                     if c["id"] == MESSAGE_TEXT_ID and c["class"].lower() == "static"]
            if window["class"] == "#32770" and texts:
                buttons = [c["text"] for c in window["children"]
                           if c["class"].lower() == "button"]
                boxes.append((window["text"], texts[0], buttons))
        return boxes

    def wait_message_box(self, caption, timeout=15, shot=None):
        def found():
            for box in self.message_boxes():
                if box[0] == caption:
                    return box
            return None
        box = wait_for(f"a message box captioned {caption!r}", found, timeout, interval=0.2)
        window = self.display.wait_window(f"the message box {caption!r}", timeout, name=caption)
        if shot:
            self.shot(shot)
        return box, window

    def answer_message_box(self, window, key):
        """Answers a message box by keyboard (its buttons have accelerators)."""
        self.display.move(*window.centre)
        self.display.key(key)
        self.display.wait_window_gone("message box", window)


class _DesktopLost(Exception):
    pass


def _log_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def _desktop_failed(path, since):
    try:
        with open(path, "rb") as log:
            log.seek(since)
            return b"explorer process failed to start" in log.read()
    except OSError:
        return False


def _size(window):
    left, top, right, bottom = window["rect"]
    return (right - left, bottom - top)


def _stable(capture):
    first = capture()
    return first if not region_differs(first, capture()) else None


def is_filled(image):
    return not is_uniform(image)
