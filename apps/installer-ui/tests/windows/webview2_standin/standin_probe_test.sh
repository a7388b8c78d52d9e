#!/usr/bin/env bash
# Runs standin_probe against a headless Chromium in every mode.
#   standin_probe_test.sh <probe.exe> <stand-in DLL> <wine runner>
set -euo pipefail
probe=$1 dll=$2 runner=$3
work=$(mktemp -d)
# The browser runs in a session of its own, which its zygote, renderers, GPU and utility processes
# stay in; its crash handler leaves the session but carries the mark. All of them are ended and
# gone before the profile they write to is removed, and none keeps this test's output open.
mark="HARROW_PROBE_CHROMIUM=$work"
session=""
# grep fails when nothing matches and when a process ends while it reads: neither is an error here.
browser_processes() {
  { grep -lzxF -- "$mark" /proc/[0-9]*/environ 2>/dev/null || true; } | cut -d/ -f3
  [ -z "$session" ] || ps -o pid=,stat= -s "$session" 2>/dev/null | awk '$2 !~ /^Z/ {print $1}' || true
}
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
source "$(dirname "$0")/../../../../../scripts/scratch.sh"
cleanup() {
  end_browser
  remove_scratch "$work"
}
trap cleanup EXIT
env "$mark" setsid chromium --headless=new --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --no-first-run --remote-debugging-port=0 --user-data-dir="$work/profile" about:blank \
  >"$work/chromium.txt" 2>&1 &
session=$!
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
