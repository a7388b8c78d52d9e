"""Drives the Linux installer in a real X session, as a person would: real pointer and keyboard
events (xdotool) on a window under Xvfb, screenshots (ImageMagick) of every step.

Shared by the end-to-end tests and scripts/demo. Standard library only.
"""

from __future__ import annotations

import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

WINDOW_TITLE = "Harrow Launcher"
WINDOW_SIZE = (940, 620)

# Fixed layout of the 940 x 620 page, in window pixels, measured in WebKitGTK with the English
# texts. The window has one size and the page never reflows. The primary button is right-aligned,
# so a point a little inside its right end hits it whatever its label; the text-only secondary
# buttons sit left of it and move with the primary's label, hence one point per screen.
PRIMARY = (862, 579)
FOOTER_ROW_Y = 579
TITLE_CLOSE = (916, 27)
TITLE_MINIMIZE = (870, 27)
DRAG_HANDLE = (400, 27)
# Configure screen, fresh install.
INSTALL_DIR_FIELD = (400, 255)
BROWSE_INSTALL = (698, 255)
RESOURCE_DIR_FIELD = (400, 342)
DESKTOP_SHORTCUT_ROW = (300, 408)
LAUNCH_AFTER_ROW = (300, 442)
FIELD_ERROR_Y = 469
BACK = (731, 579)
# Configure screen, update (no data directory field).
UPDATE_INSTALL_DIR_FIELD = (400, 265)
UPDATE_LAUNCH_AFTER_ROW = (300, 453)
# Uninstall screens.
DELETE_APP_DATA_ROW = (300, 359)
CANCEL = (709, 579)
UNINSTALL_FAILED_CLOSE = (736, 579)


class DriverError(RuntimeError):
    pass


def run(args: list[str], env: dict[str, str] | None = None, timeout: float = 60) -> str:
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise DriverError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def wait_until(condition, timeout: float, what: str, interval: float = 0.1):
    """Polls until condition() is truthy; a hang becomes a clear failure, never a stuck run."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DriverError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class VirtualDisplay:
    """An Xvfb server of its own, found through -displayfd so that parallel runs never collide."""

    def __init__(self, size: str = "1280x800x24"):
        self.size = size
        self.process: subprocess.Popen | None = None
        self.display = ""

    def __enter__(self) -> "VirtualDisplay":
        if shutil.which("Xvfb") is None:
            raise DriverError("Xvfb is not installed (scripts/install-deps installs it)")
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            # -noreset: by default the server resets whenever its last client leaves, and a program
            # that connects during the reset fails to open the display.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise DriverError("Xvfb did not start")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc) -> None:
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


@dataclass
class Build:
    """Where the programs are: the installer and the demo core from one build folder."""
    root: Path

    @property
    def installer(self) -> Path:
        # The program's test variant: the driver waits on its ready file and the tests run scripts
        # in its page, switches the released program does not read.
        return self.root / "apps" / "installer-ui" / "src" / "gtk" / "installer-ui-test"

    @property
    def demo_core(self) -> Path:
        return self.root / "apps" / "demo-core" / "harrow-demo-core"

    def check(self) -> None:
        for program in (self.installer, self.demo_core):
            if not os.access(program, os.X_OK):
                raise DriverError(f"{program} is missing: build the project first (HARROW_TEST_SWITCHES on)")


# A key the page never uses: the page script below answers it by reporting "ready" again, which
# rewrites the ready file. Tests that give their own script do not type.
KEYS_TAKEN_KEY = "F9"
KEYS_TAKEN_SCRIPT = ("addEventListener('keydown', (event) => { if (event.key !== 'F9') return;"
                     " event.preventDefault();"
                     " window.webkit.messageHandlers.harrowTestReady.postMessage('ready'); }, true);")


@dataclass
class Installer:
    """One run of the installer program, with its own scratch folder and screenshot folder."""
    build: Build
    display: str
    work: Path
    shots: Path
    name: str
    extra_env: dict[str, str] = field(default_factory=dict)
    # True: the program talks to the accessibility bus (AT-SPI) of the session it runs in.
    accessible: bool = False
    process: subprocess.Popen | None = None
    window: str = ""
    step: int = 0
    stderr_path: Path | None = None

    @property
    def ready_file(self) -> Path:
        return self.work / "ready"

    @property
    def core_log(self) -> Path:
        return self.work / "core-log.txt"

    def environment(self) -> dict[str, str]:
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "XDG_DATA_HOME": str(self.work / "xdg-data"),
            "HARROW_TEST_READY_FILE": str(self.ready_file),
            "HARROW_TEST_SCRIPT_WHEN_READY": KEYS_TAKEN_SCRIPT,
            "HARROW_DEMO_LOG": str(self.core_log),
            # A test build may carry AddressSanitizer; GTK's and WebKit's caches live until exit.
            "ASAN_OPTIONS": env.get("ASAN_OPTIONS", "detect_leaks=0"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("HARROW_TEST_EXIT_WHEN_READY", None)
        env.update(self.extra_env)
        if self.accessible:
            env.pop("NO_AT_BRIDGE")
        return env

    def start(self, args: list[str], ready_timeout: float = 60, settle: float = 1.5) -> "Installer":
        self.work.mkdir(parents=True, exist_ok=True)
        self.shots.mkdir(parents=True, exist_ok=True)
        self.ready_file.unlink(missing_ok=True)
        self.stderr_path = self.work / "installer-stderr.txt"
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([str(self.build.installer), *args], env=self.environment(),
                                            stdout=subprocess.DEVNULL, stderr=stderr,
                                            start_new_session=True)
        try:
            wait_until(lambda: self.ready_file.exists() or self.process.poll() is not None, ready_timeout,
                       "the installer page to become ready")
        except DriverError as error:
            # What the program wrote so far (a sanitizer's reports, a warning of the web engine) is
            # the only trace of why it is stuck.
            raise DriverError(f"{error}; the installer's standard error ends with:\n{self.stderr_tail()}") from None
        if not self.ready_file.exists():
            raise DriverError(f"installer ended before its page was ready (exit {self.process.returncode}): "
                              f"{self.stderr()}")
        self.window = wait_until(self._find_window, 10, "the installer window")
        # The page's script has run; its first frame reaches the screen a moment later.
        time.sleep(settle)
        return self

    def _find_window(self) -> str:
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                              env=self.environment(), capture_output=True, text=True, timeout=10)
        ids = done.stdout.split()
        return ids[0] if ids else ""

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace") if self.stderr_path else ""

    def stderr_tail(self, lines: int = 30) -> str:
        return "\n".join(self.stderr().splitlines()[-lines:]) or "(nothing)"

    def geometry(self) -> tuple[int, int, int, int]:
        out = run(["xdotool", "getwindowgeometry", "--shell", self.window], self.environment())
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # Input ---------------------------------------------------------------------------------------

    def _xdotool(self, *args: str) -> None:
        run(["xdotool", *args], self.environment())

    def click(self, point: tuple[int, int], settle: float = 0.35) -> None:
        x, y = point
        # The pointer arrives first and the press follows a moment later, as with a hand on a mouse:
        # WebKit hit-tests the press where the last motion left the pointer.
        self._xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.1)
        self._xdotool("click", "1")
        time.sleep(settle)

    def type_into(self, point: tuple[int, int], text: str) -> None:
        """Clicks into a text field, selects what it holds and types over it."""
        self.click(point, settle=0.15)
        self._xdotool("key", "--clearmodifiers", "ctrl+a")
        if text:
            self._xdotool("type", "--delay", "25", text)
        else:
            self._xdotool("key", "BackSpace")
        self.wait_keys_taken()

    def wait_keys_taken(self) -> None:
        """Waits until the page has handled every key sent so far. WebKit queues key presses apart
        from pointer events, so on a busy machine a click right after typing reaches the page before
        the last letters do; the marker key comes after all of them."""
        self.ready_file.unlink(missing_ok=True)
        self._xdotool("key", KEYS_TAKEN_KEY)
        wait_until(self.ready_file.exists, 60, "the page to take the typed keys")

    def key(self, *keys: str, settle: float = 0.35) -> None:
        self._xdotool("key", "--clearmodifiers", *keys)
        time.sleep(settle)

    # Looking -------------------------------------------------------------------------------------

    def screenshot(self, label: str, settle: float = 0.5) -> Path:
        # The web view paints a moment after the page changes; the pause lets the frame arrive.
        time.sleep(settle)
        self.step += 1
        path = self.shots / f"{self.name}-{self.step:02d}-{label}.png"
        run(["import", "-window", self.window, str(path)], self.environment())
        return path

    def region(self, x: int, y: int, width: int, height: int) -> list[tuple[int, int, int]]:
        """The window's pixels in a rectangle, row by row, as RGB triples."""
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            run(["import", "-window", self.window, shot.name], self.environment())
            raw = subprocess.run(["convert", shot.name, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                                  "-depth", "8", "rgb:-"], capture_output=True, timeout=60, check=True).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]

    def red_pixels(self, x: int, y: int, width: int, height: int) -> int:
        """How many pixels in the rectangle have the page's error red (#f43f5e and its antialiasing)."""
        return sum(1 for r, g, b in self.region(x, y, width, height) if r > 170 and g < 110 and 50 < b < 150)

    def field_error_shown(self) -> bool:
        return self.red_pixels(190, FIELD_ERROR_Y - 6, 560, 12) > 20

    def footer_buttons(self) -> list[tuple[int, int]]:
        """The footer's buttons as (left, right) spans, found by their fill against the dark page."""
        row = self.region(0, FOOTER_ROW_Y, WINDOW_SIZE[0], 1)
        spans, start = [], None
        for x in range(len(row) // 2, len(row)):
            bright = max(row[x]) > 52
            if bright and start is None:
                start = x
            elif not bright and start is not None:
                if x - start > 24:
                    spans.append((start, x))
                start = None
        return spans

    def secondary(self) -> tuple[int, int]:
        """The footer's secondary button: the one left of the primary."""
        spans = wait_until(lambda: (s := self.footer_buttons()) and len(s) >= 2 and s, 5,
                           "the footer's secondary button")
        left, right = spans[-2]
        return ((left + right) // 2, FOOTER_ROW_Y)

    def screenshot_screen(self, label: str, settle: float = 0.5) -> Path:
        """The whole screen, for what lies outside the installer window (the folder picker)."""
        time.sleep(settle)
        self.step += 1
        path = self.shots / f"{self.name}-{self.step:02d}-{label}.png"
        run(["import", "-window", "root", str(path)], self.environment())
        return path

    def type_text(self, text: str) -> None:
        self._xdotool("type", "--delay", "25", text)
        time.sleep(0.3)

    def close_request(self) -> None:
        """The window manager's close (Alt+F4, a title bar's X): WM_DELETE_WINDOW sent to the window.
        Xvfb runs no window manager, so the message is sent the way one would send it."""
        send_delete_window(self.display, int(self.window))
        time.sleep(0.35)

    # The core --------------------------------------------------------------------------------------

    def core_running(self) -> bool:
        """Whether a core the installer started is running: a descendant process whose first
        argument is the silent switch every core start carries."""
        return any(args[1:2] == ["/S"] for args in descendants(self.process.pid)) if self.process else False

    def wait_core_started(self, records: int = 1, timeout: float = 20) -> None:
        wait_until(lambda: len(self.core_records()) >= records, timeout, f"core start number {records}")

    def wait_run_finished(self, timeout: float = 60, settle: float = 1.2) -> None:
        """Waits for the core to end and for the host to be done with the run (it removes the
        status file just before it tells the page), then for the page's redraw."""
        wait_until(lambda: not self.core_running(), timeout, "the core to finish")
        temp = Path(self.extra_env.get("TMPDIR", "/tmp"))
        wait_until(lambda: not any(temp.glob("corvane-*.status")), timeout, "the host to end the run")
        time.sleep(settle)

    def release(self) -> None:
        """Lets a demo core started with HARROW_DEMO_HOLD=<work>/release go on."""
        self.work.mkdir(parents=True, exist_ok=True)
        (self.work / "release").touch()

    # The end -------------------------------------------------------------------------------------

    def running(self) -> bool:
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout: float = 20) -> int:
        assert self.process is not None
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired as error:
            raise DriverError(f"installer still running after {timeout:.0f} s") from error

    def stop(self) -> None:
        """Ends a run that a test left behind (and the web processes it started)."""
        self.release()
        if self.process is None or self.process.poll() is not None:
            return
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def core_records(self) -> list[str]:
        """What the demo core recorded: one line per start, "<mode> <arguments>"."""
        return self.core_log.read_text().splitlines() if self.core_log.exists() else []


def descendant_pids(pid: int) -> list[int]:
    """Every process below pid, from /proc."""
    found, pending = [], [pid]
    while pending:
        parent = pending.pop()
        for task in Path(f"/proc/{parent}/task").glob("*"):
            try:
                children = [int(child) for child in (task / "children").read_text().split()]
            except OSError:
                continue
            found += children
            pending += children
    return found


def descendants(pid: int) -> list[list[str]]:
    """The argument lists of every process below pid, from /proc."""
    found, pending = [], [pid]
    while pending:
        parent = pending.pop()
        for task in Path(f"/proc/{parent}/task").glob("*"):
            try:
                children = (task / "children").read_text().split()
            except OSError:
                continue
            for child in children:
                pending.append(int(child))
                try:
                    raw = Path(f"/proc/{child}/cmdline").read_bytes()
                except OSError:
                    continue
                found.append([part.decode(errors="replace") for part in raw.split(b"\0") if part])
    return found


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display: str, window: int) -> None:
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise DriverError(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)
