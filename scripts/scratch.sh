# Sourced by the shell tests. Clearing a scratch folder is never what a test is about, so it never
# fails one: a folder that a late writer still fills, or that cannot be removed, is tried again for
# a few seconds, then named on standard error and left.
remove_scratch() {
  local _
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf -- "$1" 2>/dev/null && return 0
    sleep 0.3
  done
  echo "scratch folder left behind: $1" >&2
  return 0
}
