#!/bin/sh
# check-format.sh [--fix]
# Fails when a C or C++ file in the tree differs from what clang-format makes of it (.clang-format at
# the root); with --fix, formats them in place.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format)
files=$(git ls-files '*.c' '*.cc' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs "$format" -i
  exit 0
fi
bad=
for f in $files; do
  "$format" "$f" | cmp -s "$f" - || bad="$bad $f"
done
[ -z "$bad" ] && exit 0
echo "check-format: not formatted (run scripts/check-format.sh --fix):" >&2
for f in $bad; do echo "  $f" >&2; done
exit 1
