#!/usr/bin/env bash
# Runs the real program with bad launch options: each must print exactly its message and one line
# feed on standard error, nothing on standard output, and exit with code 2.
# Usage: startup_errors.sh <program> [args...]   (the program may be "wine-run installer-ui.exe")
set -u
program=("$@")
windows=0
case "${program[*]}" in *.exe*) windows=1 ;; esac
if [ $windows = 1 ]; then
  dir='C:\windows'
  file='C:\windows\notepad.exe'
else
  dir=/
  file=$(command -v sh)
fi

failures=0
check() {  # check <expected message> -- <args...>
  local expected=$1
  shift 2
  local out err code
  out=$(mktemp) err=$(mktemp)
  "${program[@]}" "$@" >"$out" 2>"$err" </dev/null
  code=$?
  # Wine may add its own notices on a first start; they are not the program's output.
  grep -v -e '^wine:' -e 'wine32 is missing' -e 'multiarch' -e 'dpkg --add-architecture' -e '^apt-get' -e '^$' "$err" >"$err.own" || true
  if [ $code -ne 2 ] || [ "$(cat "$err.own")" != "$expected" ] || [ -s "$out" ] ||
     [ "$(tail -c 1 "$err" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "FAIL: args [$*]: exit $code, stderr [$(cat "$err")], stdout [$(cat "$out")], expected [$expected]"
    failures=$((failures + 1))
  else
    echo "ok: args [$*] -> $expected"
  fi
  rm -f "$out" "$err" "$err.own"
}

check "missing --installer" --
check "missing value for --installer" -- --installer
check "missing value for --quiet" -- --quiet
check "unknown argument: --quiet" -- --quiet x
check 'unknown argument: --installer=C:\setup.exe' -- '--installer=C:\setup.exe' x
check "installer executable does not exist" -- --installer "$dir"
check "installer executable does not exist" -- --uninstaller "$dir" --install-dir "$dir"
check "The uninstaller did not receive a valid installation directory" -- --uninstaller "$file" --install-dir relative
check "The uninstaller did not receive a valid installation directory" -- --uninstaller "$file"
[ $failures -eq 0 ]
