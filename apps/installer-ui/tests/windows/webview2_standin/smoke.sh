#!/usr/bin/env bash
# A hand-run check of the WebView2 stand-in with the real program: Chromium headless with remote
# debugging, the stand-in installed in the Wine prefix where an installed runtime is looked up, the
# program under Xvfb, and Playwright on the same Chromium clicking through a fresh install.
#
#   smoke.sh [build dir, default build/windows]
#   SMOKE_DROP=1 smoke.sh   drops a foreign data: document onto the page instead of installing
# Needs node_modules (playwright-core) at the repository root. Leaves its files in the printed folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../../../.." && pwd)
build=$(cd "${1:-$repo/build/windows}" && pwd)
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/harrow-wine-standin}
source "$repo/scripts/wine-env"

dll=$build/apps/installer-ui/tests/windows/webview2_standin/EmbeddedBrowserWebView.dll
program=$build/apps/installer-ui/src/windows/installer-ui.exe
core=$build/apps/demo-core/harrow-demo-core.exe
for f in "$dll" "$program" "$core"; do [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }; done

work=$(mktemp -d /tmp/standin-smoke.XXXXXX)
echo "files in $work"
chromium_pid=""
# The program, when a step failed, goes with this prefix's Wine server.
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$chromium_pid" ] && kill "$chromium_pid" 2>/dev/null || true
}
trap cleanup EXIT

chromium --headless=new --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
  --no-first-run --remote-debugging-port=0 --user-data-dir="$work/profile" about:blank 2>"$work/chromium.txt" &
chromium_pid=$!
for _ in $(seq 100); do [ -s "$work/profile/DevToolsActivePort" ] && break; sleep 0.1; done
port=$(head -1 "$work/profile/DevToolsActivePort")

# Where an installed Evergreen runtime is found: the versioned folder named in the registry.
mkdir -p "$WINEPREFIX/drive_c/standin/120.0.0.0/EBWebView/x64"
cp "$dll" "$WINEPREFIX/drive_c/standin/120.0.0.0/EBWebView/x64/EmbeddedBrowserWebView.dll"
wine reg add 'HKLM\SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v EBWebView /t REG_SZ /d 'C:\standin\120.0.0.0' /reg:32 /f >/dev/null 2>&1
wineserver -w

mkdir -p "$work/target"
export HARROW_STANDIN_CDP=127.0.0.1:$port
export HARROW_STANDIN_LOG="Z:${work//\//\\}\\standin.log"
export HARROW_STANDIN_TRACE=${HARROW_STANDIN_TRACE:-1}
export HARROW_DEMO_LOG=$work/core-log.txt
xvfb-run -a -s "-screen 0 1280x800x24" "$repo/scripts/wine-run" "$program" --installer "Z:${core//\//\\}" \
  --version 1.0 --install-dir "Z:${work//\//\\}\\target\\app" \
  --resource-dir "Z:${work//\//\\}\\target\\data" >"$work/program-out.txt" 2>"$work/program-err.txt" &
program_pid=$!

status=0
node "$here/smoke.mjs" "$port" "$work/standin.log" || status=$?
# SMOKE_DROP=1 only looks at a dropped document; a failed walk leaves the program waiting.
if [ -n "${SMOKE_DROP:-}" ] || [ "$status" != 0 ]; then wineserver -k 2>/dev/null || true; fi
wait "$program_pid" || echo "program exit code: $?"
echo "--- program stderr"; cat "$work/program-err.txt"
echo "--- stand-in log"; cut -c1-200 "$work/standin.log"
exit "$status"
