#!/bin/sh
# The demo: builds everything, puts the sample game with scorelink.dll and a configuration into
# a folder of its own, and runs one session under Wine (loopback only) against the local score
# service: the web server's file for the game moves the router to its real port, the game logs
# in through the interface and uploads three scores, and the service prints its record.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target sample_game scorelink skin_standin score_service

game="$build/demo/game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/bin/sample_game.exe" "$build/bin/scorelink.dll" "$build/bin/USkin.dll" "$game/"
cp "$build/bin/score_service.exe" "$build/demo/"
printf '+RouterIP=127.0.0.1\r\n+RouterPort=7999\r\n+URL_ADDR=http://127.0.0.1:7080/adsystem/score_%%d.html\r\n' \
  > "$game/zqGameScore.ini"
printf '+RouterIP=127.0.0.1\r\n+RouterPort=7000\r\n' > "$build/demo/score_31.html"
rm -f "$build/demo/service.ready"

cd "$game"
exec "$root/tools/loopback-only.sh" "$root/tools/wine-session.sh" "$build/wineprefix" sh -c '
  wine ../score_service.exe --router-port 7000 --frontend-port 7001 --http-port 7080 --ack login=1 \
    --page 31=../score_31.html --ready-file ../service.ready --exit-after-uploads 3 --lifetime-ms 30000 \
    > ../service.out 2>&1 &
  service=$!
  i=0; while [ ! -f ../service.ready ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  wine sample_game.exe --login 31 100 250 -5; rc=$?
  echo "sample game exit code: $rc"
  wait $service
  echo "--- zqGameScore_31.log"; cat zqGameScore_31.log
  echo "--- score service"; cat ../service.out
  exit $rc'
