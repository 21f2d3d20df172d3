#!/bin/sh
# install-deps.sh [PACKAGE...]
# Installs what the build and the tests need on a Debian machine, and the packages named (what
# only the demo needs); a no-op when present.
set -eu
need=
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# Both architectures: the i686 toolchain and Wine's 32-bit loader, the x86_64 toolchain and its
# 64-bit loader; each suite runs in a prefix of its own architecture.
packages="g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386"
packages="$packages g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64"
packages="$packages xvfb cmake make googletest iproute2 chromium clang-format llvm clang lld pkgconf $*"
# SQLite is built from Debian's source package: apt unpacks it with dpkg-source, and its
# single-file form is made with a native compiler and tclsh.
packages="$packages dpkg-dev tcl gcc make xz-utils"
# The Argon2 reference library is unpacked the same way (dpkg-source, xz-utils) and built by the
# build's own compilers.
# libpq is cross-built from Debian's postgresql-15 source package the same way; the store's tests
# and the multi-host test run Debian's PostgreSQL 15 server.
packages="$packages postgresql-15"
# The native sanitizer and fuzz build of the portable code: clang and its runtimes.
packages="$packages clang-14 libclang-rt-14-dev"
# What the windows under Wine need to be readable: a CJK font for the Chinese texts, Wine's own
# fonts (Marlett draws the caption buttons), and the glibc locale that the scripts run under.
packages="$packages fonts-wqy-microhei fonts-wine locales"
# The load client is a native program; the load test reads the service's database with sqlite3.
packages="$packages g++ sqlite3"
for p in $packages; do
  have_pkg "$p" || need="$need $p"
done
# The login page's browser tests run on Node; a Node from elsewhere (with its own npm) will do.
command -v node >/dev/null 2>&1 || need="$need nodejs"
command -v npm >/dev/null 2>&1 || need="$need npm"
# The scripts run Wine with LC_ALL=zh_CN.UTF-8 (code page 936); without the glibc locale every
# program that calls setlocale warns.
has_locale() { locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; }
make_locale() { has_locale || $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8; }

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ -z "$need" ]; then
  make_locale
  exit 0
fi
echo "install-deps: installing$need" >&2
case " $(dpkg --print-foreign-architectures) " in
  *" i386 "*) ;;
  *) $SUDO dpkg --add-architecture i386 ;;
esac
# Several builds on one machine may install at once: wait for the package lock instead of failing.
lock="-o DPkg::Lock::Timeout=600"
$SUDO apt-get $lock update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get $lock install -y -q --no-install-recommends $need
make_locale
