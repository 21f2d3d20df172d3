#!/bin/sh
# growth_bench.sh [PLAYERS] [UPLOADS]
# The score service past one machine, measured in one run: the load client's players (default
# 1,000, 50 uploads each, one in flight each) against
#   sqlite  one score_service.exe (router and front-end) on its SQLite file, as shipped;
#   pg-N    N = 1, 2, 3 front-ends and a router on one PostgreSQL 15 server;
# every program on a host of its own (a network namespace on a bridge, each Windows host with its
# own Wine server: tests/support/hosts.sh), the players on another. Every player registers first
# (not measured), then all at once ask the router, log in and upload. Per configuration: uploads
# per second, login p99, upload p99, and the CPU each host's programs used during the uploads
# (the front-ends' Wine servers, the front-end processes, PostgreSQL), which says what limits it.
# Builds, then runs inside a loopback-only namespace under a Wine session. Prints a Markdown
# table; the raw result lines go to standard error.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
if [ "${GROWTH_BENCH_INSIDE:-}" != 1 ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target score_service score_load_native >/dev/null
  GROWTH_BENCH_INSIDE=1 BUILD_DIR=$build exec "$root/scripts/loopback-only.sh" "$root/scripts/wine-session.sh" \
    "$build/wineprefix" "$0" "$@"
fi
set +e
players=${1:-1000}
uploads=${2:-50}
bin=$build/bin
work=$build/growth-bench
postgres=$root/tests/support/postgres-server.sh
net=10.78.0
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
. "$root/tests/support/hosts.sh"
finish() {
  [ -f "$work/db/data" ] && on db sh "$postgres" stop "$work/db" >/dev/null 2>&1
  hosts_end
}
trap finish EXIT
fail() {
  echo "growth_bench: $*" >&2
  for f in "$work"/*/service.out; do [ -f "$f" ] && { echo "--- $f" >&2; tail -5 "$f" >&2; }; done
  exit 1
}

hosts_begin "$net" || fail "cannot make the bridge"
for h in db:10 fe1:11 fe2:12 fe3:13 router:20 players:30; do host "${h%%:*}" "${h##*:}" || fail "no host ${h%%:*}"; done
for h in fe1 fe2 fe3 router; do wine_host "$h" || fail "no Wine for $h"; done
on db sh "$postgres" start "$work/db" "$net.10" 5432 "$net.0/24" >db.out 2>&1 || fail "PostgreSQL did not start"
PGPASSWORD=$(sed -n 's|^postgresql://postgres:\([^@]*\)@.*|\1|p' "$work/db/url")
export PGPASSWORD
psql_db() { on db runuser -u postgres -- psql -h "$(cat "$work/db/data")" -p 5432 -d postgres -Atq "$@"; }

calc() { awk "BEGIN { printf \"%.4f\", $1 }"; }
# CPU seconds (user and system) a process has used; a tree of them for PostgreSQL's server.
cpu_of() { awk '{ printf "%.2f\n", ($14 + $15) / 100 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
postgres_cpu() {
  leader=$(head -n 1 "$(cat "$work/db/data")/postmaster.pid")
  total=0
  for stat in /proc/[0-9]*/stat; do
    set -- $(cat "$stat" 2>/dev/null)
    [ "${1:-}" = "$leader" ] || [ "${4:-}" = "$leader" ] || continue
    total=$(calc "$total + (${14} + ${15}) / 100")
  done
  printf '%.2f\n' "$total"
}
# Sum of the CPU seconds of the front-ends' Wine servers and of their programs.
frontends_cpu() {
  s=0 p=0
  for h in $1; do
    s=$(calc "$s + $(cpu_of "$(cat "$h/wineserver.pid")")")
    p=$(calc "$p + $(cpu_of "$(cat "$h/program.pid")")")
  done
  echo "$s $p"
}

up_or_gone() { test -s "$work/$1/ready" || ! kill -0 "$(cat "$work/$1/program.pid")" 2>/dev/null; }
start_service() {
  h=$1
  shift
  rm -f "$work/$h/ready"
  start_wine "$h" "$work/$h/service.out" "$bin/score_service.exe" --ready-file ready --lifetime-ms 600000 \
    --http-port -1 "$@"
  wait_for 60 up_or_gone "$h" && test -s "$work/$h/ready" || fail "$h did not start"
}
stop_service() {
  kill -KILL "$(cat "$work/$1/program.pid")" 2>/dev/null
  wait_for 10 sh -c "! kill -0 $(cat "$work/$1/program.pid") 2>/dev/null"
  rm -f "$work/$1/program.pid"
}
listed() { on players "$bin/score_load" route --router-host "$net.$1" --router-port 7100 | grep -c .; }
listed_is() { [ "$(listed "$1")" -eq "$2" ]; }

echo "| store | front-ends | players | uploads/s | login p99 ms | upload p99 ms | front-ends' Wine servers CPU % | front-end processes CPU % | PostgreSQL CPU % | players per front-end |"
echo "|---|---|---|---|---|---|---|---|---|---|"
run() {
  name=$1 frontends=$2 router=$3
  on players "$bin/score_load" play --router-host "$net.$router" --router-port 7100 --players "$players" --uploads 0 \
    --register --prefix "g$name" --deadline-ms 120000 >"$name.register" 2>&1 || fail "$name: registration failed"
  set -- $(frontends_cpu "$frontends")
  s0=$1 p0=$2
  d0=$( [ "$name" = sqlite ] && echo 0 || postgres_cpu)
  t0=$(now_ms)
  on players "$bin/score_load" play --router-host "$net.$router" --router-port 7100 --players "$players" \
    --uploads "$uploads" --prefix "g$name" --deadline-ms 180000 --landed "$name.landed" >"$name.out" 2>&1
  t1=$(now_ms)
  set -- $(frontends_cpu "$frontends")
  s1=$1 p1=$2
  d1=$( [ "$name" = sqlite ] && echo 0 || postgres_cpu)
  line=$(grep '^result' "$name.out")
  echo "$name: $line" >&2
  [ -n "$line" ] || fail "$name: no result"
  value() { echo "$line" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
  secs=$(calc "($t1 - $t0) / 1000")
  pct() { awk "BEGIN { printf \"%.0f\", 100 * ($2 - $1) / $secs }"; }
  spread=$(cut -f2 "$name.landed" | sort | uniq -c | awk '{ printf "%s%s", sep, $1; sep = "/" }')
  store=$([ "$name" = sqlite ] && echo SQLite || echo PostgreSQL)
  dbcpu=$([ "$name" = sqlite ] && echo "(in the front-end)" || pct "$d0" "$d1")
  echo "| $store | $(echo "$frontends" | wc -w) | $players | $(value uploads_per_s) | $(value login_p99_ms) | $(value upload_p99_ms) | $(pct "$s0" "$s1") | $(pct "$p0" "$p1") | $dbcpu | $spread |"
}

# SQLite and one front-end: the service as shipped, router and front-end in one process.
start_service fe1 --database scores.db --address "$net.11" --router-port 7100 --frontend-port 7000
run sqlite fe1 11
stop_service fe1

# PostgreSQL with 1, 2 and 3 front-ends and a router of its own; the store is emptied between
# them (a new database each).
url="postgresql://postgres@$net.10:5432"
for n in 1 2 3; do
  psql_db -c "DROP DATABASE IF EXISTS growth$n" -c "CREATE DATABASE growth$n" || fail "no database"
  hosts=
  for i in $(seq 1 "$n"); do
    start_service "fe$i" --database "$url/growth$n" --address "$net.1$i" --frontend-port 7000 --router-port -1
    hosts="$hosts fe$i"
  done
  start_service router --database "$url/growth$n" --address "$net.20" --router-port 7100 --frontend-port -1
  wait_for 30 listed_is 20 "$n" || fail "the router does not list $n front-ends"
  run "pg-$n" "$hosts" 20
  for h in $hosts router; do stop_service "$h"; done
done
