#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs each for a bounded time: the ID3v2
# round trip for SECONDS, then the decoder's Open, decode, seek and feed path for half as long
# (each input is a whole file decoded, so it runs far fewer inputs a second).
#   tests/fuzz/run_fuzz.sh [SECONDS]    (default 60; needs clang and libclang-rt; FUZZ_SEED picks the seed, default 1)
# New inputs stay in build/fuzz/corpus*; a finding is written to build/fuzz/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
[ "$seconds" -gt 0 ] || { echo "SECONDS must be at least 1" >&2; exit 2; }
out=$root/build/fuzz
mkdir -p "$out"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# build TARGET SOURCE... : compiles when the target is missing or older than a source or header.
build() {
  local target=$out/$1
  shift
  local stale=0
  [ -x "$target" ] || stale=1
  for f in "$@" $(dirname "$@" | sort -u | sed 's|$|/*.h|'); do
    [ -e "$f" ] && [ "$f" -nt "$target" ] && stale=1
  done
  if [ $stale -eq 1 ]; then
    clang++ -std=c++20 -O1 -g -Wall -Wextra -Werror -fno-omit-frame-pointer \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I"$root" "$@" -lmpg123 -lpthread -o "$target"
  fi
}

# run TARGET SECONDS CORPUS MAXLEN [FLAG...] -- SEEDDIR... : one bounded run; the log's tail on a finding.
run() {
  local target=$1 time=$2 corpus=$out/$3 maxlen=$4
  shift 4
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$corpus"
  local log=$out/$target.log
  # A fixed seed makes a run repeatable: the same seeds and time explore the same inputs.
  if ! "$out/$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen" \
       -artifact_prefix="$out/" -print_final_stats=1 "${flags[@]}" "$corpus" "$@" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$target found a problem; the input is in $out/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^Done [0-9]+ runs' "$log")"
}

build fuzz_id3v2_roundtrip "$root"/tags/id3v2/*.cpp "$root"/platform/codepage.cpp "$root"/platform/last_error.cpp \
  "$root"/tests/fuzz/fuzz_id3v2_roundtrip.cpp
mapfile -t core < <(find "$root"/platform "$root"/common "$root"/tags "$root"/codec -name '*.cpp' ! -name exports.cpp | sort)
build fuzz_decoder_open "${core[@]}" "$root"/tests/fuzz/fuzz_decoder_open.cpp

id3seeds=("$root/tests/fuzz/seeds")
[ -d "$root/tests/fixtures/id3v2" ] && id3seeds+=("$root/tests/fixtures/id3v2")
run fuzz_id3v2_roundtrip "$seconds" corpus 8192 -dict="$root/tests/fuzz/id3v2.dict" -- "${id3seeds[@]}"
run fuzz_decoder_open $(( (seconds + 1) / 2 )) corpus_decoder 65536 -- "$root/tests/fixtures"
