#!/bin/sh
# loopback-only.sh COMMAND... : runs COMMAND in a new network namespace with only `lo`, up.
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
else
  exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
