#!/usr/bin/env bash
# Usage: check_regenerates.sh DIR COMMAND... — runs COMMAND OUTDIR and checks that every file it
# makes equals the committed file of that name in DIR.
set -euo pipefail
fixtures="$1"; shift
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$@" "$out"
status=0
for made in "$out"/*; do
  name="$(basename "$made")"
  if ! cmp -s "$made" "$fixtures/$name"; then
    echo "regenerated $name differs from the committed file"; status=1
  fi
done
[ "$(ls "$out" | wc -l)" -gt 0 ] || { echo "the script made no file"; status=1; }
exit $status
