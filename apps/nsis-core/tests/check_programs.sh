#!/usr/bin/env bash
# The shipped programs carry their version information and a signature that verifies against the
# certificate they were signed with: installer-ui.exe as packed, the setup for both targets, and the
# uninstaller that the setup's core writes at installation time (signed inside makensis).
# Usage: check_programs.sh VERSION CERTIFICATE WINE-RUN PACKED-FRONT-END SETUP SETUP-X86
set -euo pipefail
version=$1 certificate=$2 wine_run=$3
shift 3
programs=("$@")

source "$(dirname "$0")/../../../scripts/scratch.sh"
work=$(mktemp -d)
trap 'remove_scratch "$work"' EXIT

# An installation with the release setup run as the core, to reach its uninstaller; removed again by a copy of it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
core=$2
"$wine_run" "$core" /S "/INSTALL_DIR=$(winpath "$work/app")" "/RESOURCE_DIR=$(winpath "$work/data")" \
  "/STATUS_FILE=$(winpath "$work/status")" /NO_RUN_AFTER_INSTALL /NO_DESKTOP_SHORTCUT
cp "$work/app/uninstall.exe" "$work/uninstall-copy.exe"
programs+=("$work/uninstall-copy.exe")

failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  if ! osslsigncode verify -CAfile "$certificate" -in "$program" >"$work/verify.txt" 2>&1; then
    echo "FAIL $name: signature"; cat "$work/verify.txt"; failed=1
  fi
  if ! python3 - "$program" "$version" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
def value(key):
    # A VERSIONINFO String: the key in UTF-16LE, its NUL, padding to four bytes, then the value.
    m = re.search(re.escape(key.encode("utf-16-le")) + rb"\0\0(?:\0\0)?((?:[^\0].|\0[^\0])*?)\0\0", data, re.S)
    return m.group(1).decode("utf-16-le") if m else None
expected = {"ProductName": "Harrow Launcher", "CompanyName": "Corvane", "ProductVersion": sys.argv[2]}
wrong = {k: value(k) for k in expected if value(k) != expected[k]}
if value("FileDescription") is None:
    wrong["FileDescription"] = None
if wrong:
    print(wrong)
    sys.exit(1)
PY
  then
    echo "FAIL $name: version information"; failed=1
  else
    echo "ok   $name"
  fi
done

"$wine_run" "$work/uninstall-copy.exe" /S /UI_CHILD "/STATUS_FILE=$(winpath "$work/status")" "_?=$(winpath "$work/app")"
[ ! -e "$work/app/uninstall.exe" ] || { echo "FAIL the uninstaller copy left uninstall.exe"; failed=1; }
exit $failed
