#!/usr/bin/env bash
# DLL planting: the installer is started from a folder (think Downloads) that also holds DLLs named
# after the DLLs it loads, and Wine is told to prefer such native copies. Each
# canary leaves a marker when loaded; none may appear. A probe that loads a DLL the unprotected way
# first shows that the set-up does catch a planted DLL.
# Usage: dll_planting_test.sh INSTALLER.exe CANARY.dll PROBE.exe OBJDUMP WINE-RUN  (under a display)
set -euo pipefail
installer=$1 canary=$2 probe=$3 objdump=$4 wine_run=$5

source "$(dirname "$0")/../../../../scripts/scratch.sh"
work=$(mktemp -d)
trap 'remove_scratch "$work"' EXIT
cp "$installer" "$work/installer-ui.exe"
cp "$probe" "$work/probe.exe"

# Windows takes its known DLLs from System32 whatever the search path, so a static import is safe
# only from one of them; Wine does not model that, so they are checked here rather than planted.
known="advapi32 clbcatq combase comdlg32 coml2 gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt normaliz
       nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32"
imports=$("$objdump" -p "$installer" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)\.dll$/\1/Ip' | tr 'A-Z' 'a-z')
status=0
for name in $imports; do
  if ! printf '%s\n' $known | grep -qx "$name"; then
    echo "FAIL: $name.dll is imported at load time but is not a known DLL, so a planted copy would be used"
    status=1
  fi
done

# Loaded later, by us or by system DLLs on our behalf (seen with WINEDEBUG=+loaddll), and not known
# DLLs: these are the ones a planted copy could replace. Not planted: version and ucrtbase, which
# Wine's own system DLLs import at load time. Windows loads a known DLL's imports with it from
# System32, but Wine resolves them through the program's folder before the program's first
# statement runs, so no program can protect itself there (a bare wWinMain that only restricts the
# search path shows the same).
names="dwmapi uxtheme propsys windowscodecs comctl32 dbghelp winmm cryptbase"
for name in $names; do
  cp "$canary" "$work/$name.dll"
done
export WINEDLLOVERRIDES="$(echo $names | tr ' ' ',')=n,b"

to_windows() { echo "Z:${1//\//\\}"; }

# The control: an unrestricted load by bare name takes the planted copy.
timeout 60 "$wine_run" "$(to_windows "$work/probe.exe")" dwmapi.dll >/dev/null 2>&1 || true
if [ -e "$work/dwmapi.dll.loaded" ]; then
  echo "control: a bare-name load without restriction picked up the planted dwmapi.dll, as it should"
  rm -f "$work"/*.loaded
else
  echo "FAIL: the control did not load the planted dwmapi.dll, so this test would catch nothing"
  exit 1
fi

set +e
timeout 60 "$wine_run" "$(to_windows "$work/installer-ui.exe")" --installer "$(to_windows "$work/installer-ui.exe")" \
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
