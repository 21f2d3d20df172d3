#!/bin/sh
# Configures and builds both architectures (ARCHS, default "i686 x86_64"; see arch.sh), then
# runs every test under Wine, each architecture in a Wine prefix of its own architecture and in
# a network namespace that has only loopback: nothing a test does can leave the machine, and a
# name lookup fails at once. The architectures build at the same time and their suites run at
# the same time; each one's output is printed whole once both are done.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
. "$root/scripts/arch.sh"
for arch in $ARCHS; do arch_check "$arch"; done

"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"

# run_each LOG_NAME COMMAND...: runs COMMAND once per architecture, all at once, with $arch set;
# prints each log in turn and returns non-zero when any failed.
run_each() {
  name=$1; shift
  pids=
  for arch in $ARCHS; do
    mkdir -p "$(arch_build "$arch")"
    ("$@") > "$(arch_build "$arch")/$name.log" 2>&1 &
    pids="$pids $!"
  done
  failed=0
  for pid in $pids; do wait "$pid" || failed=1; done
  for arch in $ARCHS; do
    echo "=== $arch: $name"
    cat "$(arch_build "$arch")/$name.log"
  done
  return $failed
}

configure_and_build() {
  dir=$(arch_build "$arch")
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$(arch_toolchain "$arch")" \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null &&
    cmake --build "$dir" -j "$jobs"
}
run_each build configure_and_build

# The portable code built natively under the sanitizers, and a short run of each fuzz target
# (NATIVE=0 skips them).
native=0
[ "${NATIVE:-1}" = 0 ] || BUILD_DIR="$build" "$root/scripts/native-tests.sh" || native=$?

# Each suite's SDK test installs the other architectures' builds beside its own.
peers_of() {
  for peer in $ARCHS; do [ "$peer" = "$1" ] || printf '%s ' "$(arch_build "$peer")"; done
}
wine_suite() {
  dir=$(arch_build "$arch")
  SCORE_SDK_PEER_BUILDS=$(peers_of "$arch") WINEARCH=$(arch_winearch "$arch") "$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" "$(arch_prefix "$arch")" \
    ctest --test-dir "$dir" --output-on-failure -j "${TEST_JOBS:-$jobs}" --timeout 120 "$@"
}
wine=0
run_each tests wine_suite "$@" || wine=1
[ "$wine" = 0 ] || exit 1
exit "$native"
