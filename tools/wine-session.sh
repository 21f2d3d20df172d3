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

# The pid that holds the lock of display $1, if any.
display_owner() { tr -d ' ' 2>/dev/null < "/tmp/.X$1-lock"; }
# True once our Xvfb holds display $1: the lock names its pid and the socket is up.
owns_display() { [ "$(display_owner "$1")" = "$xvfb_pid" ] && [ -e "/tmp/.X11-unix/X$1" ]; }
# True when another server's lock is on display $1.
lost_display() { owner=$(display_owner "$1"); [ -n "$owner" ] && [ "$owner" != "$xvfb_pid" ]; }

xvfb_pid=
if [ -z "${DISPLAY:-}" ] || [ "${WIRE_OWN_DISPLAY:-1}" = 1 ]; then
  n=99
  tries=0
  while [ $tries -lt 20 ]; do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    i=0
    while [ $i -lt 100 ] && ! owns_display "$n" && ! lost_display "$n"; do sleep 0.1; i=$((i + 1)); done
    owns_display "$n" && break
    # A session started at the same moment took this number first: its server holds the lock and
    # ours gave up. Drawing on the other's display would fail once that session ends.
    kill "$xvfb_pid" >/dev/null 2>&1
    xvfb_pid=
    n=$((n + 1))
    tries=$((tries + 1))
  done
  DISPLAY=":$n"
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
