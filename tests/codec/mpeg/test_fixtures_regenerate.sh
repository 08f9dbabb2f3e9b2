#!/usr/bin/env bash
# The committed MPEG fixtures are exactly what their script makes: the encoders are deterministic.
set -euo pipefail
exec bash "$(dirname "$0")/../../support/check_regenerates.sh" "$SONVALTRIX_FIXTURES" \
  bash "$SONVALTRIX_FIXTURES/make_fixtures.sh"
