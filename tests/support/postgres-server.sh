#!/bin/sh
# postgres-server.sh start STATEDIR ADDRESS PORT [CLIENTS] | stop STATEDIR
# A PostgreSQL 15 server of Debian's postgresql-15 for tests: a cluster made by initdb in a folder
# of its own, run as the unprivileged postgres user (initdb refuses root), listening on ADDRESS
# only (a namespace's address, or loopback) with its socket file in that folder. Password
# authentication (scram) for every connection over TCP, from loopback and from the CLIENTS
# network (an address/bits, default ADDRESS/32). `start` writes STATEDIR/url (the URL a
# test connects with, as superuser) and STATEDIR/data (where the cluster is); `stop` ends the
# server by the pid it recorded and removes the cluster.
set -eu
bin=/usr/lib/postgresql/15/bin
cmd=$1
state=$2
as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/data" ] || return 0
  data=$(cat "$state/data")
  if [ -f "$data/postmaster.pid" ]; then
    pid=$(head -n 1 "$data/postmaster.pid")
    # Fast shutdown: sessions are ended, then the server goes. Waited for, within bounds.
    kill -INT "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do
      sleep 0.1
      i=$((i + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$(dirname "$data")"
  rm -f "$state/data" "$state/url"
}

case "$cmd" in
  stop)
    stop
    exit 0
    ;;
  start) ;;
  *)
    echo "usage: $0 start STATEDIR ADDRESS PORT [CLIENTS] | stop STATEDIR" >&2
    exit 2
    ;;
esac
address=$3
port=$4
clients=${5:-$address/32}
mkdir -p "$state"
stop
# The cluster's folder lies outside the build folder, whose parents the postgres user may not be
# able to enter.
top=$(mktemp -d "${TMPDIR:-/tmp}/score-pg.XXXXXX")
chmod 755 "$top"
data="$top/cluster"
mkdir "$data"
[ "$(id -u)" -eq 0 ] && chown postgres "$data"
echo "$data" >"$state/data"
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" >"$top/password"
chmod 644 "$top/password"
as_postgres "$bin/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$top/password" -E UTF8 --locale=C >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; exit 1; }
rm -f "$top/password"
echo "host all all $clients scram-sha-256" >>"$data/pg_hba.conf"
as_postgres "$bin/pg_ctl" -D "$data" -l "$data/server.log" -w -t 30 \
  -o "-c listen_addresses=$address -c port=$port -c unix_socket_directories=$data -c fsync=on" start \
  >"$state/start.log" 2>&1 || { cat "$state/start.log" "$data/server.log" >&2; stop; exit 1; }
echo "postgresql://postgres:$password@$address:$port/postgres" >"$state/url"
