"""End-to-end tests of the Linux installer: the real program in a real X session (Xvfb), driven
with pointer and keyboard events, against the demo core. Each test checks what the core was given,
what is on disk and the exit code, and leaves a screenshot per step in build/e2e-screenshots/.

Run: python3 test_installer.py [-k name]   (HARROW_E2E_BUILD names the build folder)
"""

from __future__ import annotations

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import driver  # noqa: E402
from driver import (BACK, BROWSE_INSTALL, CANCEL, DELETE_APP_DATA_ROW, DESKTOP_SHORTCUT_ROW, INSTALL_DIR_FIELD,  # noqa: E402
                    LAUNCH_AFTER_ROW, PRIMARY, RESOURCE_DIR_FIELD, TITLE_CLOSE, UNINSTALL_FAILED_CLOSE,
                    UPDATE_LAUNCH_AFTER_ROW)

REPO = Path(__file__).resolve().parents[4]
BUILD = driver.Build(Path(os.environ.get("HARROW_E2E_BUILD", REPO / "build" / "linux-debug")))
SHOTS = Path(os.environ.get("HARROW_E2E_SHOTS", REPO / "build" / "e2e-screenshots"))
WORK = Path(os.environ.get("HARROW_E2E_WORK", REPO / "build" / "e2e-work"))

STATUS_ARG = re.compile(r'^/STATUS_FILE="(?P<path>.*/corvane-(?P<kind>installer|uninstaller)-\d+-\d+\.status)"$')

display: driver.VirtualDisplay | None = None


def setUpModule() -> None:
    global display
    BUILD.check()
    display = driver.VirtualDisplay().__enter__()


def tearDownModule() -> None:
    if display is not None:
        display.__exit__(None, None, None)


class InstallerTest(unittest.TestCase):
    def setUp(self) -> None:
        self.name = self._testMethodName.removeprefix("test_")
        self.work = WORK / self.name
        shutil.rmtree(self.work, ignore_errors=True)
        (self.work / "tmp").mkdir(parents=True)
        self.app = self.work / "app"
        self.data = self.work / "data"
        # A demo core given HARROW_DEMO_HOLD with this file waits for the run's release().
        self.hold_file = str(self.work / "release")

    def open(self, args: list[str], **env: str) -> driver.Installer:
        # The core's status file goes to the temporary folder: a private one, to check it is cleaned.
        env.setdefault("TMPDIR", str(self.work / "tmp"))
        env.setdefault("HARROW_DEMO_STEP_MS", "250")
        installer = driver.Installer(BUILD, display.display, self.work, SHOTS, self.name, extra_env=env)
        self.addCleanup(installer.stop)
        return installer.start(args)

    def open_fresh(self, **env: str) -> driver.Installer:
        return self.open(["--installer", str(BUILD.demo_core), "--install-dir", str(self.app),
                          "--resource-dir", str(self.data), "--version", "2.1.0"], **env)

    def preinstall(self) -> None:
        """Installs with the demo core itself, so that uninstall mode has something to remove."""
        subprocess.run([str(BUILD.demo_core), "/S", f'/INSTALL_DIR="{self.app}"', f'/RESOURCE_DIR="{self.data}"',
                        f'/STATUS_FILE="{self.work / "preinstall.status"}"', "/NO_RUN_AFTER_INSTALL"],
                       env={**os.environ, "HARROW_DEMO_STEP_MS": "0"}, check=True, timeout=30)

    def open_uninstall(self, **env: str) -> driver.Installer:
        self.preinstall()
        return self.open(["--uninstaller", str(self.app / "uninstall.exe"), "--install-dir", str(self.app)], **env)

    # Checks ----------------------------------------------------------------------------------------

    def assert_core_args(self, record: str, expected: list[str], kind: str) -> None:
        """One core start as recorded: the words before and after the status file argument must be
        exactly the expected ones; the status file lies in the temporary folder and is gone."""
        words = record.split(" ")
        status = [i for i, word in enumerate(words) if STATUS_ARG.match(word)]
        self.assertEqual(len(status), 1, record)
        match = STATUS_ARG.match(words[status[0]])
        self.assertEqual(match["kind"], kind)
        self.assertEqual(Path(match["path"]).parent, self.work / "tmp")
        self.assertFalse(Path(match["path"]).exists(), "the status file is removed after the run")
        self.assertEqual(words[:status[0]] + ["<status>"] + words[status[0] + 1:], expected, record)

    def install_args(self, *extra: str, resource: Path | None = None) -> list[str]:
        return ["install", "/S", f'/INSTALL_DIR="{self.app}"', f'/RESOURCE_DIR="{resource or self.data}"',
                "<status>", "/NO_RUN_AFTER_INSTALL", *extra]

    def assert_installed(self, shortcut: bool = True) -> None:
        for name in ("Harrow Launcher.exe", "uninstall.exe", "args.txt"):
            self.assertTrue((self.app / name).exists(), name)
        self.assertEqual((self.app / "desktop-shortcut.txt").exists(), shortcut)

    def wait_application_started(self, installer: driver.Installer, starts: int) -> list[str]:
        """The application runs on its own after the installer has gone; its record may come later."""
        driver.wait_until(lambda: len(installer.core_records()) >= starts and (self.app / "launched.txt").exists(),
                          15, "the application's start")
        return installer.core_records()

    def assert_launched_without_arguments(self) -> None:
        record = (self.app / "launched.txt").read_text()
        self.assertIn("args: \n", record)

    def assert_exits_cleanly(self, installer: driver.Installer, timeout: float = 30) -> None:
        self.assertEqual(installer.wait_exit(timeout), 0, installer.stderr())

    # Install modes ---------------------------------------------------------------------------------

    def test_fresh_install_with_launch_after_starts_the_application_and_ends(self) -> None:
        # The core holds its run, so that the installing screen is still there to be seen.
        installer = self.open_fresh(HARROW_DEMO_HOLD=self.hold_file)
        installer.screenshot("welcome")
        installer.click(PRIMARY, settle=0.8)
        installer.screenshot("configure")
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.screenshot("installing")
        installer.release()
        self.assert_exits_cleanly(installer)

        records = self.wait_application_started(installer, 2)
        self.assertEqual(len(records), 2, records)
        self.assert_core_args(records[0], self.install_args(), "installer")
        self.assertEqual(records[1].rstrip(), "application")
        self.assert_installed()
        self.assertTrue((self.data / "app-data.txt").exists())
        self.assert_launched_without_arguments()

    def test_fresh_install_without_launch_after_shows_finish_and_closes(self) -> None:
        installer = self.open_fresh()
        installer.click(PRIMARY, settle=0.8)
        installer.click(LAUNCH_AFTER_ROW)
        installer.click(DESKTOP_SHORTCUT_ROW)
        installer.screenshot("options-off")
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.screenshot("complete")
        self.assertTrue(installer.running(), "the complete screen waits for Finish")

        installer.click(PRIMARY)  # Finish
        self.assert_exits_cleanly(installer)
        records = installer.core_records()
        self.assertEqual(len(records), 1, records)
        self.assert_core_args(records[0], self.install_args("/NO_DESKTOP_SHORTCUT"), "installer")
        self.assert_installed(shortcut=False)
        self.assertFalse((self.app / "launched.txt").exists())

    def test_refused_directories_typed_by_hand_show_a_message_and_start_nothing(self) -> None:
        installer = self.open_fresh()
        installer.click(PRIMARY, settle=0.8)
        cases = [
            ("relative-install-dir", "relative/app", str(self.data)),
            ("data-inside-install-dir", str(self.app), str(self.app / "data")),
        ]
        for label, install_dir, resource_dir in cases:
            with self.subTest(label):
                installer.type_into(INSTALL_DIR_FIELD, install_dir)
                installer.type_into(RESOURCE_DIR_FIELD, resource_dir)
                installer.click(PRIMARY, settle=0.8)
                installer.screenshot(label)
                self.assertTrue(installer.field_error_shown(), "the refusal is shown under the form")
                self.assertEqual(installer.core_records(), [])
                self.assertTrue(installer.running())
        self.assertFalse(self.app.exists(), "nothing was installed")

        installer.click(TITLE_CLOSE)
        self.assert_exits_cleanly(installer)

    def test_failed_run_shows_the_failure_and_retry_installs(self) -> None:
        # A file where the installation directory's parent should be: the core cannot create the
        # directory and fails; once the file is gone, Retry succeeds.
        blocker = self.work / "blocker"
        blocker.write_text("in the way\n")
        self.app = blocker / "app"
        installer = self.open(["--installer", str(BUILD.demo_core), "--install-dir", str(self.app),
                               "--resource-dir", str(self.data)])
        installer.click(PRIMARY, settle=0.8)
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.screenshot("failed")
        self.assertGreater(installer.red_pixels(190, 360, 560, 110), 100, "the error panel is shown")
        self.assertTrue(installer.running())

        blocker.unlink()
        installer.click(PRIMARY)  # Retry
        self.assert_exits_cleanly(installer)
        records = self.wait_application_started(installer, 3)
        self.assertEqual([r.split(" ")[0] for r in records], ["install", "install", "application"], records)
        for record in records[:2]:
            self.assert_core_args(record, self.install_args(), "installer")
        self.assert_installed()
        self.assert_launched_without_arguments()

    def test_update_passes_the_existing_data_directory_and_finishes(self) -> None:
        existing = self.work / "existing-data"
        installer = self.open(["--installer", str(BUILD.demo_core), "--install-dir", str(self.app),
                               "--resource-dir", str(existing), "--fresh-install", "0"])
        installer.click(PRIMARY, settle=0.8)
        installer.click(UPDATE_LAUNCH_AFTER_ROW)
        installer.screenshot("configure-update")
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.screenshot("complete")
        installer.click(PRIMARY)  # Finish
        self.assert_exits_cleanly(installer)
        records = installer.core_records()
        self.assertEqual(len(records), 1, records)
        self.assert_core_args(records[0], self.install_args(resource=existing), "installer")
        self.assert_installed()

    def test_back_keeps_the_typed_paths(self) -> None:
        installer = self.open_fresh()
        installer.click(PRIMARY, settle=0.8)
        other = self.work / "other app"
        installer.type_into(INSTALL_DIR_FIELD, str(other))
        installer.click(BACK, settle=0.8)
        installer.screenshot("back-to-welcome")
        installer.click(PRIMARY, settle=0.8)
        installer.click(LAUNCH_AFTER_ROW)
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.click(PRIMARY)  # Finish
        self.assert_exits_cleanly(installer)
        self.assertIn(f'/INSTALL_DIR="{other}"', installer.core_records()[0])
        self.assertTrue((other / "Harrow Launcher.exe").exists())

    def test_browse_puts_the_chosen_folder_into_the_field(self) -> None:
        # The field names a folder that does not exist yet: the picker opens in its nearest existing
        # parent, and the folder typed into the picker's location bar is the one installed to.
        chosen = self.work / "games" / "chosen"
        chosen.mkdir(parents=True)
        self.app = self.work / "games" / "missing" / "app"
        installer = self.open(["--installer", str(BUILD.demo_core), "--install-dir", str(self.app),
                               "--resource-dir", str(self.data)])
        installer.click(PRIMARY, settle=0.8)
        installer.click(BROWSE_INSTALL, settle=1.5)
        installer.key("ctrl+l")
        installer.type_text(str(chosen))
        installer.screenshot_screen("folder-picker")
        installer.key("Return", settle=1.0)
        installer.screenshot("chosen")
        installer.click(LAUNCH_AFTER_ROW)
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.click(PRIMARY)  # Finish
        self.assert_exits_cleanly(installer)
        self.assertIn(f'/INSTALL_DIR="{chosen}"', installer.core_records()[0])
        self.assertTrue((chosen / "Harrow Launcher.exe").exists())

    # Closing ---------------------------------------------------------------------------------------

    def test_close_is_ignored_while_the_core_runs(self) -> None:
        # The core holds its run until both close requests have been refused.
        installer = self.open_fresh(HARROW_DEMO_HOLD=self.hold_file)
        installer.click(PRIMARY, settle=0.8)
        installer.click(LAUNCH_AFTER_ROW)
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.click(TITLE_CLOSE)  # disabled during the run
        installer.close_request()  # the window manager's close, Alt+F4
        installer.screenshot("still-installing")
        self.assertTrue(installer.running(), "closing is refused during a run")
        self.assertTrue(installer.core_running())

        installer.release()
        installer.wait_run_finished(timeout=60)
        self.assertTrue(installer.running())
        installer.close_request()  # honoured once the run is over
        self.assert_exits_cleanly(installer, timeout=10)
        self.assert_installed()

    def test_cancel_on_the_uninstall_screen_ends_without_removing(self) -> None:
        installer = self.open_uninstall()
        installer.screenshot("uninstall")
        installer.click(CANCEL)
        self.assert_exits_cleanly(installer)
        self.assertEqual(installer.core_records(), [])
        self.assert_installed()

    # Uninstall mode --------------------------------------------------------------------------------

    def test_uninstall_removes_the_application_and_closes(self) -> None:
        installer = self.open_uninstall()
        installer.click(DELETE_APP_DATA_ROW)
        installer.screenshot("uninstall-delete-data")
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.screenshot("uninstall-complete")
        installer.click(PRIMARY)  # Close
        self.assert_exits_cleanly(installer)

        records = installer.core_records()
        self.assertEqual(len(records), 1, records)
        self.assert_core_args(records[0], ["uninstall", "/S", "/UI_CHILD", "<status>", "/DELETE_APP_DATA",
                                           f"_?={self.app}"], "uninstaller")
        self.assertFalse(self.app.exists(), "the installation directory is gone")
        self.assertFalse((self.data / "app-data.txt").exists(), "the application data was deleted")

    def test_uninstall_that_leaves_files_is_a_failure_and_close_ends(self) -> None:
        installer = self.open_uninstall(HARROW_DEMO_LEAVE="uninstall.exe")
        installer.click(PRIMARY)
        installer.wait_core_started()
        installer.wait_run_finished()
        installer.screenshot("uninstall-failed")
        self.assertGreater(installer.red_pixels(190, 360, 560, 110), 100, "the error panel is shown")
        self.assertTrue(installer.running())

        installer.click(UNINSTALL_FAILED_CLOSE)
        self.assert_exits_cleanly(installer)
        records = installer.core_records()
        self.assertEqual(len(records), 1, records)
        self.assert_core_args(records[0], ["uninstall", "/S", "/UI_CHILD", "<status>", f"_?={self.app}"],
                              "uninstaller")
        self.assertTrue((self.app / "uninstall.exe").exists())
        self.assertFalse((self.app / "Harrow Launcher.exe").exists())
        self.assertTrue((self.data / "app-data.txt").exists(), "data is kept unless asked")

    # The web view ----------------------------------------------------------------------------------

    def test_page_cannot_navigate_to_another_document(self) -> None:
        # Another data: document would get the page's channel like ours. The one in a frame tells
        # the page it loaded, and the page then closes the program; WebKit itself already stops a
        # script's top-level navigation to data:, so a frame is how the page reaches the filter.
        foreign_frame = ("addEventListener('message', () => window.ipc.postMessage(JSON.stringify({command: 'close'})));"
                         " const frame = document.createElement('iframe');"
                         " frame.src = 'data:text/html,<script>parent.postMessage(1, \"*\")</script>';"
                         " document.body.appendChild(frame);")
        cases = [
            ("data-frame", foreign_frame),
            ("data-top", "location.href = 'data:text/html,<p>foreign</p>';"),
            ("https", "location.href = 'https://example.com/';"),
        ]
        for label, script in cases:
            with self.subTest(label):
                installer = self.open_fresh(HARROW_TEST_SCRIPT_WHEN_READY=script)
                installer.ready_file.unlink()
                time.sleep(2)
                self.assertTrue(installer.running(), "the foreign document did not load")
                self.assertFalse(installer.ready_file.exists(), "our document was not loaded again")
                installer.screenshot(f"after-{label}")
                installer.click(TITLE_CLOSE)  # the page still answers
                self.assert_exits_cleanly(installer)

    def test_web_process_that_keeps_dying_ends_the_program_cleanly(self) -> None:
        installer = self.open_fresh()
        own_folder = self.web_data_parent() / f"WebView2-{installer.process.pid}"
        self.assertTrue(own_folder.is_dir())
        for kill in range(1, 5):
            web = driver.wait_until(lambda: web_process(installer), 20, "the web process")
            installer.ready_file.unlink(missing_ok=True)
            os.kill(web, signal.SIGKILL)
            if kill < 4:
                # Restarted with our own document, which passes the navigation filter.
                driver.wait_until(installer.ready_file.exists, 30, f"the page back after kill {kill}")
                installer.screenshot(f"restarted-{kill}")
                time.sleep(3)
        # The fourth death: the program gives up and closes, as no run is going on.
        self.assert_exits_cleanly(installer)
        self.assertNotIn("AddressSanitizer", installer.stderr())
        self.assertFalse(own_folder.exists(), "the start's web data folder is removed at the end")

    def test_web_data_folders_of_ended_starts_are_removed(self) -> None:
        parent = self.web_data_parent()
        live = subprocess.Popen(["sleep", "60"])
        self.addCleanup(lambda: (live.kill(), live.wait()))
        ended = subprocess.Popen(["true"])
        ended.wait()
        for pid in (live.pid, ended.pid):
            (parent / f"WebView2-{pid}" / "Cache").mkdir(parents=True)
            (parent / f"WebView2-{pid}" / "Cache" / "entry").write_text("x")
        installer = self.open_fresh()
        self.assertFalse((parent / f"WebView2-{ended.pid}").exists(), "an ended start's folder is swept")
        self.assertTrue((parent / f"WebView2-{live.pid}" / "Cache" / "entry").exists(), "a live one is kept")
        own_folder = parent / f"WebView2-{installer.process.pid}"
        self.assertTrue(own_folder.is_dir())
        installer.click(TITLE_CLOSE)
        self.assert_exits_cleanly(installer)
        self.assertFalse(own_folder.exists())

    def web_data_parent(self) -> Path:
        return self.work / "xdg-data" / "Corvane" / "InstallerUI"


def web_process(installer: driver.Installer) -> int | None:
    """The id of the installer's WebKit web process (below the sandbox when there is one)."""
    for pid in driver.descendant_pids(installer.process.pid):
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):
            return pid
    return None


class StartupErrorTest(unittest.TestCase):
    """Failures before the window is shown: one line on standard error and exit code 2."""

    def run_installer(self, env: dict[str, str]) -> subprocess.CompletedProcess:
        return subprocess.run([str(BUILD.installer), "--installer", str(BUILD.demo_core)], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_start_up_failures_are_reported_on_stderr_with_code_2(self) -> None:
        work = WORK / "startup_errors"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        (work / "Corvane").write_text("a file where the data folder's parent should be\n")
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        base["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "detect_leaks=0")
        cases = [
            ("no display", {**base, "XDG_DATA_HOME": str(work)},
             re.compile(r"^creating installer window failed: no display to open the window on \(DISPLAY is not set\)\n$")),
            ("data folder blocked", {**base, "DISPLAY": display.display, "XDG_DATA_HOME": str(work)},
             re.compile(r"^creating WebView2 data directory '" + re.escape(str(work)) +
                        r"/Corvane/InstallerUI/WebView2-\d+' failed: .+ \(os error 20\)\n$")),
        ]
        for label, env, expected in cases:
            with self.subTest(label):
                done = self.run_installer(env)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertRegex(done.stderr, expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
