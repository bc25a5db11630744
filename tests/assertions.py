"""The one way the Python checks collect what failed: every check of a run is
made, each failure kept with its message, so one run shows them all; then a
report, an exit status, or an AssertionError holding every message."""
import sys


class Failures:
    """what: what the checks are of, heading the error's text. echo: a
    stream each failure is printed to as it is found, for long runs."""

    def __init__(self, what=None, echo=None):
        self.what = what
        self.echo = echo
        self.messages = []

    def add(self, message):
        self.messages.append(str(message))
        if self.echo is not None:
            print("FAIL:", message, file=self.echo, flush=True)

    def check(self, condition, message):
        """Keeps message when condition is false; returns whether it held,
        so that a check that needs this one can be skipped."""
        if not condition:
            self.add(message)
        return bool(condition)

    def equal(self, actual, expected, name):
        return self.check(actual == expected, f"{name}: expected {expected!r}, got {actual!r}")

    @property
    def ok(self):
        return not self.messages

    def status(self):
        """The process's exit status: 0 when nothing failed, else 1."""
        return 0 if self.ok else 1

    def report(self, stream=None, prefix=""):
        """Prints every failure on a line of its own; returns the exit status."""
        stream = stream or sys.stdout
        for message in self.messages:
            print(prefix + message, file=stream)
        return self.status()

    def text(self):
        lines = "\n  ".join(self.messages)
        return f"{self.what}:\n  {lines}" if self.what else lines

    def raise_if_any(self):
        if self.messages:
            raise AssertionError(self.text())
