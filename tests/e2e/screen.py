"""One virtual X display and what a person does on it: look, point, press, type.

Everything here talks to the display through xdotool, xwininfo and
ImageMagick's import, so it sees exactly what a user would see. Waits poll
the screen with a deadline and fail naming what they waited for.
"""
import ctypes
import os
import re
import signal
import subprocess
import time

from PIL import Image, ImageChops

SCREEN = (1280, 1024)
POLL = 0.05


class WaitTimeout(AssertionError):
    pass


def wait_for(what, probe, timeout, interval=POLL):
    """Calls probe until it returns something truthy; that is the result."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() > deadline:
            raise WaitTimeout(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def die_with_parent():
    # Xvfb and the wineserver must not outlive a harness killed by the CTest timeout.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Window:
    def __init__(self, wid, name, cls, x, y, w, h):
        self.wid, self.name, self.cls = wid, name, cls
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def size(self):
        return (self.w, self.h)

    @property
    def centre(self):
        return (self.x + self.w // 2, self.y + self.h // 2)

    def __repr__(self):
        return f"<{self.name!r} {self.cls} {self.w}x{self.h}+{self.x}+{self.y}>"


_TREE_LINE = re.compile(
    r'^\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+'
    r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)')


class Display:
    """A private Xvfb; gone when close() runs or the harness dies."""

    def __init__(self, log_path):
        read_end, write_end = os.pipe()
        self._log = open(log_path, "ab")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=self._log, stderr=self._log,
            preexec_fn=die_with_parent)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start (see %s)" % log_path)
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()

    # --- looking -------------------------------------------------------

    def _run(self, *args, check=True):
        return subprocess.run(args, env=self.env, check=check, capture_output=True).stdout

    def windows(self):
        """The visible top-level windows, topmost last."""
        visible = set(self._run("xdotool", "search", "--onlyvisible", "--class", ".",
                                check=False).split())
        # xwininfo fails when a window goes while it reads the list: read again.
        for _ in range(5):
            listing = subprocess.run(["xwininfo", "-root", "-children"], env=self.env,
                                     capture_output=True)
            if listing.returncode == 0:
                break
        else:
            listing.check_returncode()
        tree = listing.stdout.decode("utf-8", "replace")
        found = []
        for line in tree.splitlines():
            m = _TREE_LINE.match(line)
            if not m or str(int(m.group(1), 16)).encode() not in visible:
                continue
            found.append(Window(int(m.group(1), 16), m.group(2) or "", m.group(4) or "",
                                int(m.group(7)), int(m.group(8)),
                                int(m.group(5)), int(m.group(6))))
        return found

    def find(self, name=None, cls=None, size=None):
        def match(w):
            return ((name is None or w.name == name) and
                    (cls is None or w.cls.lower() == cls.lower()) and
                    (size is None or w.size == tuple(size)) and w.w > 1)
        return [w for w in self.windows() if match(w)]

    def wait_window(self, what, timeout=30, **query):
        return wait_for(f"window {what} ({query})", lambda: (self.find(**query) or [None])[0],
                        timeout)

    def wait_window_gone(self, what, window, timeout=15):
        wait_for(f"window {what} {window} to go",
                 lambda: all(w.wid != window.wid for w in self.windows()), timeout)

    def pointer(self):
        out = self._run("xdotool", "getmouselocation", "--shell").decode()
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"])

    def capture(self):
        """The whole screen as an RGB image."""
        raw = self._run("import", "-window", "root", "-depth", "8", "rgb:-")
        return Image.frombytes("RGB", SCREEN, raw)

    def capture_window(self, window):
        return self.capture().crop((window.x, window.y, window.x + window.w,
                                    window.y + window.h))

    # --- pointing and typing --------------------------------------------

    def move(self, x, y):
        # No --sync: it waits for a motion that never comes when the pointer
        # is there already. Requests of one xdotool run reach the server
        # before the next run starts, so order is kept anyway.
        self._run("xdotool", "mousemove", str(x), str(y))

    def press(self, x, y):
        self.move(x, y)
        self._run("xdotool", "mousedown", "1")

    def release(self):
        self._run("xdotool", "mouseup", "1")

    def click(self, x, y):
        self.press(x, y)
        self.release()

    def key(self, *keys):
        self._run("xdotool", "key", "--delay", "30", *keys)

    def type_text(self, text):
        self._run("xdotool", "type", "--delay", "30", text)


def region_differs(a, b, threshold=24, min_pixels=1):
    """True when at least min_pixels pixels differ by more than threshold."""
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).convert("L")
    hist = diff.histogram()
    return sum(hist[threshold + 1:]) >= min_pixels


def matching_share(a, b, threshold=16):
    """The share of pixels of a and b within threshold on every channel."""
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB"))
    worst = ImageChops.lighter(ImageChops.lighter(*diff.split()[:2]), diff.split()[2])
    hist = worst.histogram()
    return sum(hist[:threshold + 1]) / float(a.size[0] * a.size[1])


def is_uniform(image, spread=24):
    lo, hi = zip(*image.convert("RGB").getextrema())
    return all(h - l <= spread for l, h in zip(lo, hi))
