#!/usr/bin/env bash
# Start-up failures of the Windows program under Wine: the message on standard error, exit code 2,
# and no window ever mapped on the display (every map on the root window is recorded meanwhile).
# Usage: startup_test.sh INSTALLER.exe WINE-RUN PID-HOLDER.exe  (under a display, in a Wine prefix
# without WebView2)
set -uo pipefail
installer=$1 wine_run=$2 pid_holder=$3

work=$(mktemp -d)
watcher= holder=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
to_windows() { echo "Z:${1//\//\\}"; }
core=$(to_windows "$work/core.exe")
touch "$work/core.exe"
failures=0

# Runs the program, then compares standard error with the expected pattern (grep -E, whole text)
# followed by exactly one line feed.
check() {
  local name=$1 pattern=$2
  shift 2
  xev -root -event substructure >"$work/maps" 2>/dev/null &
  watcher=$!
  sleep 0.5
  timeout 120 "$@" >"$work/out" 2>"$work/err"
  local code=$?
  sleep 0.5
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  watcher=
  local err
  grep -v '^X connection' "$work/err" >"$work/own"
  err=$(cat "$work/own")
  if [ "$code" -ne 2 ]; then
    echo "FAIL $name: exit code $code, expected 2 (stderr: $err)"
    failures=$((failures + 1))
  elif ! printf '%s' "$err" | grep -qxE "$pattern" || grep -q $'\r' "$work/own" ||
       [ "$(tail -c 1 "$work/own" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "FAIL $name: standard error was not the message and one line feed: $(od -c "$work/own" | tail -3)"
    failures=$((failures + 1))
  elif grep -q '^MapNotify' "$work/maps"; then
    echo "FAIL $name: a window was mapped"
    failures=$((failures + 1))
  else
    echo "ok $name: $err"
  fi
}

# A Wine prefix has no WebView2 runtime.
check "missing runtime" \
  "starting WebView2 failed: the WebView2 runtime is not installed \(.+\)" \
  "$wine_run" "$(to_windows "$installer")" --installer "$core"

# The data folder's place is taken by a file. Wine sets LOCALAPPDATA itself for a program started
# from Linux, so the variable is set by a Windows parent (cmd) that the program inherits it from.
touch "$work/Corvane"
check "data folder blocked" \
  "creating WebView2 data directory '$(to_windows "$work" | sed 's/[\\.]/\\&/g')\\\\Corvane\\\\InstallerUI\\\\WebView2-[0-9]+' failed: .+ \(os error [0-9]+\)" \
  "$wine_run" cmd /c "set LOCALAPPDATA=$(to_windows "$work")&& $(to_windows "$installer") --installer $core"

# Web data folders. A start sweeps away the folders of earlier starts whose process has ended and
# leaves those of running processes and every other name alone; its own folder goes when it ends,
# here after a failed start. The running process is one whose id we know, in the same Wine server
# (so this case runs the program with plain wine: wine-run would wait for that server to end).
appdata=$work/appdata
folders=$appdata/Corvane/InstallerUI
mkdir -p "$folders"
source "$(dirname "$wine_run")/wine-env"
wineserver -w 2>/dev/null
wine "$pid_holder" 120 >"$work/holder" 2>/dev/null &
holder=$!
for _ in $(seq 100); do grep -q '^[0-9]' "$work/holder" 2>/dev/null && break; sleep 0.1; done
live=$(tr -d '\r\n' <"$work/holder")
ended=4294967292  # no Wine process ever has this id
for name in "WebView2-$live" "WebView2-$ended" WebView2-x WebView2-012 Other; do
  mkdir -p "$folders/$name/EBWebView"
  echo cache >"$folders/$name/EBWebView/Local State"
done
check "web data folders" \
  "starting WebView2 failed: the WebView2 runtime is not installed \(.+\)" \
  wine cmd /c "set LOCALAPPDATA=$(to_windows "$appdata")&& $(to_windows "$installer") --installer $core"
left=$(cd "$folders" && echo *)
if [ -z "$live" ] || [ "$left" != "Other WebView2-012 WebView2-$live WebView2-x" ]; then
  echo "FAIL web data folders: left $left (running process $live)"
  failures=$((failures + 1))
else
  echo "ok web data folders: left $left"
fi
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=
wineserver -w 2>/dev/null

# The last start to end leaves nothing behind: with its own folder, the two folders it was made in
# go too, as they are empty; the base folder stays. (Above, they stayed: they held other folders.)
bare=$work/bare-appdata
mkdir -p "$bare"
check "no folders left" \
  "starting WebView2 failed: the WebView2 runtime is not installed \(.+\)" \
  "$wine_run" cmd /c "set LOCALAPPDATA=$(to_windows "$bare")&& $(to_windows "$installer") --installer $core"
left=$(ls -A "$bare" 2>&1)
if [ ! -d "$bare" ] || [ -n "$left" ]; then
  echo "FAIL no folders left: the base folder holds: $left"
  failures=$((failures + 1))
else
  echo "ok no folders left"
fi

# A link in a parent's place is never removed, nor the folder it points to, though that is empty by
# then (Wine shows a Unix link as a folder with the reparse-point attribute, and removing it would
# remove its target).
linked=$work/linked-appdata
mkdir -p "$linked" "$work/link-target"
ln -s "$work/link-target" "$linked/Corvane"
check "linked parent kept" \
  "starting WebView2 failed: the WebView2 runtime is not installed \(.+\)" \
  "$wine_run" cmd /c "set LOCALAPPDATA=$(to_windows "$linked")&& $(to_windows "$installer") --installer $core"
if [ -L "$linked/Corvane" ] && [ -d "$work/link-target" ]; then
  echo "ok linked parent kept"
else
  echo "FAIL linked parent kept: the link or its target went"
  failures=$((failures + 1))
fi

# The options are checked before anything else.
check "no options" "missing --installer" "$wine_run" "$(to_windows "$installer")"

[ "$failures" -eq 0 ]
