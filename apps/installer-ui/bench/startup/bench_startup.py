"""Start-up of the Linux installer against an independent bare WebKitGTK program (bare_webkit.c),
in one run under one Xvfb server.

Both programs load the same installer.html as a data: URL with the same document-start scripts:
the page-to-host bridge and the boot script (the settings global with the logo), which this script
writes once into files the bare program reads. Both report the same moment, "the page's script has
run" (a document-end probe finds window.corvaneInstaller defined), and end there; the installer
through its test-only HARROW_TEST_EXIT_WHEN_READY=1.

Time: hyperfine, process start to that moment, in short rounds that alternate the two programs (so
that a load drifting on a shared machine falls on both alike); the figure is the ratio of the two
medians over all runs.
Memory: peak resident set of the program's own process (from wait4) and, separately, of the web
engine's processes (their VmHWM read from /proc until the program ends), median of several starts.
CPU: the time the whole process tree (the program and the engine's processes, collected as a child
subreaper) spends for one start, which unlike wall time does not depend on what else the machine
is doing.

Run: python3 bench_startup.py --build build/linux-release [--runs 20] [--also before=<older installer-ui>]
"""

from __future__ import annotations

import argparse
import ast
import base64
import ctypes
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
APP = HERE.parents[1]
sys.path.insert(0, str(APP / "tests" / "e2e"))
import driver  # noqa: E402


def cpp_string_constant(header: Path, name: str) -> str:
    """The text of a constant written as adjacent C++ string literals, as the program compiles it."""
    source = header.read_text()
    match = re.search(rf"{name}\s*=\s*((?:\s*\"(?:[^\"\\]|\\.)*\")+)\s*;", source)
    if not match:
        raise SystemExit(f"{name} not found in {header}")
    return "".join(ast.literal_eval(literal) for literal in re.findall(r"\"(?:[^\"\\]|\\.)*\"", match[1]))


def write_scripts(folder: Path, install_dir: str, resource_dir: str, version: str) -> tuple[Path, Path]:
    """The bridge (the page-to-host channel, then window.ipc) and the boot script the installer
    builds for these options."""
    bridge = (cpp_string_constant(APP / "src" / "gtk" / "page_bridge.h", "webview_channel_script") +
              cpp_string_constant(APP / "src" / "messages" / "page_scripts.h", "ipc_init_script"))
    logo = base64.b64encode((APP / "page" / "logo.png").read_bytes()).decode()
    settings = {"version": version, "installDir": install_dir, "resourceDir": resource_dir, "freshInstall": True,
                "language": "en", "logoDataUrl": f"data:image/png;base64,{logo}", "uninstall": False}
    boot = "window.__CORVANE_INSTALLER__ = " + json.dumps(settings, separators=(",", ":"), ensure_ascii=False) + ";"
    (folder / "bridge.js").write_text(bridge)
    (folder / "boot.js").write_text(boot)
    return folder / "bridge.js", folder / "boot.js"


def peak_rss_kib(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def become_subreaper() -> None:
    """Processes orphaned below us (the engine's, once a program has ended) become our children, so
    that their CPU time can be collected."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:  # PR_SET_CHILD_SUBREAPER
        raise SystemExit("prctl(PR_SET_CHILD_SUBREAPER) failed")


def measure_once(command: list[str], env: dict[str, str]) -> tuple[float, float, float]:
    """One start: peak RSS in MiB of the program's process and of its web engine processes together,
    and the CPU seconds of the whole process tree until all of it has ended."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    engine_peaks: dict[int, int] = {}
    deadline = time.monotonic() + 60
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid == process.pid:
            break
        for child in driver.descendant_pids(process.pid):
            engine_peaks[child] = max(engine_peaks.get(child, 0), peak_rss_kib(child))
        if time.monotonic() > deadline:
            os.killpg(process.pid, 9)
            raise SystemExit(f"{command[0]} never became ready")
        time.sleep(0.005)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"{command[0]} failed ({process.returncode})")
    cpu = usage.ru_utime + usage.ru_stime
    # The engine's processes end on their own once the program has gone.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            pid, _, orphan = os.wait4(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            time.sleep(0.01)
            continue
        cpu += orphan.ru_utime + orphan.ru_stime
    return usage.ru_maxrss / 1024, sum(engine_peaks.values()) / 1024, cpu


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True, help="a Release build folder")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--round-size", type=int, default=5, help="runs of each program per hyperfine round")
    parser.add_argument("--memory-runs", type=int, default=9, help="starts for memory and CPU time")
    parser.add_argument("--installer", type=Path, help="the installer program (default: the build's)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another installer program timed in the same rounds, e.g. an older build")
    options = parser.parse_args()
    build = options.build.resolve()
    installer = options.installer or build / "apps" / "installer-ui" / "src" / "gtk" / "installer-ui"
    bare = build / "apps" / "installer-ui" / "bench" / "startup" / "bare-webkit"
    for program in (installer, bare):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"{program} is missing: build the installer-ui and bare-webkit targets")
    for tool in ("hyperfine", "Xvfb"):
        if shutil.which(tool) is None:
            raise SystemExit(f"{tool} is not installed")

    with driver.VirtualDisplay() as display, tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        install_dir, resource_dir, version = f"{scratch}/app", f"{scratch}/data", "2.1.0"
        bridge, boot = write_scripts(work, install_dir, resource_dir, version)
        env = {**os.environ, "DISPLAY": display.display, "XDG_DATA_HOME": f"{scratch}/xdg", "NO_AT_BRIDGE": "1",
               "GDK_BACKEND": "x11", "HARROW_TEST_EXIT_WHEN_READY": "1"}
        env.pop("WAYLAND_DISPLAY", None)
        for name in ("HARROW_TEST_READY_FILE", "HARROW_TEST_SCRIPT_WHEN_READY"):
            env.pop(name, None)
        bare_command = [str(bare), str(APP / "page" / "installer.html"), str(bridge), str(boot)]
        # The core is never started; the installer only checks that the file exists.
        installer_command = [str(installer), "--installer", "/bin/true", "--install-dir", install_dir,
                             "--resource-dir", resource_dir, "--version", version]
        # The installer ends at the ready moment without its teardown, so it leaves its data folder
        # behind; removing it between runs spares the next start a sweep a normal exit would not need.
        leftovers = f"rm -rf {scratch}/xdg/Corvane"
        commands = {"bare": (bare_command, "true"), "installer": (installer_command, leftovers)}
        others = dict(item.split("=", 1) for item in options.also)
        for name, program in others.items():
            commands[name] = ([program, *installer_command[1:]], leftovers)
        # hyperfine runs one command's runs back to back; on a shared machine the load drifts in the
        # meantime, so the runs go in short rounds that alternate which program starts first.
        times: dict[str, list[float]] = {name: [] for name in commands}
        rounds = max(1, -(-options.runs // options.round_size))
        for number in range(rounds):
            names = list(commands)
            shift = number % len(names)
            order = names[shift:] + names[:shift]
            report = work / f"hyperfine-{number}.json"
            arguments = ["hyperfine", "-N", "--style", "none", "--warmup", "3" if number == 0 else "1",
                         "--runs", str(options.round_size), "--export-json", str(report)]
            for name in order:
                arguments += ["--prepare", commands[name][1]]
            for name in order:
                arguments += ["-n", name, shlex.join(commands[name][0])]
            subprocess.run(arguments, env=env, check=True, stdout=subprocess.DEVNULL)
            for result in json.loads(report.read_text())["results"]:
                times[result["command"]] += result["times"]

        def line(name: str) -> str:
            values = [t * 1000 for t in times[name]]
            return (f"{name:16} median {statistics.median(values):5.0f} ms, mean {statistics.mean(values):5.0f} ms "
                    f"± {statistics.stdev(values):4.0f}, min {min(values):5.0f} ms")
        print(f"start to page script run, {len(times['bare'])} runs each in {rounds} alternating rounds, one Xvfb")
        for name in commands:
            ratio = statistics.median(times[name]) / statistics.median(times["bare"])
            print(f"  {line(name)}, {ratio:.3f}x bare")

        # Wall time on a busy machine mostly measures the other load; the CPU time the whole process
        # tree spends to get there does not depend on it.
        become_subreaper()
        print(f"one start at a time, median of {options.memory_runs}: peak RSS of the program's process "
              f"(of its web engine processes), CPU time of the whole process tree")
        for name, (command, _) in commands.items():
            samples = []
            for _ in range(options.memory_runs):
                shutil.rmtree(f"{scratch}/xdg/Corvane", ignore_errors=True)
                samples.append(measure_once(command, env))
            own, engine, cpu = (statistics.median(column) for column in zip(*samples))
            print(f"  {name:16} {own:6.1f} MiB ({engine:.1f} MiB), CPU {cpu * 1000:5.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
