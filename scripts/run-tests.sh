#!/bin/sh
# Configures, builds and runs every test under Wine in a network namespace that has only
# loopback: nothing a test does can leave the machine, and a name lookup fails at once.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$jobs"

# The portable code built natively under the sanitizers, and a short run of each fuzz target
# (NATIVE=0 skips them).
native=0
[ "${NATIVE:-1}" = 0 ] || BUILD_DIR="$build" "$root/scripts/native-tests.sh" || native=$?

"$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" "$build/wineprefix" \
  ctest --test-dir "$build" --output-on-failure -j "${TEST_JOBS:-$jobs}" --timeout 120 "$@"
exit "$native"
