#!/usr/bin/env bash
# The setup asks the front end for Simplified Chinese (2052) in a Simplified Chinese session and for
# English (1033) otherwise. The stub front end inside the test setup records its command line.
# Usage: setup_language.sh WINE-RUN SETUP
set -euo pipefail
wine_run=$1 setup=$2
source "$(dirname "$0")/../../../scripts/scratch.sh"
work=$(mktemp -d)
trap 'remove_scratch "$work"' EXIT
record="Z:${work//\//\\}\\record.txt"
failed=0
for case in "zh_CN.UTF-8 2052" "en_US.UTF-8 1033" "zh_TW.UTF-8 1033"; do
  set -- $case
  rm -f "$work/record.txt"
  # Nothing is installed: the setup ends with 1602, which this check does not look at.
  LC_ALL=$1 HARROW_STUB_RECORD=$record HARROW_STUB_EXIT=0 "$wine_run" "$setup" || true
  if grep -q -- "--language $2 " "$work/record.txt"; then
    echo "ok   $1 -> $2"
  else
    echo "FAIL $1: expected --language $2 in"; cat "$work/record.txt"; failed=1
  fi
done
exit $failed
