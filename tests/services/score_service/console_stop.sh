#!/bin/sh
# console_stop.sh BIN WORK: score_service.exe stopped as an operator stops it, with Ctrl-C (Wine
# turns the SIGINT of its process into the console's Ctrl-C): the service takes no more, prints
# its record and exits 0.
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
wine "$bin/score_service.exe" --database :memory: --ready-file ready --router-port -1 --http-port -1 \
  --account alice:pw > service.out 2>&1 &
pid=$!
i=0
until [ -s ready ]; do
  i=$((i + 1))
  [ "$i" -lt 200 ] || { echo "not ready"; cat service.out; kill -KILL "$pid"; exit 1; }
  sleep 0.05
done
kill -INT "$pid"
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  [ "$i" -lt 200 ] || { echo "still running 10 s after Ctrl-C"; cat service.out; kill -KILL "$pid"; exit 1; }
  sleep 0.05
done
wait "$pid"
status=$?
cat service.out
[ "$status" -eq 0 ] || { echo "exit $status"; exit 1; }
grep -q "stopping: asked by the console" service.out || { echo "no stop line"; exit 1; }
grep -q "^record: 0 score(s)" service.out || { echo "no record"; exit 1; }
