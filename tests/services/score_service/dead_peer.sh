#!/bin/sh
# dead_peer.sh BIN_DIR WORK_DIR
# A player whose network goes away sends nothing, not even a reset. Its login must be released
# by the front-end's TCP keep-alive, so that the owner, back on another machine with the right
# password, gets in (and not code 6, "logged in already") long before the logged-in idle limit
# or the takeover bound would free the account.
#
#   host     address      runs
#   service  10.78.0.11   score_service.exe, router and front-end
#   player   10.78.0.30   the native load client: logs in, uploads once, holds the connection
#   owner    10.78.0.31   the native load client: the same account, the same password
#
# Once the player is logged in, its link is taken down: its packets and the front-end's probes
# are lost from then on. The bounds are the service's options, shrunk: keep-alive after
# DP_KEEPALIVE_MS of silence, then probes DP_INTERVAL_MS apart; the host's kernel gives up after
# DP_PROBES unanswered probes (a setting of the host's namespace, as on a real machine). The
# takeover bound and the idle limit stay far beyond the test's deadline, so only keep-alive can
# release the login.
#
# At the defaults (DP_KEEPALIVE_MS=30000 DP_INTERVAL_MS=3000 DP_PROBES=9 DP_DEADLINE_MS=90000) it
# measures the release a real front-end gives: about a minute.
set -u
bin=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
keepalive_ms=${DP_KEEPALIVE_MS:-1000}
interval_ms=${DP_INTERVAL_MS:-1000}
probes=${DP_PROBES:-2}
deadline_ms=${DP_DEADLINE_MS:-30000}
net=10.78.0
: "${WINEPREFIX:?the suite's Wine session sets WINEPREFIX}"

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

. "$here/../../support/hosts.sh"
trap hosts_end EXIT
fail() {
  echo "dead_peer: $*" >&2
  for f in "$work"/service/service.out "$work"/*.out; do [ -f "$f" ] && { echo "--- $f"; tail -15 "$f"; }; done
  exit 1
}

hosts_begin "$net" || fail "cannot make the bridge"
for h in service:11 player:30 owner:31; do host "${h%%:*}" "${h##*:}" || fail "cannot make ${h%%:*}"; done
wine_host service || fail "no Wine for the service"
on service sysctl -q -w net.ipv4.tcp_keepalive_probes="$probes" || fail "cannot set the probes of the service's host"

start_wine service "$work/service/service.out" "$bin/score_service.exe" --ready-file ready \
  --lifetime-ms $((deadline_ms + 90000)) --hash-iterations 1000 --database scores.db --http-port -1 \
  --address "$net.11" --public-address "$net.11" --router-port 7100 --frontend-port 7000 \
  --keepalive-ms "$keepalive_ms" --keepalive-interval-ms "$interval_ms" --takeover-ms 3600000
up_or_gone() { test -s "$work/service/ready" || ! kill -0 "$(cat "$work/service/program.pid")" 2>/dev/null; }
wait_for 30 up_or_gone && test -s "$work/service/ready" || fail "the service did not start"

play() {
  h=$1
  shift
  on "$h" "$bin/score_load" play --router-host "$net.11" --router-port 7100 --prefix dp --players 1 --uploads 1 "$@"
}
play player --register --deadline-ms $((deadline_ms + 60000)) --hold-ms $((deadline_ms + 30000)) >player.out 2>&1 &
player=$!
# Logged in, uploaded, and every byte the front-end sent it acknowledged: keep-alive probes start
# only on a connection with nothing left to resend (with unacknowledged data the kernel resends
# instead, for many minutes; the takeover bound covers that case).
uploaded() { grep -q "upload game 31, account 'dp0000'.*-> ack 1" "$work/service/service.out"; }
wait_for 20 uploaded || fail "the player did not log in and upload"
player_unsent() { on service ss -Htn state established dst "$net.30" | awk '{ print $2 }'; }
all_acknowledged() { [ "$(player_unsent)" = 0 ]; }
wait_for 10 all_acknowledged || fail "the front-end's replies to the player were not acknowledged: $(player_unsent)"

# The player's network goes: nothing more from it, and nothing reaches it.
on player ip link set "h$$-30" down || fail "cannot take the player's link down"
cut_at=$(now_ms)

# The owner comes back at once: refused as logged in while the front-end still believes the old
# connection, then let in once keep-alive has found it dead.
play owner --deadline-ms "$deadline_ms" --login-retries $((deadline_ms / 50)) --login-retry-ms 50 >owner.out 2>&1
rc=$?
released_ms=$(($(now_ms) - cut_at))
kill "$player" 2>/dev/null
cat owner.out
[ "$rc" -eq 0 ] || fail "the owner did not get in within $deadline_ms ms of the cut"
retries=$(sed -n 's/.* login_retries=\([0-9]*\).*/\1/p' owner.out)
[ "${retries:-0}" -ge 1 ] || fail "the owner was let in at once: the old login was not held (no keep-alive shown)"
echo "dead_peer: login released ${released_ms} ms after the cut (keep-alive ${keepalive_ms} ms, probes ${interval_ms} ms apart, ${probes} probes)"
