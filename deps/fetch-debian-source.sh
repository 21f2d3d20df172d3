#!/bin/sh
# fetch-debian-source.sh PACKAGE VERSION WORK PINNED_IN
# Unpacks Debian's source package PACKAGE (upstream source with Debian's fixes applied) at VERSION
# into WORK/get and prints the version it took. The package comes through apt with a sources list
# and package lists of its own under WORK, made from the system's Debian archive entries: the
# system's own lists and sources stay untouched. apt checks the downloaded files against the
# archive's signed index. PINNED_IN names the file that pins VERSION, for the messages.
#
# The archive keeps only its current revision, and its index has named a revision whose files were
# not (yet) served. When VERSION cannot be fetched, the newest revision of the same upstream
# release that can is taken, and said; another upstream release is refused.
set -eu
package=$1 version=$2 work=$3 pinned_in=$4
rm -rf "$work"
mkdir -p "$work/sources.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/get"

# The system's entries for Debian's archive (those checked with Debian's archive key), as source
# entries. One-line lists are taken when they name a Debian suite.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /debian-archive-keyring/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
done >"$work/sources.d/system.sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f"
done >"$work/sources.d/system.list"

apt_private="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$work/sources.d
  -o Dir::State::Lists=$work/lists -o Dir::Cache=$work/cache -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get $apt_private update -q >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; exit 1; }
cd "$work/get"
fetch() {
  rm -rf "$work/get"/*
  # shellcheck disable=SC2086
  apt-get $apt_private source -q "$package=$1" >"$work/source.log" 2>&1
}
fetch "$version" && { echo "$version"; exit 0; }

# shellcheck disable=SC2086
available=$(apt-cache $apt_private showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p')
upstream=${version%%-*}
for revision in $(printf '%s\n' "$available" | grep "^$upstream-" | sort -V -r); do
  if fetch "$revision"; then
    echo "fetch-debian-source: $package $version is not served; took the archive's revision $revision of $upstream (pin it with version= in $pinned_in)" >&2
    echo "$revision"
    exit 0
  fi
done
cat "$work/source.log" >&2
echo "fetch-debian-source: $package $version is not in the archive; available:" >&2
printf '  %s\n' $available >&2
echo "set version= in $pinned_in to one of them" >&2
exit 1
