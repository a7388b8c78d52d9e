#!/usr/bin/env bash
# Runs a Windows test program in a sealed Wine prefix of its own (sealed_prefix.sh): the programs it
# drives install and remove for real, and a fault in them must not reach the machine's files. The
# prefix has no Z: drive, so every argument that names a file is copied into C:\harrow and passed
# by its Windows path.
# Usage: sealed_run.sh PROGRAM [ARGUMENT...]
set -euo pipefail
work=$(mktemp -d)
source "$(dirname "$0")/sealed_prefix.sh"
make_sealed_prefix "$work"
mkdir -p "$c/harrow"
args=()
for argument in "$@"; do
  if [ -f "$argument" ]; then
    cp "$argument" "$c/harrow/"
    args+=("C:\\harrow\\$(basename "$argument")")
  else
    args+=("$argument")
  fi
done
code=0
wine_ "${args[@]}" || code=$?
exit $code
