#!/bin/sh
# The demo: builds everything, puts the sample game with scorelink.dll and a configuration into
# a folder of its own, and runs one player's session under Wine (loopback only) against the local
# score service: the web server's file for the game moves the router to its real port, the login
# window shows, the demo's player types a registered account into it and logs in, the window
# closes, the game uploads three scores, and the service prints its record. Before that the player
# tries a wrong password: the service refuses it and the window says so in a message box. Pictures
# of the login window and of that box are saved as demo/login-window.png and
# demo/refused-login.png in the build folder; the service then starts again on
# the same database for its score page, of which headless Chromium saves demo/score-page.png.
# Exit code 0 only when every step succeeded.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
account=player01
password=secret01

"$root/scripts/install-deps.sh" imagemagick
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target sample_game scorelink skin_standin score_service demo_player

demo="$build/demo"
game="$demo/game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/bin/sample_game.exe" "$build/bin/scorelink.dll" "$build/bin/USkin.dll" "$game/"
cp "$build/bin/score_service.exe" "$build/bin/wirekit.dll" "$build/bin/demo_player.exe" "$demo/"
printf '+RouterIP=127.0.0.1\r\n+RouterPort=7999\r\n+URL_ADDR=http://127.0.0.1:7080/adsystem/score_%%d.html\r\n' \
  > "$game/zqGameScore.ini"
printf '+RouterIP=127.0.0.1\r\n+RouterPort=7000\r\n' > "$demo/score_31.html"
rm -f "$demo/service.ready" "$demo/page.ready" "$demo/score-page.png"
rm -f "$demo/login-window.bmp" "$demo/login-window.png" "$demo/refused-login.bmp" "$demo/refused-login.png"

# The player's own display when there is one; a virtual one otherwise.
if [ -n "${DISPLAY:-}" ]; then WIRE_OWN_DISPLAY=${WIRE_OWN_DISPLAY:-0}; else WIRE_OWN_DISPLAY=1; fi
export WIRE_OWN_DISPLAY

cd "$game"
set +e
"$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" "$build/wineprefix" sh -c '
  account=$1; password=$2
  wine ../score_service.exe --router-port 7000 --frontend-port 7001 --http-port 7080 \
    --account "$account:$password" --page 31=../score_31.html --ready-file ../service.ready \
    --exit-after-uploads 3 --lifetime-ms 60000 > ../service.out 2>&1 &
  service=$!
  i=0; while [ ! -f ../service.ready ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -f ../service.ready ] || { echo "the score service did not start"; cat ../service.out; exit 1; }
  wine sample_game.exe 31 100 250 -5 > ../game.out 2>&1 &
  game=$!
  wine ../demo_player.exe "$account" "$password" ../login-window.bmp ../refused-login.bmp; player_rc=$?
  # A player that could not log in leaves the game in its window: end that game.
  [ $player_rc -eq 0 ] || kill $game 2>/dev/null
  wait $game; game_rc=$?
  cat ../game.out
  echo "sample game exit code: $game_rc"
  wait $service; service_rc=$?
  echo "--- zqGameScore_31.log"; cat zqGameScore_31.log
  echo "--- score service (exit code $service_rc)"; cat ../service.out
  # The service again on the same database, for its score page: the scores outlived the restart.
  wine ../score_service.exe --router-port -1 --frontend-port -1 --http-port 7080 --ready-file ../page.ready \
    --lifetime-ms 8000 > ../page-service.out 2>&1 &
  page_service=$!
  i=0; while [ ! -f ../page.ready ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  echo "--- score page: http://127.0.0.1:7080/Myhouse/Index.asp"
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=800,420 \
    --screenshot=../score-page.png http://127.0.0.1:7080/Myhouse/Index.asp > ../chromium.out 2>&1
  wait $page_service; page_rc=$?
  echo "--- score service on the same database (exit code $page_rc)"; cat ../page-service.out
  [ $player_rc -eq 0 ] && [ $game_rc -eq 0 ] && [ $service_rc -eq 0 ] && grep -q "record: 3 score" ../service.out &&
    [ $page_rc -eq 0 ] && grep -q "record: 3 score" ../page-service.out
' sh "$account" "$password"
rc=$?
set -e

# ImageMagick's own convert, even where another program of that name comes first on PATH.
im=/usr/bin/convert
[ -x "$im" ] || im=convert
for picture in login-window:"the login window" refused-login:"the refused login's message box"; do
  name=${picture%%:*}
  what=${picture#*:}
  if [ -f "$demo/$name.bmp" ] && "$im" "$demo/$name.bmp" "$demo/$name.png"; then
    echo "--- picture of $what: $demo/$name.png"
  else
    echo "--- no picture of $what"
    rc=1
  fi
done
if [ -s "$demo/score-page.png" ]; then
  echo "--- picture of the score page: $demo/score-page.png"
else
  echo "--- no picture of the score page"
  rc=1
fi
[ $rc -eq 0 ] && echo "demo: every step succeeded" || echo "demo: a step failed"
exit $rc
