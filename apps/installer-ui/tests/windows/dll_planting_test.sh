#!/usr/bin/env bash
# DLL planting: the installer is started from a folder (think Downloads) that also holds DLLs named
# after every DLL it imports or loads later, and Wine is told to prefer such native copies. Each
# canary leaves a marker when loaded; none may appear. A probe that loads a DLL the unprotected way
# first shows that the set-up does catch a planted DLL.
# Usage: dll_planting_test.sh INSTALLER.exe CANARY.dll PROBE.exe OBJDUMP WINE-RUN  (under a display)
set -euo pipefail
installer=$1 canary=$2 probe=$3 objdump=$4 wine_run=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$installer" "$work/installer-ui.exe"
cp "$probe" "$work/probe.exe"

# Imported at load time (from the import table) and loaded later by us or by system DLLs on our
# behalf (seen with WINEDEBUG=+loaddll). The core of the system (kernel32, kernelbase, ntdll,
# win32u) is left out: Wine cannot start a process without its own copies, and Windows always
# takes them from System32.
imports=$("$objdump" -p "$installer" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)\.dll$/\1/Ip' | tr 'A-Z' 'a-z')
late="dwmapi shcore uxtheme imm32 shlwapi version combase rpcrt4 sechost oleaut32 propsys comctl32 comdlg32
      windowscodecs ucrtbase"
names=$(printf '%s\n' $imports $late | grep -vxE 'kernel32|kernelbase|ntdll|win32u' | sort -u)
for name in $names; do
  cp "$canary" "$work/$name.dll"
done
export WINEDLLOVERRIDES="$(echo $names | tr ' ' ',')=n,b"

to_windows() { echo "Z:${1//\//\\}"; }
status=0

# The control: an unrestricted load by bare name takes the planted copy.
"$wine_run" "$(to_windows "$work/probe.exe")" dwmapi.dll >/dev/null 2>&1 || true
if [ -e "$work/dwmapi.dll.loaded" ]; then
  echo "control: a bare-name load without restriction picked up the planted dwmapi.dll, as it should"
  rm -f "$work"/*.loaded
else
  echo "FAIL: the control did not load the planted dwmapi.dll, so this test would catch nothing"
  exit 1
fi

set +e
"$wine_run" "$(to_windows "$work/installer-ui.exe")" --installer "$(to_windows "$work/installer-ui.exe")" \
  >"$work/out" 2>"$work/err"
code=$?
set -e
if [ "$code" -ne 2 ] || ! grep -q '^starting WebView2 failed: ' "$work/err"; then
  echo "FAIL: expected the missing-runtime start-up error (exit 2), got exit $code:"
  cat "$work/err"
  status=1
fi
loaded=$(cd "$work" && ls -- *.loaded 2>/dev/null || true)
if [ -n "$loaded" ]; then
  echo "FAIL: planted DLLs were loaded: ${loaded//.loaded/}"
  status=1
else
  echo "no planted DLL was loaded (canaries: $(echo $names))"
fi
exit $status
