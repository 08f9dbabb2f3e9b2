#!/usr/bin/env bash
# Builds the ID3v2 round-trip fuzz target with clang into build/fuzz and runs it for a bounded time.
#   tests/fuzz/run_fuzz.sh [SECONDS]    (default 60; needs clang and libclang-rt)
# New inputs stay in build/fuzz/corpus; a finding is written to build/fuzz/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
out=$root/build/fuzz
target=$out/fuzz_id3v2_roundtrip
sources=("$root"/tags/id3v2/*.cpp "$root"/platform/codepage.cpp "$root"/platform/last_error.cpp
         "$root"/tests/fuzz/fuzz_id3v2_roundtrip.cpp)
mkdir -p "$out/corpus"

stale=0
[ -x "$target" ] || stale=1
for f in "${sources[@]}" "$root"/tags/id3v2/*.h; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ $stale -eq 1 ]; then
  clang++ -std=c++20 -O1 -g -Wall -Wextra -Werror -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "${sources[@]}" -o "$target"
fi

seeds=("$root/tests/fuzz/seeds")
[ -d "$root/tests/fixtures/id3v2" ] && seeds+=("$root/tests/fixtures/id3v2")
[ "$seconds" -gt 0 ] || { echo "SECONDS must be at least 1" >&2; exit 2; }
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$out/fuzz.log
if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
     -dict="$root/tests/fuzz/id3v2.dict" -artifact_prefix="$out/" -print_final_stats=1 \
     "$out/corpus" "${seeds[@]}" >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "ID3v2 round-trip fuzzing found a problem; the input is in $out/" >&2
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$log"
