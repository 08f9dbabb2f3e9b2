#!/usr/bin/env bash
# The committed ID3v2 fixtures are exactly what their script makes with mutagen, eyeD3 and ffmpeg.
set -euo pipefail
fixtures="$SONVALTRIX_FIXTURES/id3v2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$fixtures/make_id3v2_fixtures.py" "$out"
status=0
for made in "$out"/*; do
  name="$(basename "$made")"
  if ! cmp -s "$made" "$fixtures/$name"; then
    echo "regenerated $name differs from the committed file"; status=1
  fi
done
[ "$(ls "$out" | wc -l)" -gt 0 ] || { echo "the script made no file"; status=1; }
exit $status
