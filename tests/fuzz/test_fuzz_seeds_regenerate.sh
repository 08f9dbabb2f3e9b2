#!/usr/bin/env bash
# The committed fuzz seeds are exactly what their two scripts make (mutagen writes the APE tags).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$here/make_parser_seeds.py" "$out" >/dev/null
/usr/bin/python3 "$here/make_seeds.py" "$out/id3v2" >/dev/null
diff -r "$out" "$here/seeds"
