"""Wine prefixes for the end-to-end roads.

One template prefix per build tree, made once by wineboot; every road gets
a fresh copy of it with its own Xvfb and its own wineserver, so roads can
run side by side and nothing a road started outlives it.

The road's wineserver stays up from its first program to its end. Left to
itself a server ends a moment after its last program, and the next one
starts a new server and wineboot: slow, and a program that starts while a
server is being born can fail in Wine's own loader ("failed to map the
shared user data").
"""
import fcntl
import hashlib
import os
import re
import shutil
import subprocess
import tempfile

from screen import Display, die_with_parent, wait_for

WINE = os.environ.get("KELVO_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("KELVO_WINESERVER", "/usr/lib/wine/wineserver")
# Raise it when the recipe below changes: older templates are then remade.
TEMPLATE_RECIPE = "5"
STAMP = ".e2e-template"
QUICK_LAUNCH = ("AppData", "Roaming", "Microsoft", "Internet Explorer", "Quick Launch")

WINE_ENV = {
    # Wine's own errors and what the installer tells a debugger go to the
    # road's log: the evidence when a program cannot make a window at all.
    "WINEDEBUG": "-all,err+all,warn+debugstr",
    "LC_ALL": "zh_CN.UTF-8",  # ANSI code page 936
    "WINEARCH": "win64",
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
}
def _wine_version():
    return subprocess.run([WINE, "--version"], capture_output=True, text=True).stdout.strip()


def _env(prefix, display):
    env = dict(display.env)
    env.update(WINE_ENV, WINEPREFIX=str(prefix))
    return env


def user_dir(prefix):
    users = os.path.join(prefix, "drive_c", "users")
    names = [n for n in os.listdir(users) if n != "Public"]
    if len(names) != 1:
        raise RuntimeError(f"expected one user folder in {users}, found {names}")
    return os.path.join(users, names[0])


def make_user_folders_real(prefix):
    """Wine links Desktop, Documents, Templates... to the Linux home's
    folders; a road must never write there, so they become folders of
    their own."""
    for path in links_leaving(prefix):
        if os.path.isdir(path):
            os.unlink(path)
            os.mkdir(path)


def links_leaving(prefix):
    """Symbolic links below drive_c that point out of the prefix."""
    top = os.path.realpath(prefix)
    found = []
    for root, dirs, files in os.walk(os.path.join(prefix, "drive_c")):
        for name in dirs + files:
            path = os.path.join(root, name)
            if os.path.islink(path) and not os.path.realpath(path).startswith(top + os.sep):
                found.append(path)
    return found


def map_drive_d(prefix, mapped=True):
    link = os.path.join(prefix, "dosdevices", "d:")
    if os.path.lexists(link):
        os.unlink(link)
    if mapped:
        os.makedirs(os.path.join(prefix, "drive_d"), exist_ok=True)
        os.symlink("../drive_d", link)


def make_template(prefix, log_path, fresh=False):
    """wineboot once; later calls find the stamp and return at once, unless
    fresh asks for a new prefix."""
    prefix = os.path.abspath(prefix)
    want = f"{TEMPLATE_RECIPE} {_wine_version()}"
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp = os.path.join(prefix, STAMP)
        if not fresh and os.path.exists(stamp) and open(stamp).read() == want:
            print(f"template prefix {prefix} is ready")
            return
        shutil.rmtree(prefix, ignore_errors=True)
        display = Display(log_path)
        try:
            env = _env(prefix, display)
            with open(log_path, "ab") as log:
                def run(*args):
                    subprocess.run(args, env=env, stdout=log, stderr=log, timeout=300)
                run(WINE, "wineboot", "-i")
                # No window manager: Wine would wait 2 s on every hidden managed window.
                run(WINE, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/d", "N", "/f")
                # A program that faults ends with its backtrace in the road's
                # log instead of waiting behind Wine's crash dialog.
                run(WINE, "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                    "/t", "REG_DWORD", "/d", "0", "/f")
                run(WINESERVER, "-w")
        finally:
            display.close()
        make_user_folders_real(prefix)
        # Every Windows profile has it; a fresh Wine prefix does not.
        os.makedirs(os.path.join(user_dir(prefix), *QUICK_LAUNCH), exist_ok=True)
        map_drive_d(prefix)
        leaks = links_leaving(prefix)
        if leaks:
            raise RuntimeError(f"template links out of the prefix: {leaks}")
        with open(stamp, "w") as f:
            f.write(want)
        print(f"made template prefix {prefix}")


class Program:
    """A Windows program started through wine; its exit code is wine's."""

    def __init__(self, what, popen):
        self.what, self.popen = what, popen

    def running(self):
        return self.popen.poll() is None

    def wait_exit(self, timeout=20):
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {self.what} to exit")

    def assert_running(self, when):
        if not self.running():
            raise AssertionError(f"{self.what} ended {when} (exit code {self.popen.returncode})")


class Session:
    """A prefix with its own display and wineserver; with a template, a fresh
    copy of it."""

    def __init__(self, prefix, template=None, keep=False):
        self.prefix = os.path.abspath(prefix)
        self.template = template and os.path.abspath(template)
        self.name = os.path.basename(self.prefix)
        self.log_path = self.prefix + ".log"
        self.keep = keep or not template
        self.programs = []
        self.display = None
        self.server = None
        self.desktop_ready = False

    def __enter__(self):
        source = self.template or self.prefix
        if not os.path.exists(os.path.join(source, STAMP)):
            raise RuntimeError(f"no prefix made at {source}")
        self._stop_leftovers()
        if self.template:
            shutil.rmtree(self.prefix, ignore_errors=True)
            os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
            subprocess.run(["cp", "-a", self.template, self.prefix], check=True)
            os.remove(os.path.join(self.prefix, STAMP))
        leaks = links_leaving(self.prefix)
        if leaks:
            raise RuntimeError(f"prefix links out of itself: {leaks}")
        open(self.log_path, "w").close()
        self.display = Display(self.log_path)
        with open(self.prefix + ".xvfb", "w") as f:
            f.write(str(self.display.proc.pid))
        self.env = _env(self.prefix, self.display)
        return self

    def __exit__(self, exc_type, exc, tb):
        self.close()
        if exc_type is None and not self.keep:
            shutil.rmtree(self.prefix, ignore_errors=True)
        return False

    def _stop_leftovers(self):
        # A road killed from outside may have left its server and display.
        if os.path.isdir(self.prefix):
            env = dict(os.environ, WINEPREFIX=self.prefix)
            subprocess.run([WINESERVER, "-k"], env=env, capture_output=True)
            subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=60)
        try:
            os.kill(int(open(self.prefix + ".xvfb").read()), 15)
        except (OSError, ValueError):
            pass

    def close(self):
        if self.display is None:
            return
        self.stop_wine()
        for program in self.programs:
            try:
                program.popen.wait(10)
            except subprocess.TimeoutExpired:
                program.popen.kill()
                program.popen.wait()
        self.display.close()
        self.display = None
        os.remove(self.prefix + ".xvfb")

    # --- programs --------------------------------------------------------

    def ensure_server(self):
        """The road's own server, up until stop_wine(); it ends with the
        harness if the harness is killed."""
        if self.server is not None and self.server.poll() is None:
            return
        with open(self.log_path, "ab") as log:
            self.server = subprocess.Popen([WINESERVER, "--foreground", "--persistent"], env=self.env,
                                           stdout=log, stderr=log, preexec_fn=die_with_parent)

        def listening():
            if self.server.poll() is not None:
                raise RuntimeError(f"the wineserver ended at once with {self.server.returncode} "
                                   f"(see {self.log_path})")
            # It works in the folder where its clients find its socket.
            return os.path.exists(f"/proc/{self.server.pid}/cwd/socket")
        wait_for("the road's wineserver to listen", listening, 30)

    def start(self, what, exe, *args, extra_env=None, cwd=None):
        self.ensure_server()
        if os.path.exists(exe):
            exe = os.path.abspath(exe)  # programs run in the prefix's folder
        env = dict(self.env)
        env.update(extra_env or {})
        log = open(self.log_path, "ab")
        popen = subprocess.Popen([WINE, exe, *args], env=env, stdout=log, stderr=log,
                                 cwd=cwd or self.prefix)
        log.close()
        program = Program(what, popen)
        self.programs.append(program)
        return program

    def wine(self, *args, timeout=60, extra_env=None):
        """Runs a program to its end and gives what it printed. The output
        goes through files, not pipes: a system process the program starts
        (services, the desktop) outlives it and would hold a pipe open."""
        self.ensure_server()
        env = dict(self.env, **(extra_env or {}))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([WINE, *args], env=env, stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())

    def ready_desktop(self, probe):
        """The first program of a fresh prefix starts Wine's desktop process;
        one that starts while the desktop is still coming up can find no
        desktop to make windows on. So the probe, which needs the desktop
        too, goes first and the caller waits for it. On a loaded machine Wine
        may give up on the desktop ("The explorer process failed to start",
        yet the probe ends well): the next program asks again."""
        if self.desktop_ready:
            return
        for attempt in range(3):
            done = self.wine(probe, timeout=120)
            said = done.stderr.decode("utf-8", "replace")
            if done.returncode != 0:
                raise RuntimeError(f"the prefix's desktop did not come up: the probe exited with "
                                   f"{done.returncode}: {said[-2000:]}")
            if "explorer process failed to start" not in said:
                self.desktop_ready = True
                return
            print(f"Wine gave up on the desktop at the probe's run {attempt + 1}: asking again")
        raise RuntimeError("the prefix's desktop did not come up after three tries")

    def restart_desktop(self, probe):
        """After Wine gave up on its desktop, programs of the same server find
        no window driver: the server goes, and a new desktop is asked for."""
        self.stop_wine()
        self.desktop_ready = False
        self.ready_desktop(probe)

    def stop_wine(self, timeout=60):
        """Ends every program of the prefix and waits for the server to save."""
        subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True)
        try:
            subprocess.run([WINESERVER, "-w"], env=self.env, capture_output=True, timeout=timeout)
            if self.server is not None:
                self.server.wait(timeout)
        except subprocess.TimeoutExpired:
            if self.server is None:
                raise
            self.server.kill()
            self.server.wait()
        self.server = None

    def processes(self):
        """(pid, Windows executable name, command line) of the prefix's processes."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    environ = f.read().split(b"\0")
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if f"WINEPREFIX={self.prefix}".encode() not in environ:
                continue
            exe = argv[0].decode("utf-8", "replace")
            name = exe.replace("/", "\\").rsplit("\\", 1)[-1]
            found.append((int(pid), name, exe))
        return found

    def wait_process(self, name, timeout=20):
        return wait_for(f"process {name}",
                        lambda: [p for p in self.processes() if p[1] == name], timeout)

    # --- registry ------------------------------------------------------

    def reg_values(self, key):
        """The values of a key (text as text, a DWORD as "0x<hex>"), or None
        when the key does not exist. Read through an exported .reg file,
        which is UTF-16: every character survives, whatever the code page."""
        out = self.prefix + ".export.reg"
        # In English, so that a key that is not there can be told from a
        # tool that failed.
        export = ("reg", "export", key, "Z:" + out.replace("/", "\\"), "/y", *registry_view(key))
        done = self.wine(*export, extra_env={"LC_ALL": "C.UTF-8"})
        if done.returncode != 0:
            said = (done.stdout + done.stderr).decode("utf-8", "replace")
            if "Unable to find the specified registry key" in said:
                return None
            raise RuntimeError(f"reg export {key} failed with {done.returncode}: {said[-2000:]}")
        if not os.path.exists(out):
            raise RuntimeError(f"reg export {key} wrote no file")
        with open(out, "rb") as f:
            text = f.read().decode("utf-16")
        os.remove(out)
        values, section = {}, None
        for line in text.replace("\\\r\n  ", "").splitlines():
            if line.startswith("["):
                section = line.strip("[]")
                continue
            if section is None or section.lower() != key.lower().replace("hklm\\", "hkey_local_machine\\")\
                    .replace("hkcu\\", "hkey_current_user\\"):
                continue
            match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
            if not match:
                continue
            name, data = _unescape(match.group(1)), match.group(2)
            if data.startswith('"'):
                values[name] = _unescape(data[1:-1])
            elif data.startswith("dword:"):
                values[name] = "0x%x" % int(data[6:], 16)
            else:
                values[name] = data
        return values

    def reg_add(self, key, name, value):
        done = self.wine("reg", "add", key, "/v", name, "/d", value, "/f", *registry_view(key))
        if done.returncode != 0:
            raise RuntimeError(f"reg add {key} {name} failed: {done.stderr!r}")

    # --- files ---------------------------------------------------------

    def unix_path(self, windows_path):
        drive, rest = windows_path[0].lower(), windows_path[2:].lstrip("\\")
        base = os.path.realpath(os.path.join(self.prefix, "dosdevices", drive + ":"))
        return os.path.join(base, *[p for p in rest.split("\\") if p])

    def user_dir(self):
        return user_dir(self.prefix)

    def snapshot(self, skip=()):
        """Names, sizes and contents (a digest) of everything on C: and D:,
        volatile folders left out."""
        tree = {}
        for drive in ("drive_c", "drive_d"):
            top = os.path.join(self.prefix, drive)
            for root, dirs, files in os.walk(top):
                rel_root = os.path.relpath(root, self.prefix)
                dirs[:] = [d for d in dirs
                           if not any(_under(os.path.join(rel_root, d), s) for s in skip)]
                for d in dirs:
                    tree[os.path.join(rel_root, d)] = "dir"
                for name in files:
                    path = os.path.join(root, name)
                    rel = os.path.join(rel_root, name)
                    if not any(_under(rel, s) for s in skip):
                        tree[rel] = (os.lstat(path).st_size, _digest(path))
        return tree



def registry_view(key):
    """The installer keeps its keys below HKLM\\Software in the 32-bit view
    (WOW6432Node to a 64-bit program): reg.exe is told so. Wine's own
    settings stay in the 64-bit one."""
    lower = key.lower()
    if lower.startswith(("hklm\\software\\", "hkey_local_machine\\software\\")) and \
            not lower.split("\\")[2:3] == ["wine"]:
        return ("/reg:32",)
    return ()


def _unescape(text):
    return re.sub(r'\\(.)', r'\1', text)


def _digest(path):
    if os.path.islink(path):
        return "link " + os.readlink(path)
    with open(path, "rb") as f:
        return hashlib.blake2b(f.read(), digest_size=16).hexdigest()


def _under(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


def z_drive(path):
    """A Linux path as Wine's programs name it: on Z:, which maps /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_gone(what, path, timeout=30):
    wait_for(f"{what} ({path}) to be removed", lambda: not os.path.lexists(path), timeout)
