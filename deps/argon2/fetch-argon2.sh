#!/bin/sh
# fetch-argon2.sh OUTDIR
# Lays out the Argon2 reference library from Debian's source archive in OUTDIR: its public header
# in OUTDIR/include, its sources and headers in OUTDIR/src (with blake2/, whose header finds
# argon2.h one folder up), for the build to compile. Debian's own argon2 source package, pinned, is tried first. The archive has
# listed that package and served its Debian part but not its upstream tarball; then the same
# reference library is taken as Debian's cryptsetup source package carries it (pinned too;
# cryptsetup builds its copy when no system library is given), and said. fetch-debian-source.sh checks
# what it downloads against the archive's signed index. Nothing here is kept in the repository;
# a build fetches it once per build folder.
set -eu
argon2_version=0~20171227-0.3+deb12u1
cryptsetup_version=2:2.6.1-4~deb12u2
out=$1
deps=$(cd "$(dirname "$0")/.." && pwd)

# What the build compiles: the same file names whichever package they came from.
layout_ok() {
  for f in include/argon2.h src/argon2.c src/core.c src/encoding.c src/opt.c src/ref.c src/blake2/blake2b.c; do
    [ -f "$out/$f" ] || return 1
  done
}
pins="$argon2_version $cryptsetup_version"
[ "$(cat "$out/version" 2>/dev/null)" = "$pins" ] && layout_ok && exit 0

work="$out/work"
rm -rf "$out/include" "$out/src" "$out/version" "$out/taken"
mkdir -p "$out/include" "$out/src"
if taken=$("$deps/fetch-debian-source.sh" argon2 "$argon2_version" "$work" "$0" 2>"$out/argon2-fetch.log"); then
  tree=$(echo "$work"/get/argon2-*/)
  cp "$tree/include/argon2.h" "$out/include/"
  cp -r "$tree/src/." "$out/src/"
  cp "$tree/include/argon2.h" "$out/src/"
  echo "argon2 $taken" >"$out/taken"
else
  echo "fetch-argon2: Debian's argon2 $argon2_version is not served whole; taking the reference library from cryptsetup $cryptsetup_version" >&2
  taken=$("$deps/fetch-debian-source.sh" cryptsetup "$cryptsetup_version" "$work" "$0")
  tree=$(echo "$work"/get/cryptsetup-*/lib/crypto_backend/argon2)
  cp "$tree/argon2.h" "$out/include/"
  cp -r "$tree/." "$out/src/"
  echo "cryptsetup $taken" >"$out/taken"
fi
rm -f "$out/argon2-fetch.log"
rm -rf "$work"
layout_ok || { echo "fetch-argon2: the source package's Argon2 files are not where they were" >&2; exit 1; }
echo "$pins" >"$out/version"
