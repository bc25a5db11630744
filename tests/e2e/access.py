"""The installer as a screen reader reads it: Active Accessibility from
another process, through acc_probe.exe (built beside window_probe.exe).

A window is named as acc_probe takes it: "0x<handle>", a title such as
wizard.TITLE, "title|class" or "|class". An element is a dict with id, name,
role, roleText, state, states, rect [left, top, width, height], action,
value and description; what the window does not give is None. roleText is
in the prefix's language: compare role numbers.
"""
import json
import os
import subprocess
import threading

from screen import WaitTimeout, wait_for
from wineenv import WINE, Program

# winuser.h
EVENT_OBJECT_CREATE = 0x8000
EVENT_OBJECT_FOCUS = 0x8005
EVENT_OBJECT_STATECHANGE = 0x800A
EVENT_OBJECT_NAMECHANGE = 0x800C
EVENT_OBJECT_VALUECHANGE = 0x800E
OBJID_CLIENT = -4
EXIT_WATCH_TIMED_OUT = 3
HOOK_TIMEOUT = 60  # the first program of a fresh prefix starts Wine's services too


def probe_path(road):
    return os.path.join(os.path.dirname(road.args.probe), "acc_probe.exe")


def _said(stderr):
    text = stderr.decode("utf-8", "replace")
    own = [line for line in text.splitlines() if line.startswith(("acc_probe:", "usage:"))]
    return "\n".join(own) or text[-2000:]


def _run(road, *args, timeout=60):
    try:
        done = road.session.wine(probe_path(road), *args, timeout=timeout)
    except subprocess.TimeoutExpired:
        # accDoDefaultAction is a call into the window's thread: a modal box
        # opened inside it holds the caller until the box closes.
        raise AssertionError(f"acc_probe {' '.join(args)} did not return in {timeout} s") from None
    if done.returncode != 0:
        raise AssertionError(f"acc_probe {' '.join(args)} exited with {done.returncode}: "
                             f"{_said(done.stderr)}")
    return [line.strip() for line in done.stdout.decode("utf-8").splitlines() if line.strip()]


def children(road, window):
    """The window's client object (id 0), then each of its children."""
    return [json.loads(line) for line in _run(road, "list", window) if line.startswith("{")]


def child(road, window, name):
    """The child named name, or None."""
    return next((c for c in children(road, window)[1:] if c["name"] == name), None)


def do_default(road, window, name):
    """The default action of the child named name, as a screen reader's
    "click" does it; fails unless the window answered S_OK."""
    _run(road, "do", window, name)


def focus(road, window):
    """The element that has the keyboard focus, or None."""
    lines = _run(road, "focus", window)
    return json.loads(lines[-1]) if lines else None


class Watch:
    """acc_probe watch in the background: the WinEvents of the window's
    process from the moment the constructor returns, each a dict with event,
    hwnd (numbers), object and child. As a context manager it ends the
    watcher on the way out; with count 0 it watches for timeout seconds."""

    def __init__(self, road, window, count=0, timeout=600):
        self.what = f"acc_probe watch {window!r}"
        self.count = count
        self._events, self._ready = [], False
        self._lock = threading.Lock()
        session = road.session
        session.ensure_server()
        with open(session.log_path, "ab") as log:
            popen = subprocess.Popen(
                [WINE, probe_path(road), "watch", window, str(count), str(int(timeout * 1000))],
                env=session.env, stdout=subprocess.PIPE, stderr=log, cwd=session.prefix)
        self.program = Program(self.what, popen)
        session.programs.append(self.program)  # the session reaps it when it closes
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        wait_for(f"{self.what} to hook the events", self._hooked, HOOK_TIMEOUT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _read(self):
        for raw in self.program.popen.stdout:
            line = raw.decode("utf-8", "replace").strip()
            with self._lock:
                if line == "ready":
                    self._ready = True
                elif line.startswith("{"):
                    event = json.loads(line)
                    event["event"], event["hwnd"] = int(event["event"], 16), int(event["hwnd"], 16)
                    self._events.append(event)

    def _ended(self):
        # Every line it printed has been read once the reader is done.
        return not self.program.running() and not self._reader.is_alive()

    def _hooked(self):
        with self._lock:
            if self._ready:
                return True
        if self._ended():
            raise AssertionError(f"{self.what} ended before hooking the events "
                                 f"(exit code {self.program.popen.returncode})")
        return False

    def events(self):
        with self._lock:
            return list(self._events)

    def wait_event(self, what, match, timeout=10):
        """The first event for which match(event) is true, waiting for it."""
        def found():
            hit = next((e for e in self.events() if match(e)), None)
            if hit is None and self._ended():
                raise AssertionError(f"{self.what} ended without {what}; it saw {self.events()}")
            return hit
        try:
            return wait_for(what, found, timeout)
        except WaitTimeout:
            raise WaitTimeout(f"timed out after {timeout:g} s waiting for {what}; "
                              f"{self.what} saw {self.events()}") from None

    def finish(self, timeout=60):
        """Waits for the watcher to end on its own: the events, once it saw
        its count (or, with count 0, once its time was up)."""
        code = self.program.wait_exit(timeout)
        self._reader.join(timeout)
        if code == EXIT_WATCH_TIMED_OUT:
            raise AssertionError(f"{self.what} saw {len(self.events())} of {self.count} events: "
                                 f"{self.events()}")
        if code != 0:
            raise AssertionError(f"{self.what} exited with {code}")
        return self.events()

    def stop(self):
        if self.program.running():
            self.program.popen.kill()
        self.program.popen.wait()
        self._reader.join(10)
        return self.events()
