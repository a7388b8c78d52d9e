#!/usr/bin/env bash
# "Delete configuration and caches" (/DELETE_APP_DATA) removes the product's folders in AppData and
# nothing of the user's: a custom application directory, Documents, ".." forms naming a user
# folder or the drive root all survive; the default location goes only when asked; a link inside
# it is not followed. The deletion is tried in earnest, so everything runs in a SEALED Wine prefix
# of its own: no Z: drive (the machine's files are out of reach), plain shell folders instead of
# links to the home folder, HOME a scratch folder; a link target is a disposable folder.
# Usage: data_removal.sh CORE (the TEST_HOOKS build)
set -euo pipefail
core=$1
work=$(mktemp -d)
source "$(dirname "$0")/sealed_prefix.sh"
make_sealed_prefix "$work"
mkdir -p "$c/harrow" && cp "$core" "$c/harrow/core.exe"

run() { run_line "$@"; }
status() { iconv -f UTF-16 -t UTF-8 "$c/harrow/status.txt" 2>/dev/null || true; }

# install RESOURCE-DIR: installs into C:\Apps\Harrow; exit code in $code.
install() {
  code=0
  run "C:\\harrow\\core.exe /S /INSTALL_DIR=\"C:\\Apps\\Harrow\" /RESOURCE_DIR=\"$1\" /STATUS_FILE=\"C:\\harrow\\status.txt\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT" || code=$?
  [ "$code" -eq 0 ] || echo "     install into $1: exit code $code, status: $(status)"
}
# uninstall [/DELETE_APP_DATA]: as the front end starts it, from a copy; exit code in $code.
uninstall() {
  code=0
  cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/uninstall.exe" || { code=99; return; }
  run "C:\\harrow\\uninstall.exe /S /UI_CHILD /STATUS_FILE=\"C:\\harrow\\status.txt\"${1:+ $1} _?=C:\\Apps\\Harrow" || code=$?
  [ "$code" -eq 0 ] || echo "     uninstall $*: exit code $code, status: $(status)"
}
# As an older core or a hand-edited registry may have recorded it.
# Wine lets the core write HKLM, so the entry is per-machine there.
record_resource_dir() {
  wine_ reg add 'HKLM\Software\Corvane\Harrow Launcher' /v ResourceDir /t REG_SZ /d "$1" /f >/dev/null 2>&1
  [ "$(recorded_resource_dir)" = "$1" ] || { echo "     could not record $1"; failed=1; }
}
recorded_resource_dir() {
  wine_ reg query 'HKLM\Software\Corvane\Harrow Launcher' /v ResourceDir 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *ResourceDir *REG_SZ *//p'
}
removed() { [ "$code" -eq 0 ] && [ ! -e "$c/Apps/Harrow" ] && [ "$(status)" = 100 ]; }
user_files() { # user_files DIR: the user's own files in DIR
  mkdir -p "$1/Photos"
  echo "the user's taxes" >"$1/taxes.txt"
  echo "a holiday" >"$1/Photos/holiday.jpg"
}
kept() { [ "$(cat "$1/taxes.txt" 2>/dev/null)" = "the user's taxes" ] && [ -f "$1/Photos/holiday.jpg" ]; }

echo "- the decision on each entry's attributes (values no Wine drive produces: a junction, a file link)"
install 'C:\data' # writes C:\Apps\Harrow\uninstall.exe, whose decisions are asked for
cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/uninstall.exe"
rm -f "$c/harrow/status.txt"
HARROW_NSIS_ENTRY_ACTIONS=16,17,8208,32,1,1040,1056,1024,1041,-1 \
  wine_ 'C:\harrow\uninstall.exe' /S '/STATUS_FILE=C:\harrow\status.txt' '_?=C:\Apps\Harrow' || true
check "directories are gone into, files deleted, reparse points and unreadable entries left: $(status)" \
  test "$(status)" = "dir,dir,dir,file,file,link,link,link,link,link"
check "nothing else was done" test -f "$c/Apps/Harrow/uninstall.exe"
uninstall

echo "- a custom application directory with the user's files"
user_files "$u/Documents/MyStuff"
install "$U\\Documents\\MyStuff"
uninstall /DELETE_APP_DATA
check "the installation is removed" removed
check "MyStuff and its files survive" kept "$u/Documents/MyStuff"

echo "- Documents chosen as the application directory"
user_files "$u/Documents"
install "$U\\Documents"
uninstall /DELETE_APP_DATA
check "the installation is removed" removed
check "Documents survives" kept "$u/Documents"
check "MyStuff in Documents survives" kept "$u/Documents/MyStuff"

echo "- '..' forms naming a user folder"
install "$U\\Documents\\MyStuff\\.."
check "the core records the resolved directory" \
  test "$(recorded_resource_dir)" = "$U\\Documents"
record_resource_dir "$U\\Desktop\\x\\..\\..\\Documents\\MyStuff\\.."
uninstall /DELETE_APP_DATA
check "the installation is removed" removed
check "Documents survives" kept "$u/Documents"
user_files "$u/AppData/Local/Other"
install 'C:\data'
record_resource_dir "$U\\AppData\\Local\\Harrow Launcher\\..\\Other"
uninstall /DELETE_APP_DATA
check "a folder beside the default location survives" kept "$u/AppData/Local/Other"

echo "- the default location in AppData"
install "$U\\AppData\\Local\\Harrow Launcher"
user_files "$u/AppData/Local/Harrow Launcher/instances"
uninstall
check "the installation is removed" removed
check "it stays when not asked" kept "$u/AppData/Local/Harrow Launcher/instances"
install "$U\\AppData\\Local\\Harrow Launcher"
mkdir -p "$u/AppData/Roaming/Harrow Launcher" && echo settings >"$u/AppData/Roaming/Harrow Launcher/config.json"
uninstall /DELETE_APP_DATA
check "the installation is removed" removed
check "it goes when asked" test ! -e "$u/AppData/Local/Harrow Launcher"
check "the configuration folder in Roaming goes too" test ! -e "$u/AppData/Roaming/Harrow Launcher"
check "AppData\\Local itself survives" test -d "$u/AppData/Local/Other"
install "$U\\AppData\\Local\\Harrow Launcher\\."
record_resource_dir "$U\\AppData\\Local\\Harrow Launcher. . "
user_files "$u/AppData/Local/Harrow Launcher"
uninstall /DELETE_APP_DATA
check "written with a trailing dot and spaces it is still the default location, and goes" \
  test ! -e "$u/AppData/Local/Harrow Launcher"

echo "- a removal that fails part-way can be started again: the uninstaller and its entry go last"
install "$U\\AppData\\Local\\Harrow Launcher"
mkdir -p "$u/AppData/Local/Harrow Launcher/cache"
# A folder that is another program's current directory cannot be removed (Windows, and Wine, say so).
# The holder stays in it until the flag file goes (a pipe would not do: Wine's own services inherit it).
printf '@cd /d "%s"\r\n@echo ready>C:\\harrow\\ready.txt\r\n:wait\r\n@if exist C:\\harrow\\hold.flag (ping -n 2 127.0.0.1 >nul & goto wait)\r\n' \
  "$U\\AppData\\Local\\Harrow Launcher\\cache" >"$c/harrow/hold.bat"
rm -f "$c/harrow/ready.txt"
echo hold >"$c/harrow/hold.flag"
(cd "$c" && exec wine cmd /c 'C:\harrow\hold.bat' </dev/null >/dev/null 2>&1) &
holder=$!
for _ in $(seq 300); do [ -e "$c/harrow/ready.txt" ] && break; sleep 0.1; done
uninstall /DELETE_APP_DATA
check "the removal fails with the access code" test "$code" -eq 4
check "and says which folder stayed: $(status)" \
  test "$(status)" = "error: Could not remove the data directory $U\\AppData\\Local\\Harrow Launcher"
check "the uninstaller is still there" test -f "$c/Apps/Harrow/uninstall.exe"
entry() { wine_ reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harrow Launcher' >/dev/null 2>&1; }
check "the Apps & features entry is still there" entry
rm -f "$c/harrow/hold.flag" # the holder ends
wait "$holder" || true
uninstall /DELETE_APP_DATA
check "the second try removes everything" removed
check "the default location is gone" test ! -e "$u/AppData/Local/Harrow Launcher"

echo "- a link inside the default location (Wine lists it as a folder with attributes 0x410 and opens its target)"
mkdir -p "$work/target/deep" && echo precious >"$work/target/deep/precious.txt"
user_files "$u/Documents/Linked"
install "$U\\AppData\\Local\\Harrow Launcher"
mkdir -p "$u/AppData/Local/Harrow Launcher/cache"
echo cached >"$u/AppData/Local/Harrow Launcher/cache/a.bin"
ln -s "$work/target" "$u/AppData/Local/Harrow Launcher/cache/outside"
ln -s "$u/Documents/Linked" "$u/AppData/Local/Harrow Launcher/documents"
cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/uninstall.exe"
rm -f "$c/harrow/status.txt"
L="$U\\AppData\\Local\\Harrow Launcher"
HARROW_NSIS_ENTRY_ACTIONS="@$L\\cache\\outside,@$L\\documents,@$L\\cache,@$L\\cache\\a.bin" \
  wine_ 'C:\harrow\uninstall.exe' /S '/STATUS_FILE=C:\harrow\status.txt' '_?=C:\Apps\Harrow' || true
check "a link's handle is its target's, elsewhere than the link, and the walk leaves it: $(status)" \
  test "$(status)" = "16:link,16:link,16:dir,32:file"
uninstall /DELETE_APP_DATA
check "the removal succeeds" removed
check "the target outside every drive is untouched" test "$(cat "$work/target/deep/precious.txt" 2>/dev/null)" = precious
check "the target in Documents is untouched" kept "$u/Documents/Linked"
check "the links are left as links" test -L "$u/AppData/Local/Harrow Launcher/cache/outside" -a \
  -L "$u/AppData/Local/Harrow Launcher/documents"
check "everything else went" test ! -e "$u/AppData/Local/Harrow Launcher/cache/a.bin"
rm -rf "$u/AppData/Local/Harrow Launcher"
ln -s "$work/target" "$u/AppData/Local/Harrow Launcher"
install 'C:\data'
record_resource_dir "$U\\AppData\\Local\\Harrow Launcher"
uninstall /DELETE_APP_DATA
check "a default location that is itself a link: its target is untouched" \
  test "$(cat "$work/target/deep/precious.txt" 2>/dev/null)" = precious
rm "$u/AppData/Local/Harrow Launcher"

echo "- a folder swapped for a link after it was checked and before it is emptied (test hook)"
mkdir -p "$work/victim" && echo precious >"$work/victim/precious.txt"
install "$U\\AppData\\Local\\Harrow Launcher"
mkdir -p "$u/AppData/Local/Harrow Launcher/cache/swapped"
echo cached >"$u/AppData/Local/Harrow Launcher/cache/swapped/a.bin"
cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/uninstall.exe"
rm -f "$c/harrow/paused.flag"
code=0
HARROW_NSIS_PAUSE_BEFORE='swapped:C:\harrow\paused.flag' \
  run "C:\\harrow\\uninstall.exe /S /UI_CHILD /STATUS_FILE=\"C:\\harrow\\status.txt\" /DELETE_APP_DATA _?=C:\\Apps\\Harrow" &
remover=$!
for _ in $(seq 600); do [ -e "$c/harrow/paused.flag" ] && break; sleep 0.1; done
check "the removal stopped at the folder it had checked" test -e "$c/harrow/paused.flag"
# What an attacker would do in that moment: the checked folder moved away, a link in its place.
mv "$u/AppData/Local/Harrow Launcher/cache/swapped" "$work/moved-away"
ln -s "$work/victim" "$u/AppData/Local/Harrow Launcher/cache/swapped"
rm -f "$c/harrow/paused.flag"
wait "$remover" || code=$?
check "the removal ends ($code, $(status))" test "$code" -eq 0 -a "$(status)" = 100
check "the link's target is untouched" test "$(cat "$work/victim/precious.txt" 2>/dev/null)" = precious
check "the link is left as a link" test -L "$u/AppData/Local/Harrow Launcher/cache/swapped"
rm -rf "$u/AppData/Local/Harrow Launcher" "$work/moved-away"

echo "- the installation directory is itself one of the product's folders in AppData"
for where in "Roaming/Harrow Launcher" "Local/Harrow Launcher/app"; do
  win=${where//\//\\}
  dir=$u/AppData/$where
  code=0
  run "C:\\harrow\\core.exe /S /INSTALL_DIR=\"$U\\AppData\\$win\" /RESOURCE_DIR=\"C:\\data\" /STATUS_FILE=\"C:\\harrow\\status.txt\" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT" || code=$?
  mkdir -p "$dir/saves" && echo "a world" >"$dir/saves/world.dat"
  cp "$dir/uninstall.exe" "$c/harrow/uninstall.exe"
  run "C:\\harrow\\uninstall.exe /S /UI_CHILD /STATUS_FILE=\"C:\\harrow\\status.txt\" /DELETE_APP_DATA _?=$U\\AppData\\$win" || code=$?
  check "$where: removed ($code $(status)), the user's saves beside the programs kept" \
    test "$code" -eq 0 -a "$(status)" = 100 -a ! -e "$dir/Harrow Launcher.exe" -a "$(cat "$dir/saves/world.dat" 2>/dev/null)" = "a world"
  rm -rf "$u/AppData/Roaming/Harrow Launcher" "$u/AppData/Local/Harrow Launcher"
done

echo "- the drive root (last: a fault here empties the sealed drive)"
echo "keep me" >"$c/marker.txt"
# The core refuses a root; a record from elsewhere (another release, a hand edit) may still name one.
install 'C:\RootData'
record_resource_dir 'C:\x\..'
uninstall /DELETE_APP_DATA
check "the installation is removed" removed
check "the drive survives" test -f "$c/marker.txt" -a -f "$u/Documents/taxes.txt"
exit $failed
