#!/usr/bin/env bash
# With no arguments the host prints its usage and an example; the example's lines work as printed,
# run from a tree that holds the committed example file.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SONVALTRIX_REGISTRY="$tmp/registry.reg"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$SONVALTRIX_HOST" >"$tmp/usage.txt" || fail "usage exits $?"
grep -q '^usage: run .*--quiet' "$tmp/usage.txt" || fail "no usage line"
for c in probe config decode info tags query; do grep -q "^  $c " "$tmp/usage.txt" || fail "command $c not listed"; done
sed -n '/^example/,$p' "$tmp/usage.txt" | grep '^  ' | sed 's/^  //' >"$tmp/example.sh"
[ "$(wc -l <"$tmp/example.sh")" -eq 3 ] || fail "the example is not three lines: $(cat "$tmp/example.sh")"

mkdir -p "$tmp/tree/tests/fixtures" "$tmp/tree/build"
cp "$SONVALTRIX_FIXTURES/example.mp3" "$tmp/tree/tests/fixtures/"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$SONVALTRIX_HOST" >"$tmp/tree/run"
chmod +x "$tmp/tree/run"
(cd "$tmp/tree" && bash -e "$tmp/example.sh") >"$tmp/out.txt" 2>"$tmp/err.txt" || fail "the example fails: $(cat "$tmp/err.txt")"
[ ! -s "$tmp/err.txt" ] || fail "the example wrote to stderr: $(cat "$tmp/err.txt")"
grep -q '^  Title: Hello$' "$tmp/out.txt" || fail "the tag written is not shown: $(cat "$tmp/out.txt")"
[ "$(grep -c '^Audio info:' "$tmp/out.txt")" -eq 2 ] || fail "two info runs expected"
# The decoded file is a WAVE file that a program we did not write reads as one second of audio.
[ "$(soxi -s "$tmp/tree/build/example.wav")" = 44100 ] || fail "build/example.wav is not the one-second decode"
cmp -s "$SONVALTRIX_FIXTURES/example.mp3" "$tmp/tree/tests/fixtures/example.mp3" || fail "the example changed the fixture"
echo OK
