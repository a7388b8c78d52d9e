#!/usr/bin/env bash
# Runs standin_probe against a headless Chromium in every mode.
#   standin_probe_test.sh <probe.exe> <stand-in DLL> <wine runner>
set -euo pipefail
probe=$1 dll=$2 runner=$3
work=$(mktemp -d)
# Every process of the browser (its renderers, GPU and utility processes, its crash handler, which
# leaves the process group) carries this mark; all of them are ended and gone before the profile
# they write to is removed, and none keeps this test's output open after it.
mark="HARROW_PROBE_CHROMIUM=$work"
# grep fails when nothing matches and when a process ends while it reads: neither is an error here.
browser_processes() { { grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null || true; } | cut -d/ -f3; }
end_browser() {
  local signal pids
  for signal in TERM KILL; do
    pids=$(browser_processes)
    [ -z "$pids" ] && return 0
    kill -s "$signal" $pids 2>/dev/null || true
    for _ in $(seq 100); do [ -z "$(browser_processes)" ] && return 0; sleep 0.05; done
  done
  echo "chromium processes outlived SIGKILL: $(browser_processes | tr '\n' ' ')" >&2
}
cleanup() {
  end_browser
  # Clearing scratch space never fails the test: a folder that will not go is named and left.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && return 0; sleep 0.2; done
  echo "scratch folder left behind: $work" >&2
}
trap cleanup EXIT
env "$mark" chromium --headless=new --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --no-first-run --remote-debugging-port=0 --user-data-dir="$work/profile" about:blank \
  >"$work/chromium.txt" 2>&1 &
for _ in $(seq 200); do [ -s "$work/profile/DevToolsActivePort" ] && break; sleep 0.1; done
export HARROW_STANDIN_CDP=127.0.0.1:$(head -1 "$work/profile/DevToolsActivePort")
unset HARROW_STANDIN_FAIL HARROW_STANDIN_LOG
status=0
for mode in basic crash browser-exit; do
  echo "== $mode"
  # Wine's drive Z: is the Linux root.
  "$runner" "$probe" "Z:${dll//\//\\}" "$mode" || status=1
done
exit $status
