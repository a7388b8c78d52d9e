"""Start-up benchmark of the Linux installer against a bare WebKitGTK program that loads the same
page the same way (installer-ui-baseline), under one Xvfb server.

Time: hyperfine, from process start to the page's script having run (window.corvaneInstaller
defined, the window shown), through the test-only HARROW_TEST_EXIT_WHEN_READY=1.
Memory: the peak resident set (VmHWM) of the host process, and separately that of the web
engine's own processes, read from /proc the moment the page is ready.

Run: python3 bench_startup.py --build build/gtk-release [--runs 20]
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import driver  # noqa: E402


def peak_rss_kib(pid: int) -> int:
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def descendant_pids(pid: int) -> list[int]:
    found, pending = [], [pid]
    while pending:
        parent = pending.pop()
        for task in Path(f"/proc/{parent}/task").glob("*"):
            try:
                children = [int(c) for c in (task / "children").read_text().split()]
            except OSError:
                continue
            found += children
            pending += children
    return found


def measure_memory(command: list[str], env: dict[str, str], runs: int) -> tuple[int, int]:
    """Median peak RSS in KiB of the program itself and of its web engine processes together."""
    host, engine = [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as scratch:
            ready = Path(scratch) / "ready"
            process = subprocess.Popen(command, env={**env, "HARROW_TEST_READY_FILE": str(ready)},
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                driver.wait_until(ready.exists, 60, "the page to become ready")
                time.sleep(0.3)
                host.append(peak_rss_kib(process.pid))
                engine.append(sum(peak_rss_kib(child) for child in descendant_pids(process.pid)))
            finally:
                os.killpg(process.pid, 15)
                process.wait(timeout=10)
    return int(statistics.median(host)), int(statistics.median(engine))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--runs", type=int, default=20)
    options = parser.parse_args()
    build = driver.Build(options.build.resolve())
    build.check()
    baseline = build.installer.parent / "installer-ui-baseline"

    with driver.VirtualDisplay() as display, tempfile.TemporaryDirectory() as scratch:
        env = {**os.environ, "DISPLAY": display.display, "XDG_DATA_HOME": f"{scratch}/xdg", "NO_AT_BRIDGE": "1",
               "GDK_BACKEND": "x11"}
        host_command = [str(build.installer), "--installer", str(build.demo_core), "--install-dir",
                        f"{scratch}/app", "--resource-dir", f"{scratch}/data", "--version", "2.1.0"]
        report = Path(scratch) / "hyperfine.json"
        subprocess.run(["hyperfine", "--warmup", "3", "--runs", str(options.runs), "--export-json", str(report),
                        "-n", "baseline", f"HARROW_TEST_EXIT_WHEN_READY=1 {baseline}",
                        "-n", "installer", "HARROW_TEST_EXIT_WHEN_READY=1 " + " ".join(host_command)],
                       env=env, check=True)
        results = {r["command"]: r for r in json.loads(report.read_text())["results"]}
        def line(name: str) -> str:
            r = results[name]
            return (f"{name}: mean {r['mean'] * 1000:.0f} ms ± {r['stddev'] * 1000:.0f}, "
                    f"median {r['median'] * 1000:.0f} ms, min {r['min'] * 1000:.0f} ms")
        base, host = results["baseline"]["median"], results["installer"]["median"]
        print(f"\nstart-up to ready ({options.runs} runs each)\n  {line('baseline')}\n  {line('installer')}\n"
              f"  installer over baseline (medians): {(host / base - 1) * 100:+.1f} %")

        base_rss = measure_memory([str(baseline)], env, 5)
        host_rss = measure_memory(host_command, env, 5)
        print(f"peak RSS (median of 5): baseline process {base_rss[0] / 1024:.1f} MiB "
              f"(web engine {base_rss[1] / 1024:.1f} MiB), installer process {host_rss[0] / 1024:.1f} MiB "
              f"(web engine {host_rss[1] / 1024:.1f} MiB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
