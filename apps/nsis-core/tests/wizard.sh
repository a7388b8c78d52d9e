#!/usr/bin/env bash
# The native wizards that take over when the front end cannot open its window: the test setup's
# stub front end is told to fail as the real one does without a WebView2 runtime, and the setup and
# then the installed uninstaller show their own pages. drive-wizard.exe presses their buttons
# through window messages: a fresh installation (each refused directory, a failed run and Retry),
# updates (a failed one closed, a good one), a removal (a failed run and Retry), the exit codes
# (1602 nothing changed, 1603 failed, 0 done), in English and in Chinese, with a screenshot of each
# page; the message box of a second setup or uninstaller in the language the front end would get;
# and the wizard on a 1280x900 screen at 96, 144 and 192 DPI in both languages, which must fit it.
# Everything installs and removes for real, so it all runs in a SEALED Wine prefix of its own.
# Last, the real setup with the real front end, in the same prefix (no WebView2 runtime in it),
# must reach the wizard too.
# Usage (under xvfb-run):
#   wizard.sh SETUP-TEST SETUP-UTF8-TEST DRIVE-WIZARD HOLD-FILE SCREENSHOT-DIR [REAL-SETUP]
set -euo pipefail
setup=$1 utf8_setup=$2 drive=$3 hold=$4 screens=$5 real_setup=${6:-}
work=$(mktemp -d)
source "$(dirname "$0")/sealed_prefix.sh"
make_sealed_prefix "$work"
# A Chinese Windows has SimSun, and Wine in a Chinese session asks for it in place of the dialog font
# (MS Shell Dlg) that message boxes use; this prefix has none, and the box's Chinese would be drawn
# as empty squares. Wine takes it from the machine's Noto Sans CJK (fonts-noto-cjk) instead.
wine_ reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /t REG_SZ /d 'Noto Sans CJK SC' /f >/dev/null 2>&1
mkdir -p "$c/harrow" "$screens"
cp "$setup" "$c/harrow/setup.exe"
cp "$utf8_setup" "$c/harrow/setup-utf8.exe"
cp "$drive" "$c/harrow/drive-wizard.exe"
cp "$hold" "$c/harrow/hold-file.exe"
export HARROW_STUB_EXIT=2 HARROW_STUB_STDERR="starting WebView2 failed: no runtime (test)"
# Wine takes the interface language from LC_ALL (the machine need not have that locale).
language=C.UTF-8

# Screenshots on request: drive-wizard writes C:\harrow\shot-NAME.request and waits for it to go.
(
  while :; do
    for request in "$c"/harrow/shot-*.request; do
      [ -e "$request" ] || continue
      name=${request##*/shot-}
      import -window root "$screens/${name%.request}.png" 2>/dev/null || true
      rm -f "$request"
    done
    sleep 0.2
  done
) &
shooter=$!
sealed_prefix_before_removal() { kill "$shooter" 2>/dev/null || true; }

# start COMMAND-LINE: a wizard in the background, through a batch file that writes its exit code
# to C:\harrow\exit.txt (Wine's own exit status keeps only the low 8 bits: 1602 would be 66).
# One setup or uninstaller at a time (a second one would end at once with 1618): the one started
# before has ended first, not only closed its window.
start() {
  [ -z "${started:-}" ] || exit_code >/dev/null
  started=1
  rm -f "$c/harrow/exit.txt"
  printf '@%s\r\n@echo %%errorlevel%%>C:\\harrow\\exit.txt\r\n' "$1" >"$c/harrow/start.bat"
  (cd "$c" && env LC_ALL="$language" wine cmd /c 'C:\harrow\start.bat' >/dev/null 2>&1 || true) &
}
# second COMMAND-LINE [LANGUAGE]: another program while a wizard runs, its exit code in
# C:\harrow\second.txt (read with exit_code second.txt).
second() {
  rm -f "$c/harrow/second.txt"
  printf '@%s\r\n@echo %%errorlevel%%>C:\\harrow\\second.txt\r\n' "$1" >"$c/harrow/second.bat"
  (cd "$c" && env LC_ALL="${2:-$language}" wine cmd /c 'C:\harrow\second.bat' >/dev/null 2>&1 || true) &
}
# drive STEP...: drive-wizard.exe; a failed step fails the check that follows.
drive() { wine_ 'C:\harrow\drive-wizard.exe' "$@"; }
exit_code() { # exit_code [FILE]: the exit code the batch file wrote, exit.txt unless told
  local file=$c/harrow/${1:-exit.txt}
  for _ in $(seq 300); do [ -s "$file" ] && break; sleep 0.2; done
  tr -d '\r\n ' <"$file" 2>/dev/null || echo none
}
reg_value() { # reg_value NAME: the recorded value in the state key
  wine_ reg query 'HKLM\Software\Corvane\Harrow Launcher' /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_SZ *//p"
}
installed() { [ -f "$c/Apps/Harrow/Harrow Launcher.exe" ] && [ -f "$c/Apps/Harrow/uninstall.exe" ]; }
release() { rm -f "$c/harrow/hold.flag"; wait "$holder" || true; }
hold_application() {
  rm -f "$c/harrow/held"
  echo hold >"$c/harrow/hold.flag"
  (wine_ 'C:\harrow\hold-file.exe' image 'C:\Apps\Harrow\Harrow Launcher.exe' 'C:\harrow\held' 'C:\harrow\hold.flag' \
    >/dev/null 2>&1) &
  holder=$!
  for _ in $(seq 300); do [ -e "$c/harrow/held" ] && break; sleep 0.1; done
}
# The uninstaller as Apps & features starts it, run from a copy outside the directory (as NSIS's
# own hop does), so that its exit code is the wizard's.
start_uninstaller() {
  mkdir -p "$c/harrow/un"
  cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/un/uninstall.exe"
  start '"C:\harrow\un\uninstall.exe" _?=C:\Apps\Harrow'
}

echo "- the wizard instead of the missing window; cancelled at once, nothing changes"
start '"C:\harrow\setup.exe"'
check "the first page says why; closing the window ends the setup" drive \
  'wait:needs the Microsoft Edge WebView2 runtime' 'title:Harrow Launcher Setup' shot:en-1-webview2 close gone
code=$(exit_code)
check "exit code 1602: $code" test "$code" = 1602
check "nothing installed" test ! -e "$u/AppData/Local/Programs/Harrow Launcher"

echo "- a fresh installation: every refused directory keeps the page, with its reason"
start '"C:\harrow\setup.exe"'
check "the locations page proposes the per-user places" drive 'wait:WebView2' click:1 'wait:Program location' \
  "expect:$U\\AppData\\Local\\Programs\\Harrow Launcher" "expect:$U\\AppData\\Local\\Harrow Launcher" \
  checked:0:1 checked:1:1 shot:en-2-locations
echo "a file in the way" >"$c/blocker"
# install | data | what the page says (consecutive rows differ: the message stays until replaced)
while IFS='|' read -r install data reason; do
  check "'$install' + '$data': $reason" drive "edit:0:$install" "edit:1:$data" click:1 "wait:$reason" \
    'expect:Choose installation locations'
done <<'EOF'
Apps\Harrow|C:\Data|Choose an absolute Windows path.
C:\Apps\Harrow|C:\|A drive root cannot be used
C:\Apps\Harrow|C:\Da"ta|Choose an absolute Windows path.
C:\Apps\Harrow|c:\apps\HARROW\data\|must be separate from the program location
C:\Apps\Har:row|C:\Data|Windows would change this path
C:\Apps\Harrow|C:\Apps\Harrow\x\..\Data|must be separate from the program location
C:\Apps\Harrow|C:\blocker\data|A file stands where a folder of this path must be. Choose another location.
C:\Apps\Harrow|C:\Data\cache.|Windows would change this path
D:games|C:\Data|Choose an absolute Windows path.
C:\Apps\Harrow|\\server\share|A drive root cannot be used
EOF
drive shot:en-3-refused || true
check "nothing was created for a refused directory" test ! -e "$c/Data" -a ! -e "$c/Apps"

echo "- a run that fails shows the core's reason; Retry runs it again"
# No drive Q: and so no folder to probe: the core is started elevated ("runas", which Wine runs
# without asking), and its exit code comes back through the process handle.
check "a directory nobody can write here: started elevated, the core's failure shown" drive \
  'edit:0:Q:\Harrow' 'edit:1:C:\Data\Harrow' click:1 'wait:Q:\Harrow could not be created' 'expect:exit code 4' \
  click:3 'wait:Choose installation locations'
# The directory checks pass, but a file stands where the core makes its staging folder.
mkdir -p "$c/Apps/Harrow" && echo "a file in the way" >"$c/Apps/Harrow/.harrow-update"
check "the run fails with the core's exit code and message" drive \
  'edit:0:  C:\Apps\Harrow  ' 'edit:1: C:\Data\Harrow ' check:0:1 check:1:0 click:1 \
  'wait:Installation failed' 'expect:exit code 4' 'expect:C:\Apps\Harrow\.harrow-update left by an earlier update could not be removed' shot:en-4-failed
check "the data directory was created by the check, trimmed" test -d "$c/Data/Harrow"
rm "$c/Apps/Harrow/.harrow-update"
check "Retry installs" drive click:1 'wait:Harrow Launcher is ready' checked:0:0 shot:en-5-finished click:1 gone
code=$(exit_code)
check "exit code 0 after a failure and a success: $code" test "$code" = 0
check "the programs are in place" installed
check "the directories recorded as entered, trimmed" \
  test "$(reg_value InstallDir)|$(reg_value ResourceDir)" = 'C:\Apps\Harrow|C:\Data\Harrow'
check "the desktop shortcut was asked for" test -f "$u/Desktop/Harrow Launcher.lnk"
check "no status file or run log left" test -z "$(find "$u" \( -name '*.status' -o -name '*.status.log' \) 2>/dev/null)"

echo "- a core that writes its status in UTF-8: its message is read as well"
hold_application
start '"C:\harrow\setup-utf8.exe"'
check "the held application's message" drive 'wait:WebView2' click:1 'wait:Update Harrow Launcher' click:1 \
  'wait:Installation failed' 'expect:exit code 7' 'expect:exit code 7. Harrow Launcher is running. Close it and choose Retry.' \
  'absent:Retry..' click:2 gone
release

echo "- an update: the recorded place, not editable, the data directory kept"
hold_application
start '"C:\harrow\setup.exe"'
check "the update form" drive 'wait:WebView2' click:1 'wait:Update Harrow Launcher' 'expect:C:\Apps\Harrow' \
  'expect:existing application directory will be preserved' shot:en-6-update
check "a held application fails the update" drive click:1 'wait:Installation failed' 'expect:exit code 7' \
  shot:en-7-update-failed
check "closed after the failure: exit code 1603" drive click:2 gone
code=$(exit_code)
check "exit code 1603: $code" test "$code" = 1603
release
export HARROW_NSIS_STEP_MS=300 # the core's steps slowed down, for a look at the progress page
start '"C:\harrow\setup.exe"'
unset HARROW_NSIS_STEP_MS
check "the update runs with a progress bar; closing the window does not stop it" drive 'wait:WebView2' click:1 \
  'wait:Update Harrow Launcher' check:1:1 click:1 sleep:800 shot:en-8-progress close 'wait:Harrow Launcher is ready' \
  checked:0:1 click:1 gone
code=$(exit_code)
check "exit code 0: $code" test "$code" = 0
check "the data directory is unchanged" test "$(reg_value ResourceDir)" = 'C:\Data\Harrow'
# The test application writes launched.txt beside itself: its command line and working folder.
for _ in $(seq 150); do [ -s "$c/Apps/Harrow/launched.txt" ] && break; sleep 0.2; done
check "the application was started from its directory: $(tr '\n' ' ' <"$c/Apps/Harrow/launched.txt" 2>/dev/null)" \
  grep -qx 'cwd: C:\\Apps\\Harrow' "$c/Apps/Harrow/launched.txt"
# Wine runs every program elevated, but its desktop window belongs to no process: with no shell's
# token to borrow, the wizard starts the application itself and says so.
check "the log says how it was started" \
  grep -rqs --include='Harrow Launcher Setup.log' 'Harrow Launcher.exe started directly' "$u"
rm -f "$c/Apps/Harrow/launched.txt"
check "still installed" installed

echo "- a newer version installed: the setup asks first, in the user's language, before any window"
version=$(reg_value Version)
wine_ reg add 'HKLM\Software\Corvane\Harrow Launcher' /v Version /t REG_SZ /d 9.1.0 /f >/dev/null 2>&1
start '"C:\harrow\setup.exe"'
check "the box names both versions; Cancel keeps the newer one" drive "box:Harrow Launcher 9.1.0 is installed" \
  "box:newer than the version this setup installs, $version." 'boxbutton:1:Install anyway' 'boxbutton:2:Cancel' \
  shot:en-downgrade boxcancel
code=$(exit_code)
check "exit code 1602 ($code), nothing changed" test "$code" = 1602 -a "$(reg_value Version)" = 9.1.0
second '"C:\harrow\setup.exe"' zh_CN.UTF-8
check "in Chinese" drive "box:已安装 Harrow Launcher 9.1.0" "box:此安装程序的版本 $version 更新" 'box:Harrow Launcher 安装' \
  'boxbutton:1:仍然安装' 'boxbutton:2:取消' shot:zh-downgrade boxcancel
code=$(exit_code second.txt)
check "exit code 1602: $code" test "$code" = 1602
start '"C:\harrow\setup.exe"'
check "Install anyway goes on to the wizard" drive "box:is newer than" boxok 'wait:WebView2' close gone
code=$(exit_code)
check "exit code 1602: $code" test "$code" = 1602
for decision in "the user kept it" "the user chose to install $version anyway"; do
  check "the log has the decision: $decision" grep -rqs --include='Harrow Launcher Setup.log' \
    "the installed 9.1.0 is newer than $version: $decision" "$u"
done
wine_ reg add 'HKLM\Software\Corvane\Harrow Launcher' /v Version /t REG_SZ /d "$version" /f >/dev/null 2>&1

echo "- removal from Apps & features: the uninstaller's own wizard"
mkdir -p "$u/AppData/Roaming/Harrow Launcher" && echo settings >"$u/AppData/Roaming/Harrow Launcher/config.json"
start_uninstaller
check "the confirm page, data kept by default; cancelled" drive 'wait:Uninstall Harrow Launcher' \
  'expect:Delete configuration and caches' 'expect:C:\Apps\Harrow' checked:0:0 shot:en-9-uninstall click:2 gone
code=$(exit_code)
check "exit code 1602 ($code), nothing removed" test "$code" = 1602 -a -f "$c/Apps/Harrow/Harrow Launcher.exe"
hold_application
start_uninstaller
check "a held application fails the removal, with the uninstaller's reason" drive 'wait:Uninstall Harrow Launcher' \
  check:0:1 click:1 'wait:Uninstallation failed' 'expect:Could not remove C:\Apps\Harrow\Harrow Launcher.exe' \
  'expect:exit code 7' shot:en-10-uninstall-failed
release
check "Retry removes it" drive click:1 'wait:Harrow Launcher was removed' shot:en-11-uninstalled click:1 gone
code=$(exit_code)
check "exit code 0: $code" test "$code" = 0
check "the installation is gone: $(ls -A "$c/Apps/Harrow" 2>&1 | tr '\n' ' ')" test ! -e "$c/Apps/Harrow"
check "the Apps & features entry is gone" test -z "$(reg_value InstallDir)"
check "the configuration folder went with the data option" test ! -e "$u/AppData/Roaming/Harrow Launcher"
check "the custom application directory stays" test -d "$c/Data/Harrow"
check "the fresh folder with the copies is gone" \
  test -z "$(find "$u" -path '*/Temp/*' -name installer-ui.exe 2>/dev/null)"

echo "- in Chinese (the same pages; texts checked on the screenshots): no English left"
language=zh_CN.UTF-8
start '"C:\harrow\setup.exe"'
check "a fresh installation, the window titled in Chinese" drive 'wait:WebView2' 'title:Harrow Launcher 安装' \
  shot:zh-1-webview2 click:1 sleep:800 shot:zh-2-locations 'edit:0:C:\Apps\Harrow' 'edit:1:C:\' click:1 sleep:800 \
  shot:zh-3-refused
# The core's English words stay in the log; the page says what the exit code means.
check "a failed run: the exit code's meaning in Chinese, no English" drive 'edit:0:Q:\Harrow' 'edit:1:C:\Data\Harrow' \
  click:1 'wait:退出代码 4：访问被拒绝' 'expect:详细信息（英文）已记入日志' 'absent:could not be created' shot:zh-4-failed \
  click:3 sleep:800
check "the core's words are in the log" \
  grep -rqs --include='Harrow Launcher Setup.log' 'Q:\\Harrow could not be created' "$u"
second '"C:\harrow\setup.exe"'
check "a second setup says in Chinese that one is running" drive 'box:另一个 Harrow Launcher 安装程序或卸载程序正在运行' 'box:Harrow Launcher 安装' \
  shot:zh-12-already-running boxok
code=$(exit_code second.txt)
check "exit code 1618: $code" test "$code" = 1618
# Traditional Chinese gets the front end's English, and so does the box.
second '"C:\harrow\setup.exe"' zh_TW.UTF-8
check "in a Traditional Chinese session, in English" drive 'box:Another Harrow Launcher setup' boxok
code=$(exit_code second.txt)
check "exit code 1618: $code" test "$code" = 1618
check "then installs" drive 'edit:0:C:\Apps\Harrow' 'edit:1:C:\Data\Harrow' check:1:0 click:1 enabled:1 shot:zh-5-finished click:1 gone
code=$(exit_code)
check "exit code 0: $code" test "$code" = 0
check "installed" installed
start '"C:\harrow\setup.exe"'
check "the update form" drive 'wait:WebView2' click:1 sleep:800 shot:zh-6-update
# The installed uninstaller, as Apps & features starts it, while this setup runs.
mkdir -p "$c/harrow/un" && cp "$c/Apps/Harrow/uninstall.exe" "$c/harrow/un/uninstall.exe"
second '"C:\harrow\un\uninstall.exe" _?=C:\Apps\Harrow'
check "an uninstaller started meanwhile says so in Chinese" drive \
  'box:另一个 Harrow Launcher 安装程序或卸载程序正在运行。请先完成它，然后再重新开始卸载。' 'box:Harrow Launcher 卸载' boxok
code=$(exit_code second.txt)
check "exit code 1618: $code" test "$code" = 1618
check "closed" drive click:2 gone
code=$(exit_code)
check "exit code 1602: $code" test "$code" = 1602
start_uninstaller
check "the removal" drive 'wait:WebView2' 'title:Harrow Launcher 卸载' shot:zh-9-uninstall click:1 enabled:1 shot:zh-11-uninstalled click:1 gone
code=$(exit_code)
check "exit code 0: $code" test "$code" = 0
check "removed: $(ls -A "$c/Apps/Harrow" 2>&1 | tr '\n' ' ')" test ! -e "$c/Apps/Harrow"
# A front end that cannot start for another reason: its line is English, the box names the log.
HARROW_STUB_STDERR="creating installer window failed: test" start '"C:\harrow\setup.exe"'
check "a front end that cannot start: said in Chinese" drive 'box:Harrow Launcher 安装程序无法打开窗口' \
  'box:详细信息（英文）已记入日志' boxok
code=$(exit_code)
check "exit code 1603: $code" test "$code" = 1603
language=C.UTF-8

echo "- the wizard fits the 1280x900 screen at 96, 144 and 192 DPI, in both languages"
# Wine's DPI for the programs started from now on.
set_dpi() { wine_ reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
for dpi in 96 144 192; do
  set_dpi $dpi
  for language in C.UTF-8 zh_CN.UTF-8; do
    name=en; [ "$language" = C.UTF-8 ] || name=zh
    start '"C:\harrow\setup.exe"'
    check "$name, $dpi DPI: every page fits, the failed run's included" drive 'wait:WebView2' fits \
      shot:$name-dpi$dpi-1-webview2 click:1 sleep:800 fits shot:$name-dpi$dpi-2-locations 'edit:0:Q:\Harrow' \
      click:1 enabled:1 fits shot:$name-dpi$dpi-3-failed click:2 gone
    code=$(exit_code)
    check "exit code 1603: $code" test "$code" = 1603
  done
done
set_dpi 96
language=C.UTF-8

if [ -n "$real_setup" ]; then
  echo "- the real setup and front end, in this prefix that has no WebView2 runtime"
  cp "$real_setup" "$c/harrow/real-setup.exe"
  unset HARROW_STUB_EXIT HARROW_STUB_STDERR
  start '"C:\harrow\real-setup.exe"'
  check "reaches the wizard" drive 'wait:needs the Microsoft Edge WebView2 runtime' shot:en-0-real-setup click:2 gone
  code=$(exit_code)
check "exit code 1602: $code" test "$code" = 1602
fi
exit $failed
