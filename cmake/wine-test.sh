#!/bin/sh
# Runs one test executable under Wine, as wine-exec.sh does (the build's emulator: ctest and test
# discovery), and starts it again when Wine could not start it at all. Under a heavy load Wine's
# loader has been seen to give up on a test's image and hand its path to start.exe, whose
# ShellExecuteEx then fails ("internal error") before any code of the test ran; the test itself
# never prints that name. Its output is held until it ends, so that such a start can be told
# apart and left out: tests are short. Long-running programs go through wine-exec.sh.
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  "$here/wine-exec.sh" "$@" >"$out" 2>"$err"
  rc=$?
  [ "$rc" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q "ShellExecuteEx" "$out" "$err" || break
  echo "wine-test: Wine did not start $1 (try $attempt of 3); starting it again" >&2
  attempt=$((attempt + 1))
done
cat "$out"
cat "$err" >&2
exit "$rc"
