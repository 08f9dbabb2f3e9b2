#!/usr/bin/env bash
# The committed ID3v2 fixtures are exactly what their script makes with mutagen, eyeD3 and ffmpeg.
set -euo pipefail
exec bash "$(dirname "$0")/../support/check_regenerates.sh" "$SONVALTRIX_FIXTURES/id3v2" \
  /usr/bin/python3 "$SONVALTRIX_FIXTURES/id3v2/make_id3v2_fixtures.py"
