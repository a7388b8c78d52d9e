# Sourced by the tests that let the NSIS programs delete for real. make_sealed_prefix WORK makes a
# Wine prefix of its own in WORK/prefix that no fault can reach out of: no Z: drive (the machine's
# files are out of reach), plain shell folders instead of links to the home folder, HOME a scratch
# folder. Exports HOME, WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES; sets c (drive C:), U (the
# profile folder as Windows names it) and u (the same on this machine). The EXIT trap ends the
# prefix's server and every program of it before WORK is removed.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/scratch.sh"

make_sealed_prefix() {
  sealed_work=$1
  trap end_sealed_prefix EXIT
  export HOME=$sealed_work/home WINEPREFIX=$sealed_work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$HOME"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  rm -f "$WINEPREFIX/dosdevices/z:"
  c=$WINEPREFIX/drive_c
  local user_name
  user_name=$(ls "$c/users" | grep -vx Public | head -n1)
  U="C:\\users\\$user_name" u=$c/users/$user_name
  for folder in "$u"/*; do
    if [ -L "$folder" ]; then rm "$folder"; mkdir "$folder"; fi
  done
  [ ! -e "$WINEPREFIX/dosdevices/z:" ] && [ -d "$u/Documents" ] && [ ! -L "$u/Documents" ] || {
    echo "the prefix could not be sealed"; exit 1; }
  # One server for the whole run: wine-run would wait for each one to end.
  wineserver -p
}

# Extra work a test needs before the scratch folder goes (unmounting a drive) goes here.
sealed_prefix_before_removal() { :; }

end_sealed_prefix() {
  WINEPREFIX=$sealed_work/prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$sealed_work/prefix wineserver -w 2>/dev/null || true
  sealed_prefix_before_removal
  remove_scratch "$sealed_work"
}

# wine_ PROGRAM ARGS...: a program of the prefix, started in C:\.
wine_() { (cd "$c" && wine "$@"); }
# run_line LINE: a command line exactly as written (wine would quote an argument with a space
# whole); a batch file passes it unchanged and waits for the program.
run_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$c/harrow/run.bat"
  wine_ cmd /c 'C:\harrow\run.bat'
}

# check DESCRIPTION COMMAND...: one line per check; $failed is 1 once any failed.
failed=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
