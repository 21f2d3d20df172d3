#!/bin/sh
# native-tests.sh [fuzz]
# Builds the portable code natively with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (tests/native) and runs, in a network namespace with only loopback, its unit tests and every fuzz
# target for FUZZ_SECONDS each (default 10). With "fuzz": only the fuzz targets, 600 s each unless
# FUZZ_SECONDS says otherwise. Non-zero when a test fails or a target finds an input that breaks a
# property; the input is kept in the target's folder under fuzz-work/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NATIVE_BUILD_DIR:-${BUILD_DIR:-$root/build}/native}
jobs=${JOBS:-$(nproc)}
select=
if [ "${1:-}" = fuzz ]; then
  select="-L fuzz"
  FUZZ_SECONDS=${FUZZ_SECONDS:-600}
fi
export FUZZ_SECONDS=${FUZZ_SECONDS:-10}

# A build folder configured before this build had C sources has no C compiler in its cache, and
# CMake then starts the folder anew without the C++ one: such a cache goes first.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_C_COMPILER:[A-Z]*=.*clang-14$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root/tests/native" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$jobs"
# The fuzz targets are bounded by time, not work: all of them at once, however few the cores.
targets=$(ls "$root/tests/native/corpus" | wc -l)
parallel=$((jobs > targets ? jobs : targets))
status=0
# shellcheck disable=SC2086
"$root/scripts/loopback-only.sh" ctest --test-dir "$build" --output-on-failure -j "$parallel" \
  --timeout $((FUZZ_SECONDS + 120)) $select || status=$?
for log in "$build"/fuzz-work/*/fuzz.log; do
  [ -f "$log" ] || continue
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz: $(basename "$(dirname "$log")") ${runs:-?} executions in ${FUZZ_SECONDS} s"
done
exit "$status"
