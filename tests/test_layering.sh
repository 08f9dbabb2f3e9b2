#!/usr/bin/env bash
# Holds the layering of the tree: platform < common < tags < codec < host. A file may include its
# own layer or a lower one, never a higher one, and no two units (a .h with its .cpp) include each
# other. Before checking the tree it checks itself on a planted tree that breaks both rules.
#   tests/test_layering.sh [ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

rank() {
  case $1 in
    platform) echo 0 ;; common) echo 1 ;; tags) echo 2 ;; codec) echo 3 ;; host) echo 4 ;; *) echo -1 ;;
  esac
}

# check DIR: prints one line per broken rule; the status is 1 when there is any.
check() {
  local dir=$1 status=0 file included from to
  local edges
  edges=$(cd "$dir" && grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' \
            platform common tags codec host --include='*.h' --include='*.cpp' 2>/dev/null |
          sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]+"/ /; s/"$//' || true)
  while read -r file included; do
    [ -n "$file" ] || continue
    from=$(rank "${file%%/*}")
    to=$(rank "${included%%/*}")
    if [ "$to" -gt "$from" ]; then
      echo "upward include: $file includes $included"
      status=1
    fi
  done <<<"$edges"
  # Units: a path without its extension. A pair that includes each other both ways is a cycle.
  local units
  units=$(while read -r file included; do
            [ -n "$file" ] || continue
            a=${file%.*}; b=${included%.*}
            [ "$a" != "$b" ] && echo "$a $b"
          done <<<"$edges" | sort -u)
  while read -r a b; do
    [ -n "$a" ] || continue
    if [[ "$a" < "$b" ]] && grep -qxF "$b $a" <<<"$units"; then
      echo "units include each other: $a and $b"
      status=1
    fi
  done <<<"$units"
  return $status
}

# The check must catch what it is for: an upward include and a pair of units in a cycle.
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
mkdir -p "$planted/common" "$planted/codec" "$planted/platform"
printf '#include "codec/records.h"\n' >"$planted/common/log.cpp"
printf '#include "platform/b.h"\n' >"$planted/platform/a.cpp"
printf '#include "platform/a.h"\n' >"$planted/platform/b.cpp"
: >"$planted/codec/records.h"
found=$(check "$planted" || true)
grep -q 'upward include: common/log.cpp includes codec/records.h' <<<"$found" ||
  { echo "self-check: the planted upward include was not reported"; exit 1; }
grep -q 'units include each other: platform/a and platform/b' <<<"$found" ||
  { echo "self-check: the planted cycle was not reported"; exit 1; }
[ "$(wc -l <<<"$found")" -eq 2 ] || { echo "self-check: more was reported than was planted:"; echo "$found"; exit 1; }

check "$root"
