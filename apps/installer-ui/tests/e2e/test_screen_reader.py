"""The Linux installer as a screen reader sees it: the real program under Xvfb, its web view's
accessibility tree read over AT-SPI (the bus that Orca listens to), in both languages. One walk per
language: welcome, configure, a run that fails, Retry from the keyboard, a run that succeeds, done.
At each screen the headings, controls, progress bar and alerts must carry the roles and names that
the page tests find in Chromium's tree; the run must raise the events a screen reader follows:
the bar's value, the alert that appears on failure, the focus on Retry and on each new screen.

Needs Debian's at-spi2-core, dbus and python3-pyatspi. The test starts a D-Bus session of its own
(dbus-run-session), in which the accessibility bus starts on demand, and runs under Debian's
/usr/bin/python3, where pyatspi lives.

Run: python3 test_screen_reader.py   (HARROW_E2E_BUILD names the build folder)
"""

from __future__ import annotations

import json
import os
import re
import shutil
import sys
import unittest
from pathlib import Path

OWN_BUS = "HARROW_E2E_OWN_BUS"
if os.environ.get(OWN_BUS) != "1":
    os.environ[OWN_BUS] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__),
                                   *sys.argv[1:]])

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import driver  # noqa: E402
from driver import LAUNCH_AFTER_ROW, PRIMARY  # noqa: E402

REPO = Path(__file__).resolve().parents[4]
BUILD = driver.Build(Path(os.environ.get("HARROW_E2E_BUILD", REPO / "build" / "linux-debug")))
SHOTS = Path(os.environ.get("HARROW_E2E_SHOTS", REPO / "build" / "e2e-screenshots"))
WORK = Path(os.environ.get("HARROW_E2E_WORK", REPO / "build" / "e2e-work"))
PAGE = REPO / "apps" / "installer-ui" / "page" / "installer.html"

# A wait only stops a stuck run; a busy machine may take long to build the web tree.
PATIENCE = 60


def page_texts() -> dict[str, dict[str, str]]:
    """Both text tables, read from the page's own `copy` literal (one `key: "text",` a line)."""
    source = PAGE.read_text(encoding="utf-8")
    start = source.index("const copy = {")
    tables: dict[str, dict[str, str]] = {}
    current = None
    for line in source[start:].splitlines()[1:]:
        if (match := re.fullmatch(r"\s*(en|zhCn): \{", line)):
            current = tables.setdefault(match.group(1), {})
        elif (match := re.fullmatch(r'\s*(\w+): (".*"),', line)) and current is not None:
            current[match.group(1)] = json.loads(match.group(2))
        elif line.strip() == "};":
            return tables
    raise AssertionError("the page's text tables were not found")


TEXTS = page_texts()

# AT-SPI roles under the names the page tests give Chromium's roles, so both tables read alike.
ROLES = {
    pyatspi.ROLE_PUSH_BUTTON: "button",
    pyatspi.ROLE_CHECK_BOX: "checkbox",
    pyatspi.ROLE_ENTRY: "textbox",
    pyatspi.ROLE_PROGRESS_BAR: "progressbar",
    pyatspi.ROLE_HEADING: "heading",
    pyatspi.ROLE_NOTIFICATION: "alert",
}


def line(node) -> str | None:
    kind = ROLES.get(node.getRole())
    if kind is None:
        return None
    states = node.getState()
    attributes = dict(a.split(":", 1) for a in node.getAttributes())
    text = f'{kind} "{node.name}"'
    if kind == "heading":
        text = f'heading{attributes.get("level", "?")} "{node.name}"'
    elif kind == "progressbar":
        text += f" = {node.queryValue().currentValue:g}"
    elif kind == "alert":
        content = node.queryText()
        text = f'alert "{content.getText(0, content.characterCount)}"'
    if kind == "checkbox":
        text += " checked" if states.contains(pyatspi.STATE_CHECKED) else " unchecked"
    if kind in ("button", "checkbox", "textbox") and not states.contains(pyatspi.STATE_SENSITIVE):
        text += " disabled"
    if attributes.get("live", "off") != "off":
        text += f" live={attributes['live']}"
    return text


def tree_lines(node) -> list[str]:
    found = []
    if (text := line(node)) is not None:
        found.append(text)
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            found += tree_lines(child)
    return found


class Listener:
    """The events a screen reader follows, as (type, role of the source, name of the source, detail)."""

    TYPES = ("object:state-changed:focused", "object:property-change:accessible-value", "object:children-changed:add")

    def __init__(self) -> None:
        self.events: list[tuple[str, str, str, str]] = []
        pyatspi.Registry.registerEventListener(self._on_event, *self.TYPES)

    def close(self) -> None:
        pyatspi.Registry.deregisterEventListener(self._on_event, *self.TYPES)

    def _on_event(self, event) -> None:
        try:
            source = event.source
            if event.type.startswith("object:children-changed"):
                child = event.any_data
                detail = ROLES.get(child.getRole(), "") if child is not None else ""
            else:
                detail = str(event.detail1)
            self.events.append((event.type, ROLES.get(source.getRole(), source.getRoleName()), source.name, detail))
        except Exception:  # noqa: BLE001 - an object that died before its event was read is no event
            pass

    def pump(self) -> None:
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def take(self) -> list[tuple[str, str, str, str]]:
        self.pump()
        taken, self.events = self.events, []
        return taken


class ScreenReaderTest(unittest.TestCase):
    display: driver.VirtualDisplay

    @classmethod
    def setUpClass(cls) -> None:
        BUILD.check()
        cls.display = driver.VirtualDisplay().__enter__()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.display.__exit__(None, None, None)

    def open(self, language: str, code: str) -> tuple[driver.Installer, Path]:
        work = WORK / f"screen-reader-{language}"
        shutil.rmtree(work, ignore_errors=True)
        (work / "tmp").mkdir(parents=True)
        # A file where the installation directory's parent should be: the first run fails.
        blocker = work / "blocker"
        blocker.write_text("in the way\n")
        installer = driver.Installer(BUILD, self.display.display, work, SHOTS, f"screen-reader-{language}",
                                     extra_env={"TMPDIR": str(work / "tmp"), "HARROW_DEMO_STEP_MS": "400"},
                                     accessible=True)
        self.addCleanup(installer.stop)
        installer.start(["--installer", str(BUILD.demo_core), "--install-dir", str(blocker / "app"),
                         "--resource-dir", str(work / "data"), "--language", code])
        return installer, blocker

    def application(self, installer: driver.Installer):
        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == installer.process.pid:
                    return app
            return None
        return driver.wait_until(find, PATIENCE, "the installer on the accessibility bus")

    def wait_tree(self, app, listener: Listener, expected: list[str | re.Pattern], what: str) -> list[str]:
        """The web tree is built on the first request and libatspi caches what it read: ask again,
        with a cleared cache, until the tree is the expected one or the wait gives up. An expected
        line is a text or, where a value is the run's own, a pattern."""
        seen: list[list[str]] = [[]]

        def fits(text: str, want: str | re.Pattern) -> bool:
            return want.fullmatch(text) is not None if isinstance(want, re.Pattern) else text == want

        def matches():
            listener.pump()
            app.clearCache()
            seen[0] = tree_lines(app)
            return len(seen[0]) == len(expected) and all(map(fits, seen[0], expected))
        try:
            driver.wait_until(matches, PATIENCE, what, interval=0.5)
        except driver.DriverError:
            self.assertEqual(seen[0], expected, what)
        return seen[0]

    def wait_event(self, listener: Listener, wanted, what: str) -> list[tuple[str, str, str, str]]:
        """Collects events until one matches wanted(event); returns all collected."""
        collected: list[tuple[str, str, str, str]] = []

        def arrived():
            collected.extend(listener.take())
            return any(wanted(event) for event in collected)
        try:
            driver.wait_until(arrived, PATIENCE, what, interval=0.2)
        except driver.DriverError:
            self.fail(f"{what}: no such event among {collected}")
        return collected

    def test_walk_in_both_languages(self) -> None:
        for language, code in (("en", "1033"), ("zhCn", "2052")):
            with self.subTest(language=language):
                self.walk(language, code)

    def walk(self, language: str, code: str) -> None:
        t = TEXTS[language]
        listener = Listener()
        self.addCleanup(listener.close)
        installer, blocker = self.open(language, code)
        app = self.application(installer)
        frames = [app.getChildAtIndex(i) for i in range(app.childCount)]
        self.assertIn("Harrow Launcher", [f.name for f in frames if f is not None], "the window's name")

        titlebar = [f'button "{t["minimize"]}"', f'button "{t["close"]}"']
        self.wait_tree(app, listener, [*titlebar, f'heading1 "{t["welcomeTitle"]}"', f'button "{t["continue"]}"'],
                       "the welcome screen")

        def configure_screen(launch_after: str) -> list[str]:
            return [
                *titlebar,
                f'heading2 "{t["configureTitle"]}"',
                f'textbox "{t["programLocation"]}"',
                f'button "{t["browse"]}"',
                f'textbox "{t["dataLocation"]}"',
                f'button "{t["browse"]}"',
                f'checkbox "{t["desktopShortcut"]}" checked',
                f'checkbox "{t["launchAfter"]}" {launch_after}',
                'alert "" live=assertive',
                f'button "{t["back"]}"',
                f'button "{t["install"]}"',
            ]

        listener.take()
        installer.click(PRIMARY, settle=0.8)
        # The option is clicked once its screen is the active one: on a busy machine the screen
        # change can take longer than the settle time, and a click before it lands nowhere.
        self.wait_tree(app, listener, configure_screen("checked"), "the configure screen")
        installer.click(LAUNCH_AFTER_ROW)
        self.wait_tree(app, listener, configure_screen("unchecked"), "the launch option turned off")
        focused = [e for e in listener.take() if e[0].endswith("focused") and e[3] == "1"]
        self.assertIn(("object:state-changed:focused", "heading", t["configureTitle"], "1"), focused)

        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        events = self.wait_event(listener, lambda e: e[:3] == ("object:state-changed:focused", "button", t["retry"]),
                                 "the focus on Retry after the failure")
        self.assertIn(("object:children-changed:add", "landmark", "", "alert"), events, "the failure's alert appears")
        values = [e for e in events if e[0] == "object:property-change:accessible-value" and e[1] == "progressbar"]
        self.assertTrue(values, "the bar's value changes are sent")
        # The bar stays where the failed run left it, and the message carries the core's exit code.
        self.wait_tree(app, listener, [
            *titlebar,
            f'heading2 "{t["installFailed"]}"',  # not live: the alert alone announces the failure
            re.compile(rf'progressbar "{re.escape(t["installFailed"])}" = \d+'),
            re.compile(rf'alert "{re.escape(t["installFailed"])} \(\d+\)\. '
                       rf'{re.escape(t["installFailedDetail"])}" live=assertive'),
            f'button "{t["retry"]}"',
        ], "the failed run")
        installer.screenshot("failed")

        # Retry from the keyboard: the failure left the focus on it.
        blocker.unlink()
        installer.key("Return")
        installer.wait_core_started(records=2)
        installer.wait_run_finished()
        events = self.wait_event(
            listener, lambda e: e[:3] == ("object:state-changed:focused", "heading", t["completeTitle"]),
            "the focus on the done screen's title")
        values = [e for e in events if e[0] == "object:property-change:accessible-value" and e[1] == "progressbar"]
        self.assertTrue(values, "the retried run's value changes are sent")
        self.wait_tree(app, listener, [*titlebar, f'heading2 "{t["completeTitle"]}"', f'button "{t["finish"]}"'],
                       "the done screen")
        installer.screenshot("done")
        # From the title, Tab reaches Finish: the done screen has no control of its own.
        installer.key("Tab")
        installer.key("Return")
        self.assertEqual(installer.wait_exit(30), 0, installer.stderr())


if __name__ == "__main__":
    unittest.main(verbosity=2)
