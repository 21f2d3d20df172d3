# hosts.sh - sourced: hosts of their own on one machine, for the tests and benchmarks that run the
# score service as several machines would. Each host is a network namespace (held by a process of
# its own) with a veth link to a bridge made in the caller's namespace (the suite's, which has only
# loopback: nothing leaves the machine); a Windows host gets a Wine prefix and a Wine server of its
# own, started inside its namespace, since Wine's server makes the sockets of its programs.
# The caller sets work (a folder of its own) and calls hosts_begin first; hosts_end (run on exit)
# ends every process started here by its pid.
#   hosts_begin NET             makes the bridge for NET.0/24
#   host NAME N                 a host at NET.N
#   on NAME COMMAND...          runs COMMAND in NAME's namespace
#   wine_host NAME              NAME's Wine prefix and server (its pid in NAME/wineserver.pid)
#   start_wine NAME OUT ARGS... a Windows program of NAME in the background, pid in NAME/program.pid
#   wait_for SECONDS COMMAND... until COMMAND succeeds, at most SECONDS
hosts_pids=
hosts_bridge=
now_ms() { date +%s%3N; }
wait_for() {
  limit=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

hosts_begin() {
  hosts_net=$1
  [ "$(id -u)" -eq 0 ] || { echo "hosts: needs to be root in the suite's namespace (namespaces, a bridge)" >&2; return 1; }
  hosts_bridge=hbr$$
  hosts_bridge=$(printf '%.15s' "$hosts_bridge")
  ip link add "$hosts_bridge" type bridge && ip link set "$hosts_bridge" up
}

hosts_end() {
  # Each host's Wine server ends with the programs it started: left running, they would hold
  # every descriptor they inherited (a caller's lock file among them) for good.
  for p in "$work"/*/prefix; do [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null; done
  for f in "$work"/*/program.pid; do
    [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
  done
  # Killing a Wine server is not ending its prefix: the prefix's own programs (services, plugplay,
  # rpcss) go on, holding whatever descriptors they inherited. Each server is told to end with
  # every program of its prefix first.
  for f in "$work"/*/wineserver.pid; do
    [ -f "$f" ] || continue
    h=$(dirname "$f")
    [ -d "$h/prefix" ] && on "$(basename "$h")" env WINEPREFIX="$h/prefix" wineserver -k >/dev/null 2>&1
  done
  for p in $hosts_pids; do kill -KILL "$p" 2>/dev/null; done
  for p in $hosts_pids; do wait "$p" 2>/dev/null; done
  [ -n "$hosts_bridge" ] && ip link del "$hosts_bridge" 2>/dev/null
  rm -rf "$work"/*/prefix
}

host() {
  unshare -n sleep 1000000 &
  holder=$!
  hosts_pids="$hosts_pids $holder"
  mkdir -p "$work/$1"
  echo "$holder" >"$work/$1/ns"
  own=$(readlink /proc/self/ns/net)
  wait_for 5 sh -c "[ \"\$(readlink /proc/$holder/ns/net)\" != '$own' ]" || return 1
  ip link add "h$$-$2" type veth peer name "b$$-$2" || return 1
  ip link set "b$$-$2" master "$hosts_bridge" up &&
    ip link set "h$$-$2" netns "$holder" &&
    on "$1" sh -c "ip link set lo up && ip addr add $hosts_net.$2/24 dev h$$-$2 && ip link set h$$-$2 up"
}

on() {
  ns=$(cat "$work/$1/ns")
  shift
  nsenter -t "$ns" -n "$@"
}

# The suite's prefix, its files linked and its registry copied (Wine's server keeps its state by
# the prefix's folder, and rewrites the registry files).
wine_host() {
  p="$work/$1/prefix"
  cp -al "$WINEPREFIX" "$p" || return 1
  for f in system.reg user.reg userdef.reg; do
    [ -f "$p/$f" ] && rm -f "$p/$f" && cp "$WINEPREFIX/$f" "$p/$f"
  done
  (exec nsenter -t "$(cat "$work/$1/ns")" -n env WINEPREFIX="$p" wineserver -f -p) >/dev/null 2>&1 &
  hosts_pids="$hosts_pids $!"
  echo $! >"$work/$1/wineserver.pid"
}

start_wine() {
  h=$1 out=$2
  shift 2
  (cd "$work/$h" && exec nsenter -t "$(cat "$work/$h/ns")" -n env WINEPREFIX="$work/$h/prefix" wine "$@") >"$out" 2>&1 &
  echo $! >"$work/$h/program.pid"
}
