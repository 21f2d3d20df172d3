#!/bin/sh
# Runs one Windows executable under Wine with the project's test environment.
# scripts/wine-session.sh normally sets everything up (display, prefix, server);
# the defaults below let a single test be started by hand as well.
# WINEARCH win64 stands for the x86_64 build's prefix, win32 (the default) for the i686 one's.
# Debian's wine picks the loader from the executable (wine64 for a 64-bit one).
here=$(cd "$(dirname "$0")" && pwd)
: "${WINEARCH:=win32}"
if [ "$WINEARCH" = win64 ]; then
  : "${WINEPREFIX:=$here/../build/x86_64/wineprefix}"
else
  : "${WINEPREFIX:=$here/../build/wineprefix}"
fi
: "${WINEDEBUG:=-all}"
: "${LC_ALL:=zh_CN.UTF-8}"
export WINEPREFIX WINEDEBUG LC_ALL WINEARCH
exec wine "$@"
