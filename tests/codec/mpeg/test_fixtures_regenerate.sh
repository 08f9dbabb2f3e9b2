#!/usr/bin/env bash
# The committed MPEG fixtures are exactly what their script makes: the encoders are deterministic.
set -euo pipefail
fixtures="$SONVALTRIX_FIXTURES"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bash "$fixtures/make_fixtures.sh" "$out"
status=0
for made in "$out"/*; do
  name="$(basename "$made")"
  if ! cmp -s "$made" "$fixtures/$name"; then
    echo "regenerated $name differs from the committed file"; status=1
  fi
done
[ "$(ls "$out" | wc -l)" -gt 0 ] || { echo "the script made no file"; status=1; }
exit $status
