#!/usr/bin/env bash
# A Windows host in plain C, written from the record layouts alone, loads the DLL under Wine: its
# null-handle answers, its query tables (as the host program prints them, which test_query.sh holds
# to the Linux module's), and its float PCM of every fixture against mpg123's on Linux.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c_host() { wine "$SONVALTRIX_BUILD_DIR/tests/c_host_win32.exe" "$SONVALTRIX_MODULE" "$@"; }

[ "$(c_host null)" = ok ] || { echo "null-handle run failed"; exit 1; }
c_host query >"$tmp/c_host.txt"
"$SONVALTRIX_HOST" query >"$tmp/host.txt"
[ -s "$tmp/c_host.txt" ] && diff "$tmp/host.txt" "$tmp/c_host.txt" || { echo "query tables differ"; exit 1; }
n=0
for f in "$SONVALTRIX_FIXTURES"/*.mp[123]; do
  c_host decode "$f" "$tmp/dll.raw"
  mpg123 -q -e f32 -s "$f" >"$tmp/mpg123.raw"
  cmp -s "$tmp/dll.raw" "$tmp/mpg123.raw" || { echo "$(basename "$f"): not mpg123's float PCM"; exit 1; }
  n=$((n + 1))
done
[ $n -ge 10 ] || { echo "only $n fixtures"; exit 1; }
echo "C host ok ($n fixtures)"
