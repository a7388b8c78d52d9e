#!/usr/bin/env bash
# Runs standin_probe against a headless Chromium in every mode.
#   standin_probe_test.sh <probe.exe> <stand-in DLL> <wine runner>
set -euo pipefail
probe=$1 dll=$2 runner=$3
work=$(mktemp -d)
chromium_pid=""
cleanup() {
  if [ -n "$chromium_pid" ]; then
    kill "$chromium_pid" 2>/dev/null || true
    wait "$chromium_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
chromium --headless=new --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
  --no-first-run --remote-debugging-port=0 --user-data-dir="$work/profile" about:blank 2>"$work/chromium.txt" &
chromium_pid=$!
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
