#!/bin/sh
# load_bench.sh [NAME=SERVICE_EXE[ OPTION...] ...]
# The score service under load, side by side with a raw completion-port echo as the ceiling, in
# one run on this machine. Builds, then under Wine inside a loopback-only namespace measures, in
# three turns (each figure is the median of the three):
#   - the ceilings: 16-byte round trips for 3 s on 1, 100 and 1,000 connections of
#     echo_ceiling.exe, the echo benchmark's hand-written server and its twin that skips the port
#     for requests that finish at once, each on as many completion threads as the service runs by
#     default on this machine (one per processor, 2 to 4; LOAD_BENCH_THREADS sets another), and in
#     brackets under login p99 the time until every connection had connected and made its first
#     round trip;
#   - each service given (default: service=<build>/bin/score_service.exe; docs/load-test.md says
#     how to set the select() program it replaced beside it), with the options that follow its
#     program in the same argument (service="EXE --hash-iterations 10000"), each started afresh
#     (a new database in a folder of its own) for
#     1, 100 and 1,000 players: every player registers (not measured), then all at once ask the
#     router, log in and upload, one upload in flight each (10,000 uploads for one player, 100
#     each for 100 players, 50 each for 1,000); at 1,000 players also the service's resident
#     memory and its sockets (descriptors that Wine's server holds beyond those of the idle
#     service), at their peak; and once more 1,000 players logged in that upload every 2 s, with
#     the service's resident memory in the middle third of their uploads.
# LOAD_BENCH_ONLY=logins measures only the crowd of 1,000 players logging in at once, per
# service given, and prints its table alone.
# Prints a Markdown table; the raw result lines go to standard error.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ "${LOAD_BENCH_INSIDE:-}" != 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target score_service echo_ceiling score_load_native >/dev/null
  [ $# -gt 0 ] || set -- "service=$build/bin/score_service.exe"
  LOAD_BENCH_INSIDE=1 BUILD_DIR=$build exec "$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" \
    "$build/wineprefix" "$0" "$@"
fi

load=$build/bin/score_load
work=$build/load-bench
turns=${LOAD_BENCH_TURNS:-3}
# The service's own default: one completion thread per processor, 2 to 4.
cores=$(nproc)
threads=${LOAD_BENCH_THREADS:-$([ "$cores" -lt 2 ] && echo 2 || { [ "$cores" -gt 4 ] && echo 4 || echo "$cores"; })}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
: > results.txt

wait_ready() {
  i=0
  while [ ! -s "$1" ] && [ $i -lt 400 ] && kill -0 "$2" 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
  [ -s "$1" ]
}
port_in() { tr -d '\r' < "$2" | sed -n "s/.*$1=\([0-9]*\).*/\1/p"; }
rss_kib() { sed -n "s/^$1:[^0-9]*\([0-9]*\).*/\1/p" "/proc/$2/status"; }
fds() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }
# Wine's server holds the descriptor of every socket of the prefix's programs, and during a run
# the service is the prefix's only program.
wine_server_pid() {
  dir="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/cwd" 2>/dev/null)" in */"$dir") echo "${p#/proc/}"; return ;; esac
  done
}
record() { echo "$*" >> results.txt; echo "$*" >&2; }

server_pid=$(wine_server_pid)
[ -n "$server_pid" ] || { echo "load_bench: Wine's server not found" >&2; exit 1; }

# measure_echo raw|skip
measure_echo() {
  wine "$build/bin/echo_ceiling.exe" echo.ready 600000 "$threads" "$1" > echo.out 2>&1 &
  echo_pid=$!
  wait_ready echo.ready $echo_pid || { echo "load_bench: the echo server did not start" >&2; exit 1; }
  for n in 1 100 1000; do
    line=$("$load" echo --port "$(port_in port echo.ready)" --connections $n --size 16 --ms 3000 --deadline-ms 60000) ||
      true
    record "echo_$1 $n $line"
  done
  kill "$echo_pid" 2>/dev/null || true
  wait "$echo_pid" 2>/dev/null || true
  rm -f echo.ready
}

# measure_service NAME EXE PLAYERS
measure_service() {
  run="run-$1-$3"
  uploads=$((10000 / $3))
  [ $uploads -lt 50 ] && uploads=50
  rm -rf "$run"
  mkdir "$run"
  # shellcheck disable=SC2086
  (cd "$run" && exec wine $2 --ready-file service.ready --lifetime-ms 600000 > service.out 2>&1) &
  pid=$!
  wait_ready "$run/service.ready" $pid || { echo "load_bench: $1 did not start" >&2; exit 1; }
  idle=$(rss_kib VmRSS $pid)
  idle_fds=$(fds $server_pid)
  peak_fds=$idle_fds
  "$load" play --router-port "$(port_in router "$run/service.ready")" --players "$3" --uploads $uploads --register \
    --prefix "b$3" --deadline-ms 240000 > "$run/load.out" 2> "$run/load.err" &
  client=$!
  while kill -0 $client 2>/dev/null; do
    f=$(fds $server_pid)
    [ "$f" -gt "$peak_fds" ] && peak_fds=$f
    sleep 0.1
  done
  wait $client || true
  peak=$(rss_kib VmHWM $pid)
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  sockets=$((peak_fds - idle_fds))
  per_socket=0
  [ $sockets -gt 0 ] && per_socket=$(((peak - idle) / sockets))
  record "$1 $3 $(cat "$run/load.out") idle_kib=$idle peak_kib=$peak kib_per_player=$(((peak - idle) / $3))" \
    "sockets=$sockets kib_per_socket=$per_socket"
}

# measure_paced NAME EXE: 1,000 players logged in that upload every 2 s, as games do now and
# then; the service's resident memory in the middle third of the uploads, sampled every 100 ms.
measure_paced() {
  run="run-$1-paced"
  rm -rf "$run"
  mkdir "$run"
  # shellcheck disable=SC2086
  (cd "$run" && exec wine $2 --ready-file service.ready --lifetime-ms 600000 > service.out 2>&1) &
  pid=$!
  wait_ready "$run/service.ready" $pid || { echo "load_bench: $1 did not start" >&2; exit 1; }
  idle=$(rss_kib VmRSS $pid)
  router=$(port_in router "$run/service.ready")
  "$load" play --router-port "$router" --players 1000 --uploads 0 --register --prefix p --deadline-ms 240000 \
    > "$run/register.out" 2>&1 || true
  "$load" play --router-port "$router" --players 1000 --uploads 6 --pace-ms 2000 --prefix p --deadline-ms 240000 \
    > "$run/load.out" 2> "$run/load.err" &
  client=$!
  : > "$run/rss.txt"
  while kill -0 $client 2>/dev/null; do
    rss_kib VmRSS $pid >> "$run/rss.txt"
    sleep 0.1
  done
  wait $client || true
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  middle=$(awk '{ v[NR] = $1 } END { n = 0; for (i = int(NR / 3) + 1; i <= int(2 * NR / 3); i++) m[++n] = v[i];
    for (i = 2; i <= n; i++) for (j = i; j > 1 && m[j - 1] > m[j]; j--) { t = m[j]; m[j] = m[j - 1]; m[j - 1] = t }
    print n ? m[int((n + 1) / 2)] : 0 }' "$run/rss.txt")
  record "$1 paced $(sed 's/^result //' "$run/load.out") paced_idle_kib=$idle paced_kib=$middle" \
    "paced_kib_per_player=$(((middle - idle) / 1000))"
}

# Only the login crowd: 1,000 players at once, per service, the medians of its login latency.
if [ "${LOAD_BENCH_ONLY:-}" = logins ]; then
  for turn in $(seq "$turns"); do
    for server in "$@"; do measure_service "${server%%=*}" "${server#*=}" 1000; done
    echo "load_bench: turn $turn of $turns done" >&2
  done
  awk -v order="$(for server in "$@"; do printf '%s ' "${server%%=*}"; done)" -v turns="$turns" '
    function median(key,   n, i, j, t, v) {
      n = split(values[key], v, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n ? v[int((n + 1) / 2)] : ""
    }
    { for (i = 3; i <= NF; i++) if (split($i, kv, "=") == 2) values[$1 " " kv[1]] = values[$1 " " kv[1]] " " kv[2] }
    END {
      printf "Medians of %d turns, 1,000 players logging in at once.\n\n", turns
      print "| service | login p50 ms | login p99 ms | players served | uploads/s |"
      print "|---|---:|---:|---:|---:|"
      split(order, names, " ")
      for (k = 1; k in names; k++)
        printf "| %s | %s | %s | %s of 1000 | %s |\n", names[k], median(names[k] " login_p50_ms"), median(names[k] " login_p99_ms"), median(names[k] " served"), median(names[k] " uploads_per_s")
    }' results.txt
  exit 0
fi

for turn in $(seq "$turns"); do
  measure_echo raw
  measure_echo skip
  for server in "$@"; do
    for n in 1 100 1000; do measure_service "${server%%=*}" "${server#*=}" $n; done
    measure_paced "${server%%=*}" "${server#*=}"
  done
  echo "load_bench: turn $turn of $turns done" >&2
done

# Medians per server and size, in the order the servers were given, the ceiling last.
awk -v order="$(for server in "$@"; do printf '%s ' "${server%%=*}"; done)echo_raw echo_skip" -v turns="$turns" \
  -v threads="$threads" '
  function median(key,   n, i, j, t, v) {
    n = split(values[key], v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n ? v[int((n + 1) / 2)] : ""
  }
  {
    for (i = 3; i <= NF; i++) if (split($i, kv, "=") == 2) values[$1 " " $2 " " kv[1]] = values[$1 " " $2 " " kv[1]] " " kv[2]
  }
  END {
    printf "Medians of %d turns; the ceilings on %d completion threads.\n\n", turns, threads
    print "| server | players (connections) | uploads (round trips) /s | p50 ms | p99 ms | login p50 ms | login p99 ms | players served |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|"
    split(order, names, " ")
    for (k = 1; k in names; k++) for (s = 1; s <= 3; s++) {
      name = names[k]; n = s == 1 ? 1 : s == 2 ? 100 : 1000; c = name " " n " "
      if (name ~ /^echo_/)
        printf "| %s, 16 B, %d threads | %d | %s | %s | %s | | (%s) | |\n", name == "echo_raw" ? "raw completion-port echo" : "raw skip echo", threads, n, median(c "round_trips_per_s"), median(c "rt_p50_ms"), median(c "rt_p99_ms"), median(c "first_round_trip_ms")
      else
        printf "| %s | %d | %s | %s | %s | %s | %s | %s of %d |\n", name, n, median(c "uploads_per_s"), median(c "upload_p50_ms"), median(c "upload_p99_ms"), median(c "login_p50_ms"), median(c "login_p99_ms"), median(c "served"), n
    }
    print ""
    print "| service at 1,000 players | resident KiB, idle | peak resident KiB | KiB per player | peak sockets | KiB per socket | KiB per player, uploads every 2 s | upload p50 ms, every 2 s |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|"
    for (k = 1; k in names; k++) if (names[k] !~ /^echo_/) {
      c = names[k] " 1000 "; p = names[k] " paced "
      printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", names[k], median(c "idle_kib"), median(c "peak_kib"), median(c "kib_per_player"), median(c "sockets"), median(c "kib_per_socket"), median(p "paced_kib_per_player"), median(p "upload_p50_ms")
    }
    print ""
    print "| service | players | uploads/s against the raw skip echo | against the raw completion-port echo |"
    print "|---|---:|---:|---:|"
    for (k = 1; k in names; k++) if (names[k] !~ /^echo_/) for (s = 2; s <= 3; s++) {
      n = s == 2 ? 100 : 1000; u = median(names[k] " " n " uploads_per_s")
      sk = median("echo_skip " n " round_trips_per_s"); rw = median("echo_raw " n " round_trips_per_s")
      printf "| %s | %d | %s | %s |\n", names[k], n, (sk + 0 > 0) ? sprintf("%.2f", u / sk) : "", (rw + 0 > 0) ? sprintf("%.2f", u / rw) : ""
    }
  }' results.txt
