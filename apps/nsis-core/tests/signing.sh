#!/usr/bin/env bash
# Signing as the build does it (CMake, makensis's !finalize and !uninstfinalize, scripts/sign-windows),
# with a stand-in osslsigncode that records its arguments and fails for the program named by
# FAKE_SIGN_FAIL:
# - the PKCS#11 form of the options, URIs with ";", reaches the signer intact at every step;
# - a signature that fails at any step fails the build and leaves no unsigned program behind.
# Usage: signing.sh CMAKE GENERATOR MAKENSIS
set -euo pipefail
cmake=$1 generator=$2 makensis=$3 plugins=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../scripts/scratch.sh"
scratch=$(mktemp -d)
trap 'remove_scratch "$scratch"' EXIT

mkdir "$scratch/bin"
cat > "$scratch/bin/osslsigncode" <<'STANDIN'
#!/usr/bin/env bash
shopt -s extglob
# Records one call (an argument a line, then "--") and "signs" by copying -in to -out.
{ printf '%s\n' "$@"; echo --; } >> "$FAKE_SIGN_LOG"
in= out=
while [ $# -gt 0 ]; do
  case $1 in -in) in=$2 ;; -out) out=$2 ;; esac
  shift
done
case ${in##*/} in $FAKE_SIGN_FAIL) echo "stand-in signer: refusing $in" >&2; exit 1 ;; esac
cp "$in" "$out"
STANDIN
chmod +x "$scratch/bin/osslsigncode"
export PATH="$scratch/bin:$PATH" FAKE_SIGN_LOG="$scratch/calls"

cert='pkcs11:object=Signing;type=cert' key='pkcs11:object=Signing;type=private'
build="$scratch/build dir" # a space in the path as well
"$cmake" -S "$here/signing" -B "$build" -G "$generator" -DHARROW_MAKENSIS="$makensis" -DHARROW_NSIS_PLUGIN_DIR="$plugins" \
  -DHARROW_SIGN="--pkcs11-module /usr/lib/token-pkcs11.so --pkcs11-cert $cert --key $key --timestamp http://ts.example" \
  > "$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# case # FAKE_SIGN_FAIL (a file-name pattern) # the build succeeds # programs that must exist # that must not
shopt -s extglob
cases=(
  "all signed#no-such-file#yes#packed/program.exe HarrowLauncherSetup.exe#"
  "the packed program's signature fails#program.exe#no##packed/program.exe HarrowLauncherSetup.exe"
  "the uninstaller's signature fails#!(program.exe|HarrowLauncherSetup.exe)#no#packed/program.exe#HarrowLauncherSetup.exe"
  "the setup's signature fails#HarrowLauncherSetup.exe#no#packed/program.exe#HarrowLauncherSetup.exe"
)
for c in "${cases[@]}"; do
  IFS='#' read -r name pattern succeeds present absent <<< "$c"
  echo "== $name"
  "$cmake" --build "$build" --target clean > /dev/null
  : > "$FAKE_SIGN_LOG"
  code=0
  FAKE_SIGN_FAIL=$pattern "$cmake" --build "$build" -j1 > "$scratch/build.log" 2>&1 || code=$?
  if [ "$succeeds" = yes ] && [ $code -ne 0 ]; then fail "$name: the build failed"; cat "$scratch/build.log"; fi
  if [ "$succeeds" = no ] && [ $code -eq 0 ]; then fail "$name: the build succeeded"; fi
  for f in $present; do [ -f "$build/$f" ] || fail "$name: $f is missing"; done
  for f in $absent; do [ ! -e "$build/$f" ] || fail "$name: $f was left behind unsigned"; done
  # Every call the signer got names the token's URIs whole.
  calls=$(grep -c '^--$' "$FAKE_SIGN_LOG" || true)
  [ "$calls" -gt 0 ] || fail "$name: the signer was never called"
  [ "$(grep -cxF -- "$cert" "$FAKE_SIGN_LOG" || true)" = "$calls" ] || fail "$name: the certificate URI did not arrive whole"
  [ "$(grep -cxF -- "$key" "$FAKE_SIGN_LOG" || true)" = "$calls" ] || fail "$name: the key URI did not arrive whole"
  if [ "$name" = "all signed" ] && [ "$calls" -ne 3 ]; then
    fail "$name: $calls signatures, not 3 (program, uninstaller, setup)"
  fi
done
[ $failures -eq 0 ] || { echo "--- signer calls of the last case:"; cat "$FAKE_SIGN_LOG"; exit 1; }
echo "all cases passed"
