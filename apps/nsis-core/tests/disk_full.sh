#!/usr/bin/env bash
# A core installing onto a volume that is too small ends with the disk-full code and says so in
# its status file, before it unpacks anything. Needs to mount a 1 MiB tmpfs; skipped (77) where
# that is not allowed.
# Usage: disk_full.sh WINE-RUN CORE
set -euo pipefail
wine_run=$1 core=$2
small=$(mktemp -d)
work=$(mktemp -d)
mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null || { rmdir "$small"; rm -rf "$work"; echo "cannot mount a tmpfs: skipped"; exit 77; }
# The small drive is let go only once Wine has ended (its server holds files there until then);
# a drive still busy is detached lazily rather than failing the test.
source "$(dirname "$0")/../../../scripts/scratch.sh"
release_small() {
  wineserver -w 2>/dev/null || true
  umount "$small" 2>/dev/null || umount -l "$small" 2>/dev/null || echo "could not unmount $small" >&2
  rmdir "$small" 2>/dev/null || true
  remove_scratch "$work"
}
trap release_small EXIT
win() { printf 'Z:%s' "${1//\//\\}"; }
code=0
"$wine_run" "$core" /S "/INSTALL_DIR=$(win "$small/app")" "/RESOURCE_DIR=$(win "$small/data")" \
  "/STATUS_FILE=$(win "$work/status")" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT || code=$?
status=$(iconv -f UTF-16 -t UTF-8 "$work/status")
echo "exit code $code; status: $status"
[ "$code" -eq 5 ] && [[ $status == "error: There is not enough free space on the disk for "* ]] &&
  [ ! -e "$small/app/Harrow Launcher.exe" ]
