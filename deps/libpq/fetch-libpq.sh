#!/bin/sh
# fetch-libpq.sh SOURCEDIR OUTDIR HOST
# Makes OUTDIR/lib/libpq.a (static) and OUTDIR/include (libpq-fe.h and what it includes), the
# client library of PostgreSQL, cross-built for HOST (i686-w64-mingw32 or x86_64-w64-mingw32)
# from Debian's postgresql-15 source package (upstream source with Debian's security fixes),
# pinned to one version, which fetch-debian-source.sh unpacks under SOURCEDIR; the unpacked
# source is shared by the architectures of one build folder. Only the client library
# is built: no OpenSSL, zlib, readline, ICU, GSSAPI or LDAP. Nothing here is kept in the repository.
set -eu
version=15.18-0+deb12u1
src=$1
out=$2
host=$3
[ -f "$out/lib/libpq.a" ] && [ -f "$out/include/libpq-fe.h" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ] &&
  exit 0

deps=$(cd "$(dirname "$0")/.." && pwd)
fetch_source() {
  [ "$(cat "$src/version" 2>/dev/null)" = "$version" ] && [ -d "$src/tree" ] && return 0
  work="$src/work"
  rm -rf "$src/tree"
  taken=$("$deps/fetch-debian-source.sh" postgresql-15 "$version" "$work" "$0")
  mv "$work"/get/postgresql-15-*/ "$src/tree"
  # The pin is what the next build checks; a revision taken in its place is kept beside it, so
  # that a fallback is not fetched again on every build.
  echo "$version" >"$src/version"
  echo "$taken" >"$src/taken"
  rm -rf "$work"
}

mkdir -p "$src"
# Both architectures of one build folder may ask for the source at once.
exec 9>"$src/.lock"
flock 9
fetch_source
flock -u 9

build="$out/build"
rm -rf "$build" "$out/lib" "$out/include"
mkdir -p "$build" "$out/lib" "$out/include"
cd "$build"
# The prefix is PostgreSQL's own default, not a path of this machine: configure's paths end up in
# the library (where it would look for a service file when the environment names none), and the
# source's own paths (in its assertions' messages) are given relative.
"$src/tree/configure" --host="$host" --prefix=/usr/local/pgsql \
  --without-readline --without-zlib --without-icu --without-openssl --without-gssapi --without-ldap \
  --without-libxml --without-libxslt --without-lz4 --without-zstd --disable-nls \
  CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" \
  CFLAGS="-O2 -ffile-prefix-map=$src/tree=postgresql-15 -ffile-prefix-map=$build=postgresql-15" >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
# A make of its own: the build's make (this script's parent) would hand down its job server and
# flags, and PostgreSQL's makefiles then skip generated headers they need.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
for d in src/include src/port src/common src/interfaces/libpq; do
  make -C "$d" -j4 >>make.log 2>&1 || { tail -40 make.log >&2; exit 1; }
done

# The libpq.a that make leaves is the DLL's import library; the static library is libpq's objects
# with the two support libraries' (the _shlib builds, made for linking into a library).
lib="$build/src/interfaces/libpq"
mkdir -p objects
(cd objects && for a in "$build/src/common/libpgcommon_shlib.a" "$build/src/port/libpgport_shlib.a"; do
  mkdir -p "$(basename "$a")" && (cd "$(basename "$a")" && "$host-ar" x "$a")
done)
"$host-ar" rcs libpq-static.a "$lib"/*.o objects/*/*.o
# libpq's stand-in for POSIX threads on Windows defines these names globally; the MinGW posix
# runtime defines them too (winpthreads). Linked statically both are multiple definitions, and
# linked otherwise the program's own std::mutex would bind to libpq's stand-in. libpq's calls keep
# reaching its stand-in under the new names.
case "$host" in i686-*) u=_ ;; *) u= ;; esac
: >redefine.syms
for name in pthread_self pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_lock \
  pthread_mutex_unlock; do
  echo "$u$name ${u}pq_$name" >>redefine.syms
done
"$host-objcopy" --redefine-syms=redefine.syms libpq-static.a "$out/lib/libpq.a"
# Every clashing name must be gone from what the library defines.
if "$host-nm" -g --defined-only "$out/lib/libpq.a" | grep -Eq " T ${u}pthread_(self|[gs]etspecific|mutex_(init|lock|unlock))$"; then
  echo "fetch-libpq: the thread stand-in's names are still defined in libpq.a" >&2
  exit 1
fi
cp "$src/tree/src/interfaces/libpq/libpq-fe.h" "$src/tree/src/include/postgres_ext.h" "$build/src/include/pg_config_ext.h" \
  "$out/include/"
echo "$version" >"$out/version"
rm -rf "$build"
