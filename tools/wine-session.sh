#!/bin/sh
# wine-session.sh PREFIX_DIR COMMAND...
# Runs COMMAND with one Xvfb display, an initialised private Wine prefix and that
# prefix's wineserver already running, then shuts the server and the display down.
# A pre-started server matters: when the test runner's children start it, Wine's
# background processes hold the runner's output pipe and every test costs seconds.
set -u
prefix=$1; shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
WINEDEBUG=-all
LC_ALL=zh_CN.UTF-8
export WINEPREFIX WINEDEBUG LC_ALL

xvfb_pid=
if [ -z "${DISPLAY:-}" ] || [ "${WIRE_OWN_DISPLAY:-1}" = 1 ]; then
  n=99
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  DISPLAY=":$n"
  i=0
  while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
fi
export DISPLAY

cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1
}
trap cleanup EXIT INT TERM

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-session: initialising prefix $WINEPREFIX" >&2
  wineboot --init >/dev/null 2>&1
  wineserver -w
  # Without a window manager every message box needs about 2 s to close; unmanaged windows close at once.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
wineboot >/dev/null 2>&1

"$@"
rc=$?
exit $rc
