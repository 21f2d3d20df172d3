#!/bin/sh
# multi_host.sh BIN_DIR WORK_DIR
# The score service spread over hosts of their own: a PostgreSQL server, three front-ends, a
# router and the players, each in a network namespace of its own, joined by a bridge that this
# script makes in the suite's namespace (which has only loopback: nothing leaves the machine).
# Every Windows host has a Wine prefix and a Wine server of its own (hosts.sh).
#
#   host     address      runs
#   db       10.77.0.10   PostgreSQL 15 (Debian's), its own cluster, as the postgres user
#   fe1..3   10.77.0.11-13 score_service.exe, front-end only (port 7000)
#   router   10.77.0.20   score_service.exe, router only (port 7100)
#   router2  10.77.0.21   another router on the same store
#   players  10.77.0.30   the native load client
#
# Players register and log in through the first router and spread over the three front-ends; fe1 is
# killed (SIGKILL) in the middle of their uploads. Then: no acknowledged upload is missing from
# the store, both routers stop listing fe1 once its reports are older than the bound, new players
# (through the second router) land on fe2 and fe3 only, and the players of fe1 log in again there. The bounds are the
# service's options, shrunk: reports every MH_REPORT_MS (250), a front-end left out after
# MH_EXPIRY_MS (2000). Every process is stopped by its pid at the end.
set -u
bin=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
postgres=$(cd "$here/../../support" && pwd)/postgres-server.sh
report_ms=${MH_REPORT_MS:-250}
expiry_ms=${MH_EXPIRY_MS:-2000}
players=${MH_PLAYERS:-60}
uploads=${MH_UPLOADS:-40}
net=10.77.0
: "${WINEPREFIX:?the suite's Wine session sets WINEPREFIX}"

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

. "$here/../../support/hosts.sh"
stop_all() {
  [ -f "$work/db/data" ] && on db sh "$postgres" stop "$work/db" >/dev/null 2>&1
  hosts_end
}
trap stop_all EXIT
fail() {
  echo "multi_host: $*" >&2
  for f in "$work"/*/service.out "$work"/*.out; do [ -f "$f" ] && { echo "--- $f"; tail -15 "$f"; }; done
  exit 1
}

hosts_begin "$net" || fail "cannot make the bridge"

# service HOST ARGS...: score_service.exe on HOST, on the shared store. The players' host
# registers a crowd from its one address: the registration throttle is opened for it.
service() {
  h=$1
  shift
  start_wine "$h" "$work/$h/service.out" "$bin/score_service.exe" --ready-file ready \
    --lifetime-ms 300000 --hash-iterations 1000 --database "postgresql://postgres@$net.10:5432/postgres" \
    --report-interval-ms "$report_ms" --frontend-expiry-ms "$expiry_ms" --http-port -1 \
    --free-registrations 1000 --registration-lock-after 1000 "$@"
}
up_or_gone() { test -s "$work/$1/ready" || ! kill -0 "$(cat "$work/$1/program.pid")" 2>/dev/null; }
ready() { wait_for 30 up_or_gone "$1" && test -s "$work/$1/ready" || fail "$1 did not start"; }

# A router's list (the first's, or the one at $net.$1), as the players' host sees it: one
# "HOST:PORT" line per entry.
route() { on players "$bin/score_load" route --router-host "$net.${1:-20}" --router-port 7100; }
listed() { route "$@" | grep -c "^$net\.1[1-3]:7000$"; }
lists_fe1() { route 20 | grep -q "^$net.11:7000$" || route 21 | grep -q "^$net.11:7000$"; }

for h in db:10 fe1:11 fe2:12 fe3:13 router:20 router2:21 players:30; do host "${h%%:*}" "${h##*:}" || fail "cannot make ${h%%:*}"; done
for h in fe1 fe2 fe3 router router2; do wine_host "$h" || fail "no Wine for $h"; done

on db sh "$postgres" start "$work/db" "$net.10" 5432 "$net.0/24" > db.out 2>&1 || fail "PostgreSQL did not start"
password=$(sed -n 's|^postgresql://postgres:\([^@]*\)@.*|\1|p' "$work/db/url")
[ -n "$password" ] || fail "no password for the database"
# libpq takes it from the environment: it stays out of the command lines.
export PGPASSWORD="$password"

# The first front-end makes the tables; the others and the router find them.
service fe1 --address "$net.11" --frontend-port 7000 --router-port -1
ready fe1
for i in 2 3; do service "fe$i" --address "$net.1$i" --frontend-port 7000 --router-port -1; done
service router --address "$net.20" --router-port 7100 --frontend-port -1
service router2 --address "$net.21" --router-port 7100 --frontend-port -1
for h in fe2 fe3 router router2; do ready "$h"; done
three_listed() { [ "$(listed 20)" -eq 3 ] && [ "$(listed 21)" -eq 3 ]; }
wait_for 20 three_listed || fail "the routers do not list three front-ends: $(route 20 | tr '\n' ' '), $(route 21 | tr '\n' ' ')"
echo "routers list: $(route 20 | tr '\n' ' '), $(route 21 | tr '\n' ' ')"

# play OUT ROUTER ARGS...: the players' host plays through the router at $net.ROUTER; its result
# line goes to OUT.
play() {
  out=$1 router=$2
  shift 2
  on players "$bin/score_load" play --router-host "$net.$router" --router-port 7100 --deadline-ms 60000 "$@" >"$out" 2>&1
}
# on_host LANDED HOST: how many players of LANDED were sent to HOST's front-end.
on_host() { grep -c "	$net.$2:7000$" "$1"; }
stored_rows() {
  on db runuser -u postgres -- psql -h "$(cat "$work/db/data")" -p 5432 -d postgres -At -F '|' \
    -c "SELECT game, encode(account, 'escape'), score FROM scores" > "$1"
}

# 1. A burst spread over the three; fe1 killed when a third of the uploads are acknowledged.
total=$((players * uploads))
play burst.out 20 --players "$players" --uploads "$uploads" --register --prefix mh --journal burst.journal \
  --landed burst.landed --kill-pid "$(cat fe1/program.pid)" --kill-after-acks $((total / 3)) --after-kill-ms 5000
cat burst.out
killed_at=$(sed -n 's/.* killed_at_ms=\([0-9]*\).*/\1/p' burst.out)
[ "${killed_at:-0}" -gt 0 ] || fail "fe1 was not killed"
for i in 11 12 13; do
  n=$(on_host burst.landed "$i")
  echo "burst: $n of $players players on $net.$i"
  # The router's counts lag the front-ends' reports by up to a report interval, so a burst does not
  # split evenly; every front-end taking a share is what shows the spreading.
  [ "$n" -ge $((players / 20)) ] || fail "the players did not spread: $n on $net.$i"
done
# Only fe1's players may have failed.
sed -n 's/^score_load: \(mh[0-9]*\): .*/\1/p' burst.out | while read -r account; do
  grep -q "^$account	$net.11:7000$" burst.landed || { echo "multi_host: $account failed on a live front-end" >&2; exit 1; }
done || fail "a player of a live front-end failed"

# 2. Both routers leave fe1 out once its reports are older than the bound.
fe1_gone() { ! lists_fe1; }
wait_for $((expiry_ms / 1000 + 10)) fe1_gone ||
  fail "a router still lists fe1"
dropped_ms=$(($(now_ms) - killed_at))
echo "routers: fe1 left out ${dropped_ms} ms after the kill (bound ${expiry_ms} ms, reports every ${report_ms} ms)"
[ "$(listed 20)" -eq 2 ] && [ "$(listed 21)" -eq 2 ] || fail "the routers do not list fe2 and fe3 only"

# 3. New players, through the second router, land on fe2 and fe3 only.
play newcomers.out 21 --players 30 --uploads 5 --register --prefix mn --journal newcomers.journal --landed newcomers.landed ||
  fail "new players failed: $(tail -5 newcomers.out)"
[ "$(on_host newcomers.landed 11)" -eq 0 ] || fail "a new player was sent to fe1"
echo "newcomers: $(on_host newcomers.landed 12) on fe2, $(on_host newcomers.landed 13) on fe3"

# 4. Every player of the burst logs in again (fe1's among them, their logins freed with it) and
# uploads once more, for another game.
play again.out 20 --players "$players" --uploads 2 --game 32 --prefix mh --journal again.journal --landed again.landed ||
  fail "the burst's players could not log in again: $(tail -5 again.out)"
[ "$(on_host again.landed 11)" -eq 0 ] || fail "a returning player was sent to fe1"
echo "again: $(grep -c . again.landed) players logged in again, $(on_host burst.landed 11) of them fe1's"

# 5. What the players were told against what the store holds.
cat burst.journal newcomers.journal again.journal > all.journal
stored_rows rows.txt || fail "cannot read the store"
echo "$(wc -l < rows.txt) rows stored"
"$bin/score_load" check --journal all.journal --rows rows.txt || fail "the store does not hold what was acknowledged"
echo "multi_host: passed"
