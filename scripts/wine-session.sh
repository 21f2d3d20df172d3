#!/bin/sh
# wine-session.sh PREFIX_DIR COMMAND...
# Runs COMMAND with one Xvfb display, an initialised private Wine prefix and that
# prefix's wineserver already running, then shuts the server and the display down.
# A pre-started server matters: when the test runner's children start it, Wine's
# background processes hold the runner's output pipe and every test costs seconds.
# WINEARCH (win32, the default, or win64) is the prefix's architecture: a 32-bit program in a
# 64-bit prefix runs under WoW64, which is not the system a 32-bit game meets on 32-bit Windows.
set -u
prefix=$1; shift
mkdir -p "$prefix"
WINEPREFIX=$(cd "$prefix" && pwd)
WINEDEBUG=-all
LC_ALL=zh_CN.UTF-8
WINEARCH=${WINEARCH:-win32}
export WINEPREFIX WINEDEBUG LC_ALL WINEARCH
# With wine64 installed a prefix made without WINEARCH is a 64-bit one: a prefix of the other
# architecture (it holds only what this script made) is made again.
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -q "^#arch=$WINEARCH\$" "$WINEPREFIX/system.reg"; then
  echo "wine-session: $WINEPREFIX is not a $WINEARCH prefix; making it again" >&2
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
fi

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

# Wine's own Marlett draws the caption buttons (close box). Wine looks for its fonts in a folder
# it derives from its install path, which misses Debian's layout: the file is named here.
marlett=
for dir in /usr/share/wine/fonts /usr/local/share/wine/fonts /opt/wine-stable/share/wine/fonts; do
  [ -f "$dir/marlett.ttf" ] && { marlett=$dir/marlett.ttf; break; }
done

# The Windows name of a Linux path (drive Z: is the root); doubled backslashes for REGEDIT4 text.
win_path() { printf 'Z:%s' "$1" | tr / '\\'; }
reg_text() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
write_session_reg() {
  printf 'REGEDIT4\r\n\r\n'
  # Without a window manager every message box needs about 2 s to close; unmanaged windows close at once.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
  # A Chinese prefix maps the dialog font to SimSun, which no Debian package provides: pin both
  # to the CJK font that is installed, so the layout does not depend on what else is.
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  printf '"MS Shell Dlg"="WenQuanYi Micro Hei"\r\n"SimSun"="WenQuanYi Micro Hei"\r\n\r\n'
  # A program that crashes would start Wine's debugger, which waits for a user: the test would
  # hang until its time-out. With no debugger named, the crash ends the program at once.
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n'
  printf '"Debugger"=""\r\n"Auto"="1"\r\n\r\n'
  if [ -n "$marlett" ]; then
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
    printf '"Marlett (TrueType)"="%s"\r\n\r\n' "$(reg_text "$(win_path "$marlett")")"
  fi
}

cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1
}
trap cleanup EXIT INT TERM

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-session: initialising prefix $WINEPREFIX" >&2
  # With wine64 installed a new prefix is 64-bit by default, and a 32-bit program in it runs under
  # WoW64 (its Program Files is "Program Files (x86)"): WINEARCH, exported above, decides. Only a
  # new prefix takes it; Wine refuses it for an existing one.
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
wineboot >/dev/null 2>&1
# The prefix's settings, applied to every session (after wineboot, which may rewrite the font
# keys when the code page changed), so that an old prefix gets them as well as a new one.
write_session_reg > "$WINEPREFIX/session.reg"
wine regedit /S "$(win_path "$WINEPREFIX/session.reg")" >/dev/null 2>&1

"$@"
rc=$?
exit $rc
