#!/usr/bin/env bash
# The setup program and the uninstaller as deployment tools and users run them, in a SEALED Wine
# prefix of its own (they install and delete in earnest): silent installs and updates with their
# switches, refused directories, the quiet removal (which must not return before it is done), the
# exit codes of every outcome, the single-instance guard and the support log. The setup's front
# end is the stub, which runs the core like a click on Install when asked. Last, the package
# manager's way: the setup run with exactly the switches the package manifest declares, each
# declared exit code checked against the outcome it names, and the Apps & features entry against
# the manifest's.
# Usage: deployment.sh SETUP HOLD-FILE MANIFEST-DIR OLDER-SETUP
#   (the test build of the setup; hold-file.exe; the manifest the build made; a test build of an
#   older version)
set -euo pipefail
work=$(mktemp -d)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/sealed_prefix.sh"
# The manifest's switches and codes, read before HOME changes.
eval "$(node "$here/../package/manifest_shell.mjs" "$3")"
small=$work/small
sealed_prefix_before_removal() {
  if mountpoint -q "$small" 2>/dev/null; then umount "$small" 2>/dev/null || umount -l "$small" || true; fi
}
make_sealed_prefix "$work"
mkdir -p "$c/harrow" "$c/logs"
cp "$1" "$c/harrow/setup.exe"
cp "$2" "$c/harrow/hold.exe"
cp "$4" "$c/harrow/older.exe"
unset HARROW_NSIS_STEP_MS HARROW_STUB_EXIT HARROW_STUB_INSTALL HARROW_STUB_NO_RUN HARROW_STUB_STDERR
export HARROW_STUB_RECORD='C:\harrow\stub.txt'

# bat NAME LINE: the line run as written from its own batch file (several may run at once); the
# whole exit code in $code (Wine passes only its low byte on to Linux: 1603 would arrive as 67).
bat() {
  printf '@echo off\r\n%s\r\necho %%errorlevel%%>C:\\harrow\\%s.code\r\n' "$2" "$1" >"$c/harrow/$1.bat"
  rm -f "$c/harrow/$1.code"
  wine_ cmd /c "C:\\harrow\\$1.bat" </dev/null || true
  code=$(tr -d '\r\n ' <"$c/harrow/$1.code" 2>/dev/null || echo none)
}
setup() { bat setup "C:\\harrow\\setup.exe $1"; }
# managed PROGRAM LOGPATH [INSTALLPATH] [EXTRA]: the line the package manager builds from the
# manifest: the silent switch, the entry's custom switches ($m_custom: the per-user entry's unless
# told), the log switch with its path, the location switch with its path (NSIS reads /D= only
# last); EXTRA stands for what an administrator adds.
managed() {
  local line="C:\\harrow\\$1 $m_silent ${m_custom:+$m_custom }${4:+$4 }${m_log%%<LOGPATH>*}$2${m_log#*<LOGPATH>}"
  [ -z "${3:-}" ] || line+=" ${m_location%%<INSTALLPATH>*}$3${m_location#*<INSTALLPATH>}"
  bat setup "$line"
}
key() { wine_ reg query "$1" 2>/dev/null | tr -d '\r' || true; }
exists_key() { wine_ reg query "$1" >/dev/null 2>&1 </dev/null; }
value() { sed -n "s/^ *$2 *REG_SZ *//p" <<<"$(key "$1")"; }
state='HKLM\Software\Corvane\Harrow Launcher'
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Harrow Launcher'
linux() { local p=${1#C:\\}; echo "$c/${p//\\//}"; }
installed() { [ -f "$(linux "$1")/Harrow Launcher.exe" ] && [ -f "$(linux "$1")/uninstall.exe" ]; }
gone() { [ ! -e "$(linux "$1")/Harrow Launcher.exe" ] && [ ! -e "$(linux "$1")/uninstall.exe" ]; }
has() { grep -qF -- "$2" "$1"; }
is_utf8() { iconv -f UTF-8 -t UTF-8 "$1" >/dev/null; }
# core_passed N: the silent setup's core has written status N or more (its status file is in the
# setup's private folder; its log lines reach the setup's log only when it ends).
core_passed() {
  local f n
  for _ in $(seq 1 600); do
    for f in $(find "$c/users" -path '*/harrow-*/core-1.status' 2>/dev/null); do
      n=$(iconv -f UTF-16 -t UTF-8 "$f" 2>/dev/null | tr -dc 0-9)
      [ -n "$n" ] && [ "$n" -ge "$1" ] && return 0
    done
    sleep 0.1
  done
}
forget() {
  wine_ reg delete 'HKLM\Software\Corvane' /f >/dev/null 2>&1 || true
  wine_ reg delete "$entry" /f >/dev/null 2>&1 || true
}

# --- A silent first installation with every switch ------------------------------------------------
dir='C:\Program Files\Harrow Test'
setup '/S /LOG="C:\logs\a.log" /DATA="C:\Harrow Data" /NO_DESKTOP_SHORTCUT /D=C:\Program Files\Harrow Test'
check "silent install: exit code 0 (was $code)" [ "$code" -eq 0 ]
check "silent install: the programs are in /D=" installed "$dir"
check "silent install: /D= and /DATA= recorded" [ "$(value "$state" InstallDir)|$(value "$state" ResourceDir)" = "$dir|C:\\Harrow Data" ]
check "silent install: /NO_DESKTOP_SHORTCUT" [ ! -e "$u/Desktop/Harrow Launcher.lnk" ]
check "silent install: the setup was not shown a front end" [ ! -e "$c/harrow/stub.txt" ]
log=$c/logs/a.log
check "log: UTF-8, one run with the setup's version and command line" \
  bash -c "iconv -f UTF-8 -t UTF-8 '$log' >/dev/null && [ \$(grep -c '^==== ' '$log') -eq 1 ] && grep -q '^==== .* setup: Harrow Launcher Setup [0-9.]*: ' '$log'"
check "log: the core's command line, milestones and end" \
  bash -c "grep -qF 'setup: starting the core: \"' '$log' && grep -qF 'core: status: 70' '$log' && grep -qF 'core: Harrow Launcher' '$log' && grep -qF 'is installed in C:\\Program Files\\Harrow Test' '$log'"
check "log: the outcome and the exit code" has "$log" "setup: outcome: Harrow Launcher"
check "log: the exit code returned" has "$log" "is installed; exit code 0"
cp "$log" "$work/install.log"

# --- A silent update: the recorded directories, the data kept, the default log ----------------------
mkdir -p "$c/Harrow Data/instances" && echo save >"$c/Harrow Data/instances/world.txt"
setup '/S /DATA="C:\Elsewhere"'
check "silent update: exit code 0 (was $code)" [ "$code" -eq 0 ]
check "silent update: in place, data directory kept" [ "$(value "$state" InstallDir)|$(value "$state" ResourceDir)" = "$dir|C:\\Harrow Data" ]
check "silent update: the user's data untouched, /DATA= not created" \
  bash -c "[ -f '$c/Harrow Data/instances/world.txt' ] && [ ! -e '$c/Elsewhere' ]"
default_log=$(find "$u" -name 'Harrow Launcher Setup.log' | head -n1)
check "log: by default in the temporary folder" [ -n "$default_log" ]
[ -n "$default_log" ] && cp "$default_log" "$work/update.log"

# --- The log is never written through a second name of another file ------------------------------
echo "another file" >"$c/logs/target.txt"
ln "$c/logs/target.txt" "$c/logs/hard.log"
setup '/S /LOG="C:\logs\hard.log"'
check "a log that is a hard link: the update still succeeds (was $code)" [ "$code" -eq 0 ]
check "a log that is a hard link: nothing written through it" [ "$(cat "$c/logs/target.txt")" = "another file" ]

# --- One at a time: a second setup or uninstaller while one runs ----------------------------------
rm -f "$c/logs/slow.log"
(HARROW_NSIS_STEP_MS=1500 bat slow 'C:\harrow\setup.exe /S /LOG="C:\logs\slow.log"'; echo "$code" >"$work/slow.code") &
# Once the core has checked that no program of the installation runs: the second uninstaller's own
# file would count as one.
core_passed 10
managed setup.exe 'C:\logs\second.log'
check "second setup while one runs: $code_installInProgress, as the manifest says (was $code)" [ "$code" = "$code_installInProgress" ]
check "second setup: says why in the log" has "$c/logs/second.log" "another setup or uninstaller of Harrow Launcher is running"
bat quiet "\"$dir\\uninstall.exe\" /S _?=$dir"
check "uninstaller while a setup runs: 1618 (was $code)" [ "$code" -eq 1618 ]
check "uninstaller while a setup runs: nothing removed" installed "$dir"
wait
check "the first setup still finishes: 0 (was $(cat "$work/slow.code"))" [ "$(cat "$work/slow.code")" = 0 ] ||
  grep -v ' core: status: [0-9]' "$c/logs/slow.log"

# --- A setup killed while its core runs: the core holds the guard until it is done ------------------
rm -f "$c/logs/killed.log"
(HARROW_NSIS_STEP_MS=1500 bat killed 'C:\harrow\setup.exe /S /LOG="C:\logs\killed.log"') &
core_passed 10
# As TerminateProcess would end it: no code of its own runs. Only the setup: its core is the same
# program, started with the core's switches.
for pid in $(pgrep -f 'harrow.setup\.exe' || true); do
  grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && ! grep -qF INSTALL_DIR "/proc/$pid/cmdline" &&
    kill -KILL "$pid" 2>/dev/null || true
done
setup '/S /LOG="C:\logs\second.log"'
check "a setup while a killed setup's core runs: 1618 (was $code)" [ "$code" -eq 1618 ]
# The killed setup never reads its core's log: the core leaves it beside its status file.
for _ in $(seq 1 600); do
  core_log=$(find "$c/users" -path '*/harrow-*/core-1.status.log' 2>/dev/null | head -n1)
  [ -n "$core_log" ] && grep -qF 'ended with exit code' "$core_log" && break
  sleep 0.1
done
wait
check "the killed setup's core still finishes" has "${core_log:-/dev/null}" "is installed in $dir"
setup '/S /LOG="C:\logs\after.log"'
check "once it is done, the next setup runs: 0 (was $code)" [ "$code" -eq 0 ]

# --- The quiet removal ------------------------------------------------------------------------------
quiet=$(value "$entry" QuietUninstallString)
check "quiet uninstall string runs in place ($quiet)" [ "$quiet" = "\"$dir\\uninstall.exe\" /S _?=$dir" ]
# A running application: the removal fails, says so, and leaves a whole installation behind.
rm -f "$c/harrow/ready" && touch "$c/harrow/flag"
wine_ 'C:\harrow\hold.exe' image "$dir\\Harrow Launcher.exe" 'C:\harrow\ready' 'C:\harrow\flag' &
for _ in $(seq 1 300); do [ -e "$c/harrow/ready" ] && break; sleep 0.1; done
bat quiet "$quiet"
check "quiet removal with the application running: 7301, in use (was $code)" [ "$code" -eq 7301 ]
check "quiet removal with the application running: the log names the cause" has "$default_log" "Harrow Launcher is in use; exit code 7301"
check "failed quiet removal: the uninstaller is still in place" [ -f "$(linux "$dir")/uninstall.exe" ]
rm -f "$c/harrow/flag"
wait
# The log is trimmed to whole runs before a run is added: an oversized log of old runs.
trim=$c/logs/trim.log
for n in $(seq 1 400); do
  printf '==== 2026-01-01 00:00:00 setup: old run %d\r\n' "$n"
  for _ in 1 2 3 4 5 6; do printf '2026-01-01 00:00:00 core: status: %0100d\r\n' 0; done
done >"$trim"
bat quiet "\"$dir\\uninstall.exe\" /S /LOG=\"C:\\logs\\trim.log\" _?=$dir"
check "quiet removal: 0 (was $code)" [ "$code" -eq 0 ]
check "quiet removal: done when it returns" gone "$dir"
check "quiet removal: directory and entries gone" \
  eval "[ ! -e '$(linux "$dir")' ] && ! exists_key '$entry'"
check "quiet removal: the data directory stays" [ -f "$c/Harrow Data/instances/world.txt" ]
size=$(stat -c %s "$trim")
check "log trimmed: $size bytes, at most 256 KiB plus this run" [ "$size" -lt $((262144 + 8192)) ]
check "log trimmed: begins with a whole run, the newest old runs kept" \
  bash -c "head -c 5 '$trim' | grep -q '^==== ' && grep -qF 'old run 400' '$trim' && ! grep -qF 'old run 1'\$'\\r' '$trim'"
check "log trimmed: this run's removal appended" has "$trim" "outcome: Harrow Launcher was removed"
cp "$trim" "$work/trim.log"
sed -n '/uninstaller Harrow/,$p' "$trim" >"$work/removal.log"

# --- Refused directories: nothing installed, 7304 ----------------------------------------------------
forget
refused=(
  'a relative data directory|/S /DATA="Harrow Data" /D=C:\Apps\Harrow'
  'data inside the installation|/S /DATA="C:\Apps\Harrow\data" /D=C:\Apps\Harrow'
  'data on a drive root|/S /DATA="E:\" /D=C:\Apps\Harrow'
  'a relative installation directory|/S /D=Apps\Harrow'
  'a file in the way of the data directory|/S /DATA="C:\harrow\setup.exe\data" /D=C:\Apps\Harrow'
)
for case in "${refused[@]}"; do
  setup "/LOG=\"C:\\logs\\refused.log\" ${case#*|}"
  check "refused, ${case%%|*}: 7304 (was $code), nothing installed" \
    eval "[ '$code' = 7304 ] && [ ! -e '$c/Apps/Harrow' ] && ! exists_key '$state'"
done
check "refused: the log names the rule" has "$c/logs/refused.log" "refused (resource insideInstall)"
# Separators as a script may write them: "/" and trailing ones.
setup '/S /DATA="C:/Slash Data/" /NO_DESKTOP_SHORTCUT /D=C:/Apps/Slash/'
check "/D= and /DATA= with slashes: 0 (was $code)" [ "$code" = 0 ]
check "/D= and /DATA= with slashes: recorded in backslash form" \
  [ "$(value "$state" InstallDir)|$(value "$state" ResourceDir)" = 'C:\Apps\Slash|C:\Slash Data' ]
bat quiet "$(value "$entry" QuietUninstallString)"
check "removed again: 0 (was $code)" eval "[ '$code' = 0 ] && gone 'C:\Apps\Slash' && ! exists_key '$state'"

# --- With the window: the outcome, not the front end's exit code -------------------------------------
home=$U
setup '/LOG="C:\logs\window.log"'
check "window closed before any run: 1602 (was $code)" [ "$code" -eq 1602 ]
check "the front end works in the profile folder, not the setup's temporary one" has "$c/harrow/stub.txt" "cwd: $home"$'\n'
default_dir="$U\\AppData\\Local\\Programs\\Harrow Launcher"
HARROW_STUB_INSTALL=1 setup '/LOG="C:\logs\window.log"'
check "window, installed: 0 (was $code)" [ "$code" -eq 0 ]
check "window, installed: in the proposed place" installed "$default_dir"
rm -f "$c/harrow/ready" && touch "$c/harrow/flag"
wine_ 'C:\harrow\hold.exe' image "$default_dir\\Harrow Launcher.exe" 'C:\harrow\ready' 'C:\harrow\flag' &
for _ in $(seq 1 300); do [ -e "$c/harrow/ready" ] && break; sleep 0.1; done
HARROW_STUB_INSTALL=1 setup '/LOG="C:\logs\window.log"'
check "window, the run failed and the user closed: 1603 (was $code)" [ "$code" -eq 1603 ]
check "window, failed run: the core's exit code and text in the log" has "$c/logs/window.log" "core: status: error: Harrow Launcher is running."
rm -f "$c/harrow/flag"
wait
# The uninstaller as Apps & features starts it: NSIS's hop runs a copy from the temporary folder
# with _?=; the copy here stands in for it.
mkdir -p "$c/hop" && cp "$(linux "$default_dir")/uninstall.exe" "$c/hop/"
HARROW_STUB_NO_RUN=1 bat apps "C:\\hop\\uninstall.exe _?=$default_dir"
check "removal window closed before the removal: 1602 (was $code)" [ "$code" -eq 1602 ]
check "removal window closed: nothing removed" installed "$default_dir"
bat apps "C:\\hop\\uninstall.exe _?=$default_dir"
check "removal window, removed: 0 (was $code)" [ "$code" -eq 0 ]
bat quiet 'C:\hop\uninstall.exe /S _?=C:\Nowhere'
check "a quiet removal of a directory that holds no installation: 7304 (was $code)" [ "$code" -eq 7304 ]

# --- The package manager's way: the manifest's switches, its codes, its Apps & features entry --------
# Each declared code against the outcome it names; the window's 1602 and 1618 are checked above.
forget
pm='C:\Apps\Managed'
managed setup.exe 'C:\logs\pm.log' "$pm"
check "manifest switches, a first installation: 0 (was $code)" [ "$code" = 0 ]
check "manifest switches: installed in <INSTALLPATH>, logged to <LOGPATH>" \
  eval "installed '$pm' && grep -qF 'is installed; exit code 0' '$c/logs/pm.log'"
arp='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
check "the entry's key is the manifest's ProductCode" exists_key "$arp\\$arp_ProductCode"
entry_now=$arp\\$arp_ProductCode
for name in DisplayName Publisher DisplayVersion; do
  expected=arp_$name
  check "Apps & features $name: '$(value "$entry_now" "$name")' is the manifest's" [ "$(value "$entry_now" "$name")" = "${!expected}" ]
done
check "Apps & features URLInfoAbout and HelpLink: the manifest's package and support pages" \
  [ "$(value "$entry_now" URLInfoAbout)|$(value "$entry_now" HelpLink)" = "$locale_PackageUrl|$locale_PublisherSupportUrl" ]
check "Apps & features InstallDate: today, YYYYMMDD ($(value "$entry_now" InstallDate))" \
  [ "$(value "$entry_now" InstallDate)" = "$(date +%Y%m%d)" ]
# Every file in the directory is the installation's own: KiB, rounded up.
bytes=$(find "$(linux "$pm")" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
size=$(key "$entry_now" | sed -n 's/^ *EstimatedSize *REG_DWORD *//p')
check "Apps & features EstimatedSize: $((size)) KiB for $bytes bytes installed" [ "$((size))" -eq $(((bytes + 1023) / 1024)) ]

managed setup.exe 'C:\logs\pm.log'
check "the same version again: a repair, 0 (was $code)" [ "$code" = 0 ]
check "the same version again: the log says so" has "$c/logs/pm.log" "is installed already: installing it again (a repair)"

rm -f "$c/harrow/ready" && touch "$c/harrow/flag"
wine_ 'C:\harrow\hold.exe' image "$pm\\Harrow Launcher.exe" 'C:\harrow\ready' 'C:\harrow\flag' &
for _ in $(seq 1 300); do [ -e "$c/harrow/ready" ] && break; sleep 0.1; done
managed setup.exe 'C:\logs\pm.log'
check "the application running: $code_packageInUse, packageInUse (was $code)" [ "$code" = "$code_packageInUse" ]
rm -f "$c/harrow/flag"
wait

installed_version=$(value "$state" Version)
managed older.exe 'C:\logs\older.log'
check "an older setup: $code_downgrade, downgrade (was $code)" [ "$code" = "$code_downgrade" ]
check "an older setup: nothing changed ($(value "$state" Version))" [ "$(value "$state" Version)" = "$installed_version" ]
check "an older setup: the log says why" has "$c/logs/older.log" "refused: the installed $installed_version is newer than 0.0.9"
managed older.exe 'C:\logs\older.log' '' /ALLOW_DOWNGRADE
check "an older setup with /ALLOW_DOWNGRADE: 0 (was $code), version 0.0.9" \
  eval "[ '$code' = 0 ] && [ \"\$(value '$state' Version)\" = 0.0.9 ]"
check "with /ALLOW_DOWNGRADE: the log says so" has "$c/logs/older.log" "replaced as /ALLOW_DOWNGRADE asks"
managed setup.exe 'C:\logs\pm.log'
check "the newer setup over it: an update, 0 (was $code)" [ "$code" = 0 ]

managed setup.exe 'C:\logs\pm.log' 'Apps\Relative'
check "a refused <INSTALLPATH>: $code_invalidParameter, invalidParameter (was $code)" [ "$code" = "$code_invalidParameter" ]

HARROW_NSIS_DAMAGE='Harrow Launcher.exe' managed setup.exe 'C:\logs\pm.log'
check "any other failure (damaged data): $code_contactSupport, contactSupport (was $code)" [ "$code" = "$code_contactSupport" ]
check "any other failure: the core's own code in the log" has "$c/logs/pm.log" "the core ended with exit code 6"

mkdir -p "$small"
if mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  ln -sfn "$small" "$WINEPREFIX/dosdevices/d:"
  managed setup.exe 'C:\logs\pm.log' 'D:\Harrow'
  check "a drive too small: $code_diskFull, diskFull (was $code)" [ "$code" = "$code_diskFull" ]
  check "a drive too small: the installation stays where it was" installed "$pm"
else
  echo "skip a tmpfs cannot be mounted here: no disk-full case"
fi

# The per-machine entry: the same setup with its custom switch, run elevated as the package manager
# runs it (Wine runs every program elevated).
bat quiet "$(value "$entry_now" QuietUninstallString)"
check "removed before the per-machine installation: 0 (was $code)" eval "[ '$code' = 0 ] && gone '$pm'"
m_custom=$m_machine_custom managed setup.exe 'C:\logs\pm.log'
check "the per-machine entry ($m_machine_custom): 0 (was $code)" [ "$code" = 0 ]
check "the per-machine entry: in Program Files, for all users" \
  eval "installed 'C:\Program Files\Harrow Launcher' && [ \"\$(value '$entry_now' InstallLocation)\" = 'C:\Program Files\Harrow Launcher' ]"

exit $failed
