#!/bin/sh
# fetch-sqlite.sh OUTDIR
# Makes OUTDIR/sqlite3.c and OUTDIR/sqlite3.h, SQLite's single-file form, from Debian's source
# package (upstream source with Debian's security fixes applied), pinned to one version, which
# fetch-debian-source.sh unpacks under OUTDIR. Nothing here is kept in the repository; a build
# fetches it once per build folder.
set -eu
version=3.40.1-2+deb12u2
out=$1
[ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ] && exit 0

work="$out/work"
taken=$("$(dirname "$0")/../fetch-debian-source.sh" sqlite3 "$version" "$work" "$0")
mkdir -p "$work/make"

# The amalgamation is generated from the source tree (tclsh runs its scripts).
cd "$work/make"
"$work"/get/sqlite3-*/configure --disable-shared >configure.log 2>&1 || { cat configure.log >&2; exit 1; }
make sqlite3.c >make.log 2>&1 || { tail -30 make.log >&2; exit 1; }
cp sqlite3.c sqlite3.h "$out/"
# The pin is what the next build checks; a revision taken in its place is kept beside it, so that
# a fallback is not fetched again on every build.
echo "$version" >"$out/version"
echo "$taken" >"$out/taken"
rm -rf "$work"
