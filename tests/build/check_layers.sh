#!/bin/sh
# scorelink's folders are layers: a file may include its own folder's headers and those of the
# folders below it, never one above it or beside it. Reads every #include "folder/..." of the
# sources, headers and resource scripts under the given scorelink folder and fails on an arrow
# that runs back up, on a folder that has no place in the order, and on an include that names no
# folder (which would hide an arrow).
#
# Usage: check_layers.sh <scorelink folder>
set -eu
root=${1:?usage: check_layers.sh <scorelink folder>}

# Each folder, then the folders it may include besides itself. protocol/ and ui/ are peers: the
# session layer joins them, neither sees the other. include/ is the public header, for api/ only.
allowed() {
  case $1 in
    config) echo "" ;;
    net) echo "config" ;;
    protocol) echo "net config" ;;
    ui) echo "config" ;;
    session) echo "protocol ui net config" ;;
    api) echo "session protocol ui net config include" ;;
    include) echo "" ;;
    *) return 1 ;;
  esac
}

failures=0
includes=0
for dir in "$root"/*/; do
  folder=$(basename "$dir")
  if ! ok=$(allowed "$folder"); then
    echo "scorelink/$folder: a folder with no place in the layer order (add it to $0)"
    failures=$((failures + 1))
    continue
  fi
  files=$(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' \))
  [ -n "$files" ] || continue
  # One line per include: file, line number, included path.
  list=$(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files |
    sed 's/^\([^:]*\):\([0-9]*\):[^"]*"\([^"]*\)".*/\1 \2 \3/') || true
  [ -n "$list" ] || continue
  while read -r file line target; do
    includes=$((includes + 1))
    case $target in
      */*) to=${target%%/*} ;;
      *)
        echo "${file#"$root"/}:$line: \"$target\" names no folder"
        failures=$((failures + 1))
        continue
        ;;
    esac
    [ "$to" = "$folder" ] && continue
    case " $ok " in
      *" $to "*) ;;
      *)
        echo "${file#"$root"/}:$line: $folder/ includes \"$target\": $to/ is not below $folder/"
        failures=$((failures + 1))
        ;;
    esac
  done <<EOF
$list
EOF
done

# A tree whose includes were not read at all would pass every rule above.
if [ "$includes" -eq 0 ]; then
  echo "no include read under $root"
  exit 1
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures include(s) against scorelink's layer order"
  exit 1
fi
echo "$includes includes of scorelink read, all pointing down"
