"""Walks one installer run on its own under Xvfb for scripts/demo, with a screenshot of every
screen; exits with the installer's exit code (1 when the walk itself failed)."""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import driver  # noqa: E402
from driver import LAUNCH_AFTER_ROW, PRIMARY, UPDATE_LAUNCH_AFTER_ROW  # noqa: E402


def walk(installer: driver.Installer, mode: str) -> None:
    if mode == "uninstall":
        installer.screenshot("uninstall")
    else:
        installer.screenshot("welcome")
        installer.click(PRIMARY, settle=0.8)
        installer.screenshot("configure")
        # Launching at the end would close the window at once; without it the complete screen shows.
        installer.click(UPDATE_LAUNCH_AFTER_ROW if mode == "update" else LAUNCH_AFTER_ROW)
    installer.click(PRIMARY)
    installer.wait_core_started()
    installer.screenshot("installing")
    installer.wait_run_finished()
    installer.screenshot("complete")
    installer.click(PRIMARY)  # Finish, or Close after a removal


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["install", "update", "uninstall"], required=True)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--shots", type=Path, required=True)
    parser.add_argument("installer_args", nargs="*")
    options = parser.parse_args()

    build = driver.Build(options.build)
    build.check()
    for old in options.shots.glob(f"demo-{options.mode}-*.png"):
        old.unlink()
    with driver.VirtualDisplay() as display:
        installer = driver.Installer(build, display.display, options.work, options.shots, f"demo-{options.mode}")
        try:
            installer.start(options.installer_args)
            walk(installer, options.mode)
            code = installer.wait_exit(30)
        except driver.DriverError as error:
            print(f"demo walk failed: {error}", file=sys.stderr)
            code = 1
        finally:
            installer.stop()
    print("screenshots:")
    for shot in sorted(options.shots.glob(f"demo-{options.mode}-*.png")):
        print(f"  {shot}")
    return code


if __name__ == "__main__":
    sys.exit(main())
