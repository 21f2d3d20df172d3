#!/bin/sh
# load_properties.sh BIN_DIR WORK_DIR nothing-lost|crash [PLAYERS UPLOADS]
# Players of the native load client against score_service.exe under Wine (the caller provides the
# Wine session, inside a loopback-only namespace), then what the players were told is held against
# what the service stored:
#   nothing-lost  every upload acknowledged with 1 is stored once; nothing else is stored but an
#                 upload still in flight; once the service has ended by itself after the last
#                 upload, every upload is stored.
#   crash         the same, with the service killed (SIGKILL) halfway through the uploads and
#                 started again on the same database.
# What the service stored is read from its database with the sqlite3 shell.
set -u
bin=$1 work=$2 mode=$3 players=${4:-50} uploads=${5:-20}
total=$((players * uploads))
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

fail() { echo "load_properties: $*" >&2; for f in service*.out; do echo "--- $f"; tail -20 "$f"; done; exit 1; }

# start_service OUT ARGS...: runs the service in the background (pid in $service) until it is ready.
start_service() {
  out=$1; shift
  rm -f service.ready
  wine "$bin/score_service.exe" --ready-file service.ready "$@" > "$out" 2>&1 &
  service=$!
  i=0
  while [ ! -s service.ready ] && [ $i -lt 200 ] && kill -0 $service 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
  [ -s service.ready ] || fail "the service did not start"
  router=$(sed -n 's/.*router=\([0-9]*\).*/\1/p' service.ready)
}

# The scores the database holds, read natively, as "game|account|score" lines.
rows_of() {
  sqlite3 "$1" 'SELECT game, account, score FROM scores;'
}

start_service service.out --database scores.db --exit-after-uploads "$total" --lifetime-ms 180000
if [ "$mode" = crash ]; then
  kill_at="--kill-pid $service --kill-after-acks $((total / 2))"
else
  kill_at=
fi
# shellcheck disable=SC2086
"$bin/score_load" play --router-port "$router" --players "$players" --uploads "$uploads" --register \
  --deadline-ms 90000 --journal journal.txt $kill_at > load.out 2>&1
load_rc=$?
cat load.out
wait $service
service_rc=$?

if [ "$mode" = crash ]; then
  [ $service_rc -ge 128 ] || fail "the service was not killed (exit code $service_rc)"
  acked=$(sed -n 's/.* acked=\([0-9]*\) .*/\1/p' load.out)
  [ "${acked:-0}" -ge $((total / 2)) ] && [ "$acked" -lt $total ] || fail "the kill did not come halfway"
  # Started again on the same database, which takes in what its log holds, and ended at once.
  start_service service-again.out --database scores.db --lifetime-ms 1
  wait $service || fail "the restarted service failed"
else
  # The service ends once it has stored them all and may close before the last commit's replies
  # are out: every player must have sent all its uploads, and every upload is then stored.
  [ $service_rc -eq 0 ] || fail "the service failed (exit code $service_rc)"
  grep -q " sent=$total " load.out || fail "not every player sent all its uploads (exit code $load_rc)"
fi
integrity=$(sqlite3 scores.db 'PRAGMA integrity_check;' 2>&1)
[ "$integrity" = ok ] || fail "the database: $integrity"
rows_of scores.db > rows.txt || fail "cannot read the database"
echo "$(wc -l < rows.txt) rows stored"
"$bin/score_load" check --journal journal.txt --rows rows.txt || fail "the stored scores do not match"
[ "$mode" = crash ] || [ "$(wc -l < rows.txt)" -eq $total ] || fail "not every upload was stored"
