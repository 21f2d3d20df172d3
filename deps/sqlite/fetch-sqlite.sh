#!/bin/sh
# fetch-sqlite.sh OUTDIR
# Makes OUTDIR/sqlite3.c and OUTDIR/sqlite3.h, SQLite's single-file form, from Debian's source
# package (upstream source with Debian's security fixes applied), pinned to one version. The
# package comes through apt with a sources list and package lists of its own under OUTDIR, made
# from the system's Debian archive entries: the system's own lists and sources stay untouched.
# apt checks the downloaded files against the archive's signed index. Nothing here is kept in
# the repository; a build fetches it once per build folder.
set -eu
version=3.40.1-2+deb12u2
out=$1
[ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ] && exit 0

work="$out/work"
rm -rf "$work"
mkdir -p "$work/sources.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/get" "$work/make"

# The system's entries for Debian's archive (those checked with Debian's archive key), as
# source entries. One-line lists are taken when they name a Debian suite.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /debian-archive-keyring/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
done > "$work/sources.d/system.sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f"
done > "$work/sources.d/system.list"

apt_private="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$work/sources.d
  -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get $apt_private update -q >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
cd "$work/get"
fetch() {
  # shellcheck disable=SC2086
  apt-get $apt_private source -q "sqlite3=$1" >"$work/source.log" 2>&1
}
if ! fetch "$version"; then
  # The archive keeps only its current revision. After a security update the pinned one is gone:
  # the archive's revision of the same upstream release (the same SQLite with Debian's newer
  # fixes) is taken, and said; another upstream release is refused.
  # shellcheck disable=SC2086
  available=$(apt-cache $apt_private showsrc sqlite3 2>/dev/null | sed -n 's/^Version: //p')
  upstream=${version%%-*}
  revision=$(printf '%s\n' "$available" | grep "^$upstream-" | sort -V | tail -n 1)
  if [ -n "$revision" ] && fetch "$revision"; then
    echo "fetch-sqlite: sqlite3 $version has left the archive; took the archive's revision $revision of SQLite $upstream (pin it with version= in $0)" >&2
    version=$revision
  else
    cat "$work/source.log" >&2
    echo "fetch-sqlite: sqlite3 $version is not in the archive; available:" >&2
    printf '  %s\n' $available >&2
    echo "set version= in $0 to one of them" >&2
    exit 1
  fi
fi

# The amalgamation is generated from the source tree (tclsh runs its scripts).
cd "$work/make"
"$work"/get/sqlite3-*/configure --disable-shared >configure.log 2>&1 || { cat configure.log >&2; exit 1; }
make sqlite3.c >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
cp sqlite3.c sqlite3.h "$out/"
echo "$version" >"$out/version"
rm -rf "$work"
