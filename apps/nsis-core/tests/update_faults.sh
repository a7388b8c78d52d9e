#!/usr/bin/env bash
# An update that fails or is cut short leaves the previous version working, and the same update
# run again succeeds. Tried in a SEALED Wine prefix of its own (the core deletes in earnest): every
# program of the installation held open in turn (mapped as a running program, or opened by another
# program; a running program as well), the core ended at each of its milestones, an update cut short in the middle of its
# swap, the disk filling up while the new programs are unpacked, and an update into another
# directory, which moves the installation. After each: every program is the old or the new one as
# a whole, and the recorded version names the one on disk.
# Usage: update_faults.sh OLD-CORE NEW-CORE HOLD-FILE [tree] (TEST_HOOKS builds of two versions).
# "tree": cores of a tree of thousands of files, tried on what depends on the tree's size — a file
# deep in it held, the swap and the clean-up ended halfway, files of the user's in its folders; the
# rest is the same for any tree and is left to the small one.
set -euo pipefail
work=$(mktemp -d)
source "$(dirname "$0")/sealed_prefix.sh"
small=$work/small
sealed_prefix_before_removal() {
  if mountpoint -q "$small" 2>/dev/null; then umount "$small" 2>/dev/null || umount -l "$small" || true; fi
}
make_sealed_prefix "$work"
mkdir -p "$c/harrow"
cp "$1" "$c/harrow/old.exe"
cp "$2" "$c/harrow/new.exe"
cp "$3" "$c/harrow/hold.exe"

status() { iconv -f UTF-16 -t UTF-8 "$c/harrow/status.txt" 2>/dev/null || true; }
line() { # line CORE DIR: the front end's command line for CORE (old or new) installing into DIR
  echo "C:\\harrow\\$1.exe /S /INSTALL_DIR=\"$2\" /RESOURCE_DIR=\"C:\\data\" /STATUS_FILE=\"C:\\harrow\\status.txt\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT"
}
core() { # core old|new DIR: exit code in $code
  rm -f "$c/harrow/status.txt"
  code=0
  run_line "$(line "$1" "$2")" || code=$?
}
state_value() { # state_value NAME [KEY-LISTING]
  local listing=${2-$(state_key)}
  sed -n "s/^ *$1 *REG_SZ *//p" <<<"$listing"
}
state_key() { wine_ reg query 'HKLM\Software\Corvane\Harrow Launcher' 2>/dev/null | tr -d '\r' || true; }
programs=("Harrow Launcher.exe" installer-ui.exe uninstall.exe)
win_path() { local p=${1#"$c"/}; p=${p//\//\\}; echo "C:\\$p"; }
linux_path() { # C:\… in the prefix's drive, D:\… on the small drive
  local drive=$c p=${1#C:\\}
  [ "${1:0:2}" = D: ] && drive=$small p=${1#D:\\}
  echo "$drive/${p//\\//}"
}

forget() {
  local root
  for root in HKLM HKCU; do
    wine_ reg delete "$root\\Software\\Corvane" /f >/dev/null 2>&1 || true
    wine_ reg delete "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harrow Launcher" /f >/dev/null 2>&1 || true
  done
  rm -rf "$c/Apps" "$c/Games" "$c/data"
}
# The tree each version installs, and the version it records, from a clean installation.
for v in old new; do
  forget
  core $v 'C:\Apps\Harrow'
  [ "$code" -eq 0 ] || { echo "the $v version does not install: $code $(status)"; exit 1; }
  cp -a "$c/Apps/Harrow" "$work/$v"
  eval "${v}_version=\$(state_value Version)"
done
# The number of files each version owns (its list's lines but the header and the count), and the
# old version's deepest file, relative.
owned() { echo $(($(wc -l <"$work/$1/.harrow-files") - 2)); }
old_files=$(owned old) new_files=$(owned new)
deepest=$(sed '1d;$d' "$work/old/.harrow-files" | cut -d' ' -f3- | awk -F'\\' '{ print NF "\t" $0 }' | sort -n | tail -1 | cut -f2-)
[ "$old_version" != "$new_version" ] && ! cmp -s "$work/old/Harrow Launcher.exe" "$work/new/Harrow Launcher.exe" || {
  echo "the two cores must install different versions"; exit 1; }

# which DIR: "old" or "new" when DIR holds exactly that version's tree, byte for byte (besides
# the user's own files, named user-*), and the registry records that version and DIR; anything
# else is named.
which() {
  local dir v p recorded key
  dir=$(linux_path "$1")
  for v in old new; do
    diff -rq -x 'user-*' -x .harrow-update -x .harrow-previous "$work/$v" "$dir" >/dev/null 2>&1 || continue
    key=$(state_key)
    recorded=$(state_value Version "$key")
    eval "[ \"\$recorded\" = \"\$${v}_version\" ]" || { echo "$v programs, but $recorded recorded"; return; }
    recorded=$(state_value InstallDir "$key")
    [ "$recorded" = "$1" ] || { echo "$v programs, but $recorded recorded"; return; }
    echo $v
    return
  done
  echo "a mix: $(diff -rq -x 'user-*' "$work/new" "$dir" 2>&1 | head -3 | tr '\n' ' ')"
}
# Nothing an update unpacks or parks is left in DIR: its list of owned files only.
tidy() { [ -z "$(ls -A "$(linux_path "$1")" | grep '^\.harrow' | grep -vx '\.harrow-files' || true)" ]; }
# settle DIR: what a cut-short run left in DIR is finished or undone, and nothing else happens.
settle() {
  code=0
  HARROW_NSIS_END_AFTER=stop:settled run_line "$(line new "$1")" >/dev/null 2>&1 || code=$?
  check "  the next run settles what was left (exit $code)" test "$code" -eq 9
}
old_installed() { # old_installed DIR
  forget
  core old "$1"
  [ "$code" -eq 0 ] || { echo "     the old version did not install: $code $(status)"; failed=1; }
}
update_again() { # update_again DIR: the same update, undisturbed, now succeeds
  core new "$1"
  check "  the same update again succeeds ($code $(status))" test "$code" -eq 0 -a "$(status)" = 100
  check "  and installs the new version: $(which "$1")" test "$(which "$1")" = new
  check "  with nothing left of the earlier try" tidy "$1"
}
# hold MODE FILE / release: another program holds FILE until released.
hold() {
  rm -f "$c/harrow/ready"
  echo hold >"$c/harrow/flag"
  (cd "$c" && exec wine 'C:\harrow\hold.exe' "$1" "$(win_path "$2")" 'C:\harrow\ready' 'C:\harrow\flag' </dev/null >/dev/null 2>&1) &
  holder=$!
  for _ in $(seq 300); do [ -e "$c/harrow/ready" ] && return 0; sleep 0.1; done
  echo "     the holder did not start"; failed=1
}
release() { rm -f "$c/harrow/flag"; wait "$holder" || true; }
# cut_short DIR POINT: the update into DIR ends at POINT as TerminateProcess or a power cut would end
# it, no code of its own running after it: "status:<text>" right after writing that status,
# "swap:<n>"/"drop:<n>" after that many file moves or deletions.
cut_short() {
  rm -f "$c/harrow/status.txt"
  code=0
  HARROW_NSIS_END_AFTER=$2 run_line "$(line new "$1")" >/dev/null 2>&1 || code=$?
  check "  the core was ended at $2 (exit $code, status: $(status))" test "$code" -eq 9
}

running="error: Harrow Launcher is running. Close it and choose Retry."
D='C:\Apps\Harrow' d=$c/Apps/Harrow
# refused WHAT: the update into $D stops at a program in use; $D holds the old version, whole, and
# nothing of the update.
refused() {
  core new "$D"
  check "  $1: $code $(status)" test "$code" -eq 7 -a "$(status)" = "$running"
  check "  the old version is in place: $(which "$D")" test "$(which "$D")" = old
  check "  nothing of the update is left" tidy "$D"
}

tree=${4:-}
# every: the sections a tree's size changes nothing in run only for the small tree.
every() { [ -z "$tree" ] || return 1; }
held_files=("open:Harrow Launcher.exe" open:installer-ui.exe open:uninstall.exe "image:Harrow Launcher.exe")
every || held_files=()
echo "- a program of the installation held by another program"
for held in "${held_files[@]}" "open:${deepest//\\//}"; do
  mode=${held%%:*} p=${held#*:}
  echo "  $p held ($mode)"
  old_installed "$D"
  hold $mode "$d/$p"
  refused "the update ends with the access code and says why"
  release
  update_again "$D"
done

echo "- the core ended at each milestone, and in the middle of the swap and of the clean-up"
# The swap parks the old version's files and its list, then places the new one's and its list; the
# clean-up deletes the parked files. Ended after the first, half and all but one of the swap's moves,
# after all of them (before the commit mark), and twice in the clean-up.
swaps=$((old_files + new_files + 2))
points=(status:0 status:10 status:20 status:34 status:56 status:70 status:82
  swap:1 swap:$((swaps / 2)) swap:$((swaps - 1)) swap:$swaps drop:1 drop:$(((old_files + 1) / 2)))
every || points=(swap:$((swaps / 2)) drop:$(((old_files + 1) / 2)))
for point in "${points[@]}"; do
  echo "  ended at $point"
  old_installed "$D"
  cut_short "$D" $point
  expected=old # the new version is recorded at 70; the clean-up starts after the commit
  case $point in status:70 | status:82 | drop:*) expected=new ;; esac
  settle "$D"
  state=$(which "$D")
  check "  one whole version, the one recorded: $state" test "$state" = $expected
  check "  nothing of the update is left" tidy "$D"
  update_again "$D"
done

if every; then
echo "- an update cut short in the middle of its swap is rolled back by the next run"
old_installed "$D"
mkdir -p "$d/.harrow-previous" "$d/.harrow-update"
mv "$d/uninstall.exe" "$d/.harrow-previous/uninstall.exe"
cp "$work/new/uninstall.exe" "$d/uninstall.exe"
cp "$work/new/installer-ui.exe" "$d/.harrow-update/installer-ui.exe"
head -c 1000 "$work/new/Harrow Launcher.exe" >"$d/.harrow-update/Harrow Launcher.exe"
hold image "$d/Harrow Launcher.exe"
refused "a running program still stops the next update, once the previous version is back"
release
update_again "$D"

fi

echo "- files the installation does not own"
forget
mkdir -p "$d"
echo "another product" >"$d/uninstall.exe"
core new "$D"
check "  a first installation over another product's file is refused: $code $(status)" test "$code" -eq 3 -a \
  "$(status)" = "error: The installation directory $D already holds $D\\uninstall.exe, which is not part of Harrow Launcher. Choose another directory."
check "  and changes nothing: $(ls -A "$d" | tr '\n' ' ')" test "$(ls -A "$d")" = uninstall.exe -a "$(cat "$d/uninstall.exe")" = "another product"
rm -rf "$d"
old_installed "$D"
# A folder both versions install files into, where the user keeps files of their own.
shared=$(comm -12 <(sed '1d;$d' "$work/old/.harrow-files" | cut -d' ' -f3- | grep -F '\' | sort) \
  <(sed '1d;$d' "$work/new/.harrow-files" | cut -d' ' -f3- | grep -F '\' | sort) | awk 'NR == 1')
shared=${shared%\\*} && shared=${shared//\\//}
echo notes >"$d/user-notes.txt"
mkdir -p "$d/$shared/user-saves"
echo world >"$d/$shared/user-saves/world.dat"
core new "$D"
check "  an update leaves the user's files as they were: $code" \
  test "$code" -eq 0 -a "$(cat "$d/user-notes.txt")" = notes -a "$(cat "$d/$shared/user-saves/world.dat")" = world
check "  and installs exactly the new version: $(which "$D")" test "$(which "$D")" = new
code=0
run_line "C:\\Apps\\Harrow\\uninstall.exe /S _?=C:\\Apps\\Harrow" >/dev/null 2>&1 || code=$?
left=$(cd "$d" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
check "  the removal takes only its own files and keeps the folders that hold the user's: $code $left" \
  test "$code" -eq 0 -a "$left" = "./$shared/user-saves/world.dat ./user-notes.txt "
forget

[ -n "$tree" ] && exit $failed

echo "- a damaged setup file: what it unpacks is refused before anything changes"
# Bytes of the packed application changed, as a broken download changes them: the file has no
# whole-file check of its own, so the core's check of every unpacked file must catch it.
old_installed "$D"
python3 - "$c/harrow/new.exe" "$c/harrow/damaged.exe" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = len(data) * 3 // 5  # in the application's data, past the headers and the plug-in
for i in range(at, at + 64):
    data[i] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
core damaged "$D"
# Whether the unpacking itself fails or a file unpacks to other bytes depends on where the damage
# lies; either way the run ends with the damaged-data code.
check "  the update ends with the damaged-data code and says so: $code $(status)" \
  test "$code" -eq 6 -a "$(status | cut -c1-28)" = "error: The installation data"
check "  the old version is in place: $(which "$D")" test "$(which "$D")" = old
# A file that unpacks whole but to other bytes (a test hook changes its first byte once unpacked).
HARROW_NSIS_DAMAGE='res\readme.txt' core new "$D"
check "  a file with other bytes is named: $code $(status)" test "$code" -eq 6 -a "$(status)" = \
  'error: The installation data is damaged: res\readme.txt is not what this setup packed. Download the setup again.'
check "  the old version is in place: $(which "$D")" test "$(which "$D")" = old
update_again "$D"

echo "- an update into another directory moves the installation"
old_installed "$D"
echo "the user's notes" >"$d/notes.txt"
core new 'C:\Games\Harrow'
check "  the update succeeds ($code $(status))" test "$code" -eq 0 -a "$(status)" = 100
check "  the new directory has the new version: $(which 'C:\Games\Harrow')" test "$(which 'C:\Games\Harrow')" = new
check "  the old directory keeps only what the user put there: $(ls -A "$d" | tr '\n' ' ')" \
  test "$(ls -A "$d")" = notes.txt
check "  no move is left pending" test -z "$(state_value PreviousInstallDir)"
old_installed "$D"
hold image "$d/Harrow Launcher.exe"
core new 'C:\Games\Harrow'
check "  a program running in the old directory stops the move: $code $(status)" \
  test "$code" -eq 7 -a "$(status)" = "$running"
check "  nothing changed: $(which "$D")" test "$(which "$D")" = old -a ! -e "$c/Games/Harrow/Harrow Launcher.exe"
release
old_installed "$D"
cut_short 'C:\Games\Harrow' status:82
check "  ended after the new version was recorded: $(which 'C:\Games\Harrow')" test "$(which 'C:\Games\Harrow')" = new
update_again 'C:\Games\Harrow'
check "  the next run clears the old directory the cut-short move left" test ! -e "$d"

echo "- an installation for the current user, then one for all users elsewhere"
forget
P="$U\\AppData\\Local\\Programs\\Harrow"
user_value() {
  wine_ reg query 'HKCU\Software\Corvane\Harrow Launcher' /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}
core old "$P"
check "  an installation in the user's profile is the user's, whatever the core may write: $code" \
  test "$code" -eq 0 -a "$(user_value InstallDir)" = "$P" -a -z "$(state_value InstallDir)"
core new 'C:\Games\Harrow'
check "  the update for all users elsewhere succeeds ($code $(status))" test "$code" -eq 0 -a "$(status)" = 100
check "  and moves the installation: $(which 'C:\Games\Harrow')" \
  test "$(which 'C:\Games\Harrow')" = new -a ! -e "$(linux_path "$P")"
check "  the current user's entries are gone" test -z "$(user_value InstallDir)"
forget

echo "- the disk fills up while the new programs are unpacked"
mkdir -p "$small"
if mount -t tmpfs -o size=64m tmpfs "$small" 2>/dev/null; then
  ln -sfn "$small" "$WINEPREFIX/dosdevices/d:"
  wineserver -k; wineserver -w; wineserver -p
  S='D:\Harrow'
  old_installed "$S"
  rm -f "$c/harrow/status.txt"
  (full=0; HARROW_NSIS_STEP_MS=1500 run_line "$(line new "$S")" >/dev/null 2>&1 || full=$?; echo $full >"$work/full-code") &
  runner=$!
  for _ in $(seq 400); do [ "$(status)" = 20 ] && break; sleep 0.05; done
  dd if=/dev/zero of="$small/filler" bs=64k 2>/dev/null || true
  wait "$runner" || true
  check "  the core ends with the disk-full code and says so: $(cat "$work/full-code") $(status)" \
    test "$(cat "$work/full-code")" = 5 -a "${status_text:=$(status)}" != "" -a "${status_text#error: There is not enough free space}" != "$status_text"
  # A partial file may stay in the staging folder (NSIS can still hold it when it gives up); the
  # next run clears it.
  check "  nothing changed: $(which "$S")" test "$(which "$S")" = old
  rm -f "$small/filler"
  update_again "$S"
else
  echo "skip a tmpfs cannot be mounted here"
fi
exit $failed
