#!/bin/sh
# Runs one Windows executable under Wine with the project's test environment.
# scripts/wine-session.sh normally sets everything up (display, prefix, server);
# the defaults below let a single test be started by hand as well.
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEPREFIX:=$here/../build/wineprefix}"
: "${WINEDEBUG:=-all}"
: "${LC_ALL:=zh_CN.UTF-8}"
export WINEPREFIX WINEDEBUG LC_ALL
exec wine "$@"
