#!/usr/bin/env bash
# The setup against its own core and against the decompression floor, for applications of several
# sizes, under Wine in a prefix of its own. Prints a Markdown table; details go to $work.
# Usage: apps/nsis-core/bench/setup_bench.sh [BUILD] [SIZE...]   (SIZE: megabytes, or "tree" for
# 5,000 small files in 400 folders; default: 1 150 500 tree). Needs the Windows build (for the
# plug-in, the stub front end and the demo program), makensis, Wine and hyperfine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 150 500 tree)
runs=${BENCH_RUNS:-3}
work=${BENCH_WORK:-/tmp/harrow-setup-bench}
nsis=$build/apps/nsis-core
stub=$nsis/tests/stub-front-end.exe
demo="$nsis/packed/Harrow Launcher.exe"
mkdir -p "$work"

# The uninstaller deletes in earnest: a sealed prefix of its own for every run (no Z: drive, shell
# folders not linked to this machine's home), removed at the end; the applications and setups built
# stay in $work for the next run.
source "$root/apps/nsis-core/tests/sealed_prefix.sh"
make_sealed_prefix "$(mktemp -d)"
wineserver -p || true # one server for every run: its start is not measured
temp=$( (ls -d "$c"/users/*/Temp "$u"/AppData/Local/Temp 2>/dev/null || true) | grep -v Public | head -1)

# An application of about SIZE MB made of real binaries (they pack about 4:1, as a game's do), or
# the tree of small files.
make_app() {
  local size=$1 app=$2
  [ -e "$app.complete" ] && return 0
  rm -rf "$app"; mkdir -p "$app"
  cp "$demo" "$app/Harrow Launcher.exe"
  if [ "$size" = tree ]; then
    # 1 to 8 KiB slices of a real library: text and code mixed
    python3 - "$app" <<'PY'
import os, sys
app = sys.argv[1]
source = open("/usr/lib/x86_64-linux-gnu/libc.so.6", "rb").read()
for i in range(5000):
    folder = os.path.join(app, "data", "g%d" % (i % 20), "d%d" % (i % 380))
    os.makedirs(folder, exist_ok=True)
    start = i * 4096 % (len(source) - 8192)
    with open(os.path.join(folder, "f%d.dat" % i), "wb") as f:
        f.write(source[start:start + 1024 * (i % 8 + 1)])
PY
  else
    local want=$((size * 1024 * 1024)) have=0 n=0 f
    while [ $have -lt $want ]; do
      for f in $(find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +100k | sort); do
        [ $have -lt $want ] || break
        mkdir -p "$app/lib/$((n % 16))"
        head -c $((want - have)) "$f" >"$app/lib/$((n % 16))/$n-$(basename "$f")"
        have=$((have + $(stat -c %s "$app/lib/$((n % 16))/$n-$(basename "$f")"))) n=$((n + 1))
      done
    done
  fi
  touch "$app.complete"
}

build_programs() {
  local name=$1 app=$work/$1/application
  # Built again when the plug-in or a script changed since.
  if [ -e "$work/$name/floor.exe" ] && [ -e "$work/$name/setup.exe" ] &&
    [ -z "$(find "$nsis/plugins/amd64-unicode/harrow.dll" "$root/apps/nsis-core/setup.nsi" "$root/apps/nsis-core/include" \
      -newer "$work/$name/setup.exe" 2>/dev/null | head -n1)" ]; then
    return 0
  fi
  cmake -DAPP_DIR="$app" -DFRONT_END="$stub" -DOUT_DIR="$work/$name/payload" -P "$root/apps/nsis-core/cmake/PayloadList.cmake"
  makensis -V1 -DPLUGIN_DIR="$nsis/plugins" -DPAYLOAD="$work/$name/payload" -DOUTFILE="$work/$name/setup.exe" \
    -DVERSION=1.0.0 -DVI_VERSION=1.0.0.0 -DARCH=amd64-unicode "$root/apps/nsis-core/setup.nsi" &
  makensis -V1 -DAPP_DIR="$app" -DOUTFILE="$work/$name/floor.exe" "$here/floor.nsi" &
  wait
}

# Each measured command is a small script: hyperfine runs it through the shell, and Windows paths
# keep their backslashes.
cmds=$work/commands
mkdir -p "$cmds"
cat >"$cmds/forget.sh" <<SH
rm -rf "$c/b/app" "$c/b/data" "$c/b/floor"
wine reg delete 'HKCU\Software\Corvane' /f >/dev/null 2>&1
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harrow Launcher' /f >/dev/null 2>&1
true
SH
cat >"$cmds/window.sh" <<'SH'
HARROW_STUB_EXIT=0 wine 'C:\b\setup.exe'
SH
cat >"$cmds/core.sh" <<'SH'
wine 'C:\b\setup.exe' /S '/INSTALL_DIR=C:\b\app' '/RESOURCE_DIR=C:\b\data' '/STATUS_FILE=C:\b\core.status' /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT
SH
cat >"$cmds/setup.sh" <<'SH'
wine 'C:\b\setup.exe' /S /NO_DESKTOP_SHORTCUT '/DATA=C:\b\data' '/D=C:\b\app'
SH
cat >"$cmds/floor.sh" <<'SH'
wine 'C:\b\floor.exe' /S '/D=C:\b\floor'
SH
cat >"$cmds/removal.sh" <<'SH'
wine 'C:\b\app\uninstall.exe' /S '_?=C:\b\app'
SH
run() { bash "$cmds/$1.sh"; }

# Peak size of the temporary folder while the setup installs (KiB).
peak_temp() {
  run forget
  local start peak=0 size
  start=$(du -sk "$temp" | cut -f1)
  run setup >/dev/null 2>&1 &
  local pid=$!
  while kill -0 $pid 2>/dev/null; do
    size=$(du -sk "$temp" 2>/dev/null | cut -f1); [ "$size" -gt $peak ] && peak=$size; sleep 0.05
  done
  echo $((peak - start))
}

mean() {
  python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.2f ± %.2f" % (r["mean"], r["stddev"] or 0))' "$1"
}

echo "| application | packed | window: double-click → front end started | install: setup /S | install: core alone | install: floor | update: setup /S | update: core alone | removal: uninstall.exe /S | peak temporary use, setup /S |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  name=app-$size
  make_app "$size" "$work/$name/application" >&2
  build_programs "$name" >&2
  mkdir -p "$c/b"
  cp "$work/$name/setup.exe" "$c/b/setup.exe"
  cp "$work/$name/floor.exe" "$c/b/floor.exe"
  out=$work/$name
  # The stub front end ends at once: the setup's run is its start-up, the front end's start and end.
  hyperfine -i -w 1 -r $((runs * 3)) --export-json "$out/window.json" "bash $cmds/window.sh" >&2
  hyperfine -w 1 -r "$runs" --prepare "bash $cmds/forget.sh" --export-json "$out/core.json" "bash $cmds/core.sh" >&2
  hyperfine -w 1 -r "$runs" --prepare "bash $cmds/forget.sh" --export-json "$out/setup.json" "bash $cmds/setup.sh" >&2
  hyperfine -w 1 -r "$runs" --prepare "bash $cmds/forget.sh" --export-json "$out/floor.json" "bash $cmds/floor.sh" >&2
  # The same version again over the installation: the whole update (staging, swap, clean-up).
  hyperfine -w 1 -r "$runs" --export-json "$out/update.json" "bash $cmds/setup.sh" >&2
  hyperfine -r "$runs" --export-json "$out/update-core.json" "bash $cmds/core.sh" >&2
  hyperfine -r "$runs" --prepare "bash $cmds/forget.sh; bash $cmds/setup.sh" --export-json "$out/removal.json" \
    "bash $cmds/removal.sh" >&2
  peak=$(peak_temp)
  apparent=$(du -sm --apparent-size "$work/$name/application" | cut -f1)
  packed=$(( $(stat -c %s "$work/$name/setup.exe") / 1024 / 1024 ))
  label="$apparent MB"; [ "$size" = tree ] && label="5,000 files, 400 folders ($apparent MB)"
  echo "| $label | $packed MB | $(mean "$out/window.json") s | $(mean "$out/setup.json") s | $(mean "$out/core.json") s | $(mean "$out/floor.json") s | $(mean "$out/update.json") s | $(mean "$out/update-core.json") s | $(mean "$out/removal.json") s | $((peak / 1024)) MB |"
done
