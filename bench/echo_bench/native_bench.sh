#!/bin/sh
# native_bench.sh [MS per measurement, default 2000] [server threads, default 2] [turns, default 3]
# The echo servers of echo_bench measured from outside Wine: one Wine process serves them all
# (echo_bench.exe serve), and the native load client (score_load echo, one epoll thread) drives
# one server at a time, as remote clients would, without requests of its own to Wine's server.
# Inside a loopback-only namespace with the prefix's own Wine server. For every cell (connections
# x message size) and turn, each server is measured once, in an order that rotates every turn;
# beside each rate the client counts Wine's server's read calls over the window (one per request
# it serves; from /proc/PID/io) and the round trips of the connection that made the fewest.
#   ECHO_SERVERS  columns to measure (default: asio raw_IOCP raw_skip wirekit inline lean)
#   ECHO_CELLS    cells as CONNECTIONSxBYTES (default: 10, 100 and 1000 x 16, 4096 and 16384)
#   ECHO_MEMORY=1 instead: resident memory per connection, each server and cell in a Wine process
#                 of its own (the growth of its peak resident set over the one before the
#                 connections, divided by them), measured once per turn
# Prints Markdown tables; the raw result lines go to standard error and <build>/echo-native/.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ "${ECHO_NATIVE_INSIDE:-}" != 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
  cmake --build "$build" -j "${JOBS:-8}" --target echo_bench score_load_native >/dev/null
  ECHO_NATIVE_INSIDE=1 BUILD_DIR=$build exec "$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" \
    "$build/wineprefix" "$0" "$@"
fi

ms=${1:-2000}
threads=${2:-2}
turns=${3:-3}
servers=${ECHO_SERVERS:-asio raw_IOCP raw_skip wirekit inline lean}
cells=${ECHO_CELLS:-10x16 10x4096 10x16384 100x16 100x4096 100x16384 1000x16 1000x4096 1000x16384}
load=$build/bin/score_load
work=$build/echo-native
rm -rf "$work"
mkdir -p "$work"
cd "$work"
: > results.txt

# Wine's server: the process whose working folder is the prefix's server folder.
wine_server_pid() {
  dir="server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")"
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/cwd" 2>/dev/null)" in */"$dir") echo "${p#/proc/}"; return ;; esac
  done
}

# start_serve READY: one Wine process serving every server; sets serve_pid.
start_serve() {
  rm -f "$1"
  wine "$build/bin/echo_bench.exe" serve "$1" "$threads" > "$1.out" 2>&1 &
  serve_pid=$!
  i=0
  while [ ! -s "$1" ] && [ $i -lt 400 ] && kill -0 $serve_pid 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
  [ -s "$1" ] || { echo "native_bench: the servers did not start" >&2; cat "$1.out" >&2; exit 1; }
  sleep 0.2  # the ready file is written whole, then closed
}
stop_serve() {
  kill $serve_pid 2>/dev/null || true
  wait $serve_pid 2>/dev/null || true
}
kib_of() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$serve_pid/status"; }
trap 'kill $serve_pid 2>/dev/null || true' EXIT
ready=serve.ready
port_of() { awk -v name="$1" '$1 == "server" && $2 == name { print $3 }' "$ready"; }

if [ "${ECHO_MEMORY:-0}" = 1 ]; then
  # The peak, not the resident set at one moment: the window's connections close as the client ends.
  for turn in $(seq "$turns"); do
    for cell in $cells; do
      connections=${cell%x*} size=${cell#*x}
      for server in $servers; do
        ready=memory.ready
        start_serve "$ready"
        [ -n "$(port_of "$server")" ] || { echo "native_bench: no server $server" >&2; exit 1; }
        before=$(kib_of VmRSS)
        line=$("$load" echo --port "$(port_of "$server")" --connections "$connections" --size "$size" --ms "$ms" \
          --deadline-ms 60000 2>>client.err) || true
        peak=$(kib_of VmHWM)
        stop_serve
        per=$(awk -v a="$before" -v b="$peak" -v c="$connections" 'BEGIN { printf "%.1f", (b - a) / c }')
        echo "$turn $server $connections $size kib_per_connection=$per rss_before_kib=$before peak_kib=$peak $line" |
          tee -a results.txt >&2
      done
    done
  done
  awk -v order="$servers" -v cells="$cells" -v turns="$turns" '
    function size_text(s) { return s == 16 ? "16 B" : s == 4096 ? "4 KiB" : s == 16384 ? "16 KiB" : s " B" }
    { split($5, kv, "="); v[$2 " " $3 " " $4] = v[$2 " " $3 " " $4] (v[$2 " " $3 " " $4] == "" ? "" : ", ") kv[2] }
    END {
      ns = split(order, name, " "); nc = split(cells, cell, " ")
      print "Resident memory per connection, KiB (growth of the server process'"'"'s peak over its resident set before the connections; one figure per turn)\n"
      printf "| C x size |"; for (s = 1; s <= ns; s++) printf " %s |", name[s]; print ""
      printf "|---|"; for (s = 1; s <= ns; s++) printf "---:|"; print ""
      for (c = 1; c <= nc; c++) {
        split(cell[c], cs, "x"); printf "| %d x %s |", cs[1], size_text(cs[2])
        for (s = 1; s <= ns; s++) printf " %s |", v[name[s] " " cs[1] " " cs[2]]
        print ""
      }
    }' results.txt
  exit 0
fi

start_serve "$ready"
server_pid=$(wine_server_pid)
[ -n "$server_pid" ] || { echo "native_bench: Wine's server not found" >&2; exit 1; }
for server in $servers; do
  [ -n "$(port_of "$server")" ] || { echo "native_bench: no server $server (see serve.ready)" >&2; exit 1; }
done
count=$(echo $servers | wc -w)

for turn in $(seq "$turns"); do
  for cell in $cells; do
    connections=${cell%x*} size=${cell#*x}
    k=0
    while [ $k -lt "$count" ]; do
      server=$(echo $servers | tr ' ' '\n' | sed -n "$(((k + turn) % count + 1))p")
      line=$("$load" echo --port "$(port_of "$server")" --connections "$connections" --size "$size" --ms "$ms" \
        --deadline-ms 60000 --watch-pid "$server_pid" 2>>client.err) || true
      echo "$turn $server $connections $size $line" >> results.txt
      echo "$turn $server $connections $size $line" >&2
      # The connections just closed are torn down in Wine's server before the next window.
      [ "$connections" -ge 1000 ] && sleep 1 || sleep 0.3
      k=$((k + 1))
    done
  done
  echo "native_bench: turn $turn of $turns done" >&2
done

awk -v order="$servers" -v cells="$cells" -v turns="$turns" -v ms="$ms" -v threads="$threads" '
  function sortv(v, n,   i, j, t) { for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t } }
  function median(list,   v, n) { n = split(list, v, " "); if (!n) return ""; sortv(v, n); return v[int((n + 1) / 2)] }
  function lowest(list,   v, n) { n = split(list, v, " "); if (!n) return ""; sortv(v, n); return v[1] }
  function size_text(s) { return s == 16 ? "16 B" : s == 1024 ? "1 KiB" : s == 4096 ? "4 KiB" : s == 16384 ? "16 KiB" : s " B" }
  {
    key = $2 " " $3 " " $4
    for (i = 6; i <= NF; i++) if (split($i, kv, "=") == 2) { v[key, kv[1]] = v[key, kv[1]] " " kv[2]; turn[$1, key, kv[1]] = kv[2] }
  }
  END {
    ns = split(order, name, " "); nc = split(cells, cell, " ")
    printf "Native client, %d turns of %d ms, %d server threads. Rate relative to asio (median of the turns'"'"' ratios), ", turns, ms, threads
    print "requests to Wine'"'"'s server per round trip in brackets.\n"
    printf "| C x size |"; for (s = 1; s <= ns; s++) printf " %s |", name[s]; print ""
    printf "|---|"; for (s = 1; s <= ns; s++) printf "---:|"; print ""
    for (c = 1; c <= nc; c++) {
      split(cell[c], cs, "x"); printf "| %d x %s |", cs[1], size_text(cs[2])
      for (s = 1; s <= ns; s++) {
        key = name[s] " " cs[1] " " cs[2]; ratios = ""
        for (t = 1; t <= turns; t++) { a = turn[t, "asio " cs[1] " " cs[2], "round_trips_per_s"]; r = turn[t, key, "round_trips_per_s"]; if (a > 0 && r != "") ratios = ratios " " r / a }
        printf " %.2f (%.1f) |", median(ratios), median(v[key, "server_reads_per_round_trip"])
      }
      print ""
    }
    print "\nRound trips per second (median):\n"
    printf "| C x size |"; for (s = 1; s <= ns; s++) printf " %s |", name[s]; print ""
    printf "|---|"; for (s = 1; s <= ns; s++) printf "---:|"; print ""
    for (c = 1; c <= nc; c++) {
      split(cell[c], cs, "x"); printf "| %d x %s |", cs[1], size_text(cs[2])
      for (s = 1; s <= ns; s++) printf " %s |", median(v[name[s] " " cs[1] " " cs[2], "round_trips_per_s"])
      print ""
    }
    print "\nFairness: round trips of the connection that made the fewest (lowest of the turns; 0 = a connection starved), "
    print "and the time until every connection had connected and made its first round trip (median, ms).\n"
    printf "| C x size |"; for (s = 1; s <= ns; s++) printf " %s |", name[s]; print ""
    printf "|---|"; for (s = 1; s <= ns; s++) printf "---:|"; print ""
    for (c = 1; c <= nc; c++) {
      split(cell[c], cs, "x"); printf "| %d x %s |", cs[1], size_text(cs[2])
      for (s = 1; s <= ns; s++) { key = name[s] " " cs[1] " " cs[2]; printf " %s (%s ms) |", lowest(v[key, "fewest_round_trips"]), median(v[key, "first_round_trip_ms"]) }
      print ""
    }
    print "\nWine server CPU over the window, in cores (median):\n"
    printf "| C x size |"; for (s = 1; s <= ns; s++) printf " %s |", name[s]; print ""
    printf "|---|"; for (s = 1; s <= ns; s++) printf "---:|"; print ""
    for (c = 1; c <= nc; c++) {
      split(cell[c], cs, "x"); printf "| %d x %s |", cs[1], size_text(cs[2])
      for (s = 1; s <= ns; s++) printf " %s |", median(v[name[s] " " cs[1] " " cs[2], "server_cpu"])
      print ""
    }
  }' results.txt
