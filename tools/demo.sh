#!/bin/sh
# The demo: builds everything, puts the sample game with scorelink.dll and a configuration into
# a folder of its own, and runs one session under Wine (loopback only).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target sample_game scorelink skin_standin

game="$build/demo/game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/bin/sample_game.exe" "$build/bin/scorelink.dll" "$build/bin/USkin.dll" "$game/"
printf '+RouterIP=127.0.0.1\r\n+RouterPort=7000\r\n+GetDefaultIniFromInternet=0\r\n' > "$game/zqGameScore.ini"

cd "$game"
exec "$root/tools/loopback-only.sh" "$root/tools/wine-session.sh" "$build/wineprefix" \
  sh -c 'wine sample_game.exe 31; rc=$?; echo "sample game exit code: $rc"; echo "--- zqGameScore_31.log"; cat zqGameScore_31.log; exit $rc'
