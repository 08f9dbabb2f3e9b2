#!/usr/bin/env bash
# A tags delete on a file that another program holds open against writers changes nothing: the
# host says so with the module's reason, not that the file may be damaged.
set -euo pipefail
tmp=$(mktemp -d)
holder=
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT
cp "$SONVALTRIX_FIXTURES/example.mp3" "$tmp/locked.mp3"
cp "$tmp/locked.mp3" "$tmp/before.mp3"
wine "$SONVALTRIX_BUILD_DIR/tests/c_host_win32.exe" "$SONVALTRIX_MODULE" hold "$tmp/locked.mp3" 30 >"$tmp/held.txt" &
holder=$!
for _ in $(seq 100); do grep -q held "$tmp/held.txt" && break; sleep 0.1; done
grep -q held "$tmp/held.txt" || { echo "the file was not held"; exit 1; }
rc=0
"$SONVALTRIX_HOST" tags delete "$tmp/locked.mp3" 2>"$tmp/stderr.txt" || rc=$?
cmp -s "$tmp/locked.mp3" "$tmp/before.mp3" || { echo "the held file changed"; exit 1; }
[ "$rc" = 1 ] || { echo "exit status $rc"; cat "$tmp/stderr.txt"; exit 1; }
grep -q "^tags: nothing was deleted: .*locked.mp3 is as it was: Error opening file" "$tmp/stderr.txt" ||
  { echo "unexpected report:"; cat "$tmp/stderr.txt"; exit 1; }
if grep -q "may be damaged" "$tmp/stderr.txt"; then echo "reported as damaged"; exit 1; fi
echo "locked delete ok"
