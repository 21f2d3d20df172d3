# Steps shared by the examples test and the consumer test; sourced. Every program runs under
# Wine ($WINE_EXEC) inside the test's loopback-only session; files go under $work.
#   run_echo BIN_DIR DLL  echo_server and echo_client from BIN_DIR, with wirekit.dll DLL
#   run_game NAME EXE DLL GAME_ID   a game against the local score service, a player logging in
# Both print what they saw and return non-zero on any failure; no program runs longer than 30 s.

wait_for_file() {  # FILE: up to 10 s
  i=0
  while [ ! -s "$1" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  [ -s "$1" ]
}

run_echo() {
  dir=$work/echo
  mkdir -p "$dir" && cp "$1/echo_server.exe" "$1/echo_client.exe" "$2" "$dir/" || return 1
  rm -f "$dir/stdin" && mkfifo "$dir/stdin"
  (cd "$dir" && exec timeout 30 "$WINE_EXEC" ./echo_server.exe 0 < stdin > server.out 2>&1) &
  server=$!
  exec 4> "$dir/stdin"
  grep_port() { sed -n 's/.*127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$dir/server.out"; }
  i=0
  while [ -z "$(grep_port)" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  port=$(grep_port)
  [ -n "$port" ] || { echo "echo server did not start:"; cat "$dir/server.out"; exec 4>&-; wait $server; return 1; }
  (cd "$dir" && timeout 30 "$WINE_EXEC" ./echo_client.exe 127.0.0.1 "$port" "hello wirekit") > "$dir/client.out" 2>&1
  client=$?
  # A second client stays connected, with the server's read pending, while the server stops.
  idle=0
  exec 3<> "/dev/tcp/127.0.0.1/$port" && printf 'ping\n' >&3 && read -r -t 5 answer <&3 && [ "$answer" = ping ] || idle=1
  echo >&4
  exec 4>&-
  wait $server
  status=$?
  exec 3>&-
  cat "$dir/client.out" "$dir/server.out"
  echo "echo client $client, idle connection $idle, echo server $status"
  [ $client -eq 0 ] && [ $idle -eq 0 ] && [ $status -eq 0 ] && grep -q "stopped cleanly" "$dir/server.out"
}

run_game() {
  name=$1 exe=$2 dll=$3 game_id=$4
  dir=$work/$name
  mkdir -p "$dir" && cp "$exe" "$dir/game.exe" && cp "$dll" "$dir/" || return 1
  (cd "$dir" && exec timeout 30 "$WINE_EXEC" "$SCORE_SERVICE" --database :memory: --router-port 0 --frontend-port 0 --http-port -1 \
    --account player01:secret01 --ready-file ready --exit-after-uploads 2 --lifetime-ms 30000) > "$dir/service.out" 2>&1 &
  service=$!
  wait_for_file "$dir/ready" || { echo "$name: the score service did not start"; cat "$dir/service.out"; return 1; }
  router=$(sed -n 's/.*router=\([0-9][0-9]*\).*/\1/p' "$dir/ready")
  printf '+RouterIP=127.0.0.1\r\n+RouterPort=%s\r\n+GetDefaultIniFromInternet=0\r\n' "$router" > "$dir/zqGameScore.ini"
  (cd "$dir" && exec timeout 30 "$WINE_EXEC" ./game.exe "$game_id" 100 250) > "$dir/game.out" 2>&1 &
  game=$!
  (cd "$dir" && timeout 30 "$WINE_EXEC" "$LOGIN_PLAYER" player01 secret01) > "$dir/player.out" 2>&1
  player=$?
  [ $player -eq 0 ] || kill $game 2> /dev/null
  wait $game
  game_rc=$?
  wait $service
  cat "$dir/player.out" "$dir/game.out" "$dir/service.out"
  echo "$name: player $player, game $game_rc"
  [ $player -eq 0 ] && [ $game_rc -eq 0 ] && grep -q "zqGameScoreUpload(250) = 1" "$dir/game.out" &&
    grep -q "record: 2 score" "$dir/service.out"
}
