#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build/fuzz and runs each for a
# bounded time: one target per parser family of outside bytes.
#   tests/fuzz/run_fuzz.sh [SECONDS [TARGET...]]
# SECONDS (default 10) is each target's share; the ID3v2 round trip and the decoder's Open get
# twice that. TARGET names (e.g. fuzz_playlist) pick targets; none: all of them. Needs clang and
# libclang-rt. FUZZ_SEED picks the random seed (default 1), FUZZ_JOBS the parallel compiles.
# New inputs stay in build/fuzz/corpus_TARGET; a finding is written to build/fuzz/ and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-10}
[ "$seconds" -gt 0 ] 2>/dev/null || { echo "SECONDS must be at least 1" >&2; exit 2; }
shift $(( $# > 0 ? 1 : 0 ))
out=$root/build/fuzz
here=$root/tests/fuzz
mkdir -p "$out/obj"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -fno-omit-frame-pointer -fno-sanitize-recover=undefined -I"$root")

# The module's code once, as an archive every target links what it needs from. An object is
# rebuilt when its source or any header of the tree is newer.
build_core() {
  local newest_header
  newest_header=$(find "$root"/platform "$root"/common "$root"/tags "$root"/codec -path "$root/platform/win32" -prune -o \
                  -name '*.h' -printf '%T@ %p\n' |
                  sort -n | tail -1 | cut -d' ' -f2)
  local stale=()
  while read -r src; do
    local obj=$out/obj/$(echo "${src#"$root"/}" | tr / _).o
    if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ] || [ "$newest_header" -nt "$obj" ]; then stale+=("$src"); fi
  done < <(find "$root"/platform "$root"/common "$root"/tags "$root"/codec -path "$root/platform/win32" -prune -o \
             -name '*.cpp' ! -name exports.cpp ! -name '*_win32.cpp' ! -name fault_plan.cpp -print | sort)
  if [ ${#stale[@]} -gt 0 ]; then
    printf '%s\n' "${stale[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} sh -c \
      'obj="$1/obj/$(echo "${2#"$3"/}" | tr / _).o"; shift 3; exec clang++ "$@" -fsanitize=fuzzer-no-link,address,undefined -c "$0" -o "$obj"' \
      {} "$out" {} "$root" "${flags[@]}"
    rm -f "$out/libcore.a"
  fi
  [ -e "$out/libcore.a" ] || ar rcs "$out/libcore.a" "$out"/obj/*.o
}

# build TARGET: its source linked against the archive, when either is newer than the binary.
build() {
  local target=$out/$1 src=$here/$1.cpp
  if [ ! -x "$target" ] || [ "$src" -nt "$target" ] || [ "$out/libcore.a" -nt "$target" ] ||
     [ "$here/fuzz_support.h" -nt "$target" ]; then
    clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined "$src" "$out/libcore.a" -lmpg123 -lpthread -o "$target"
  fi
}

# run TARGET SECONDS MAXLEN [FLAG...] -- SEEDDIR... : one bounded run; the log's tail on a finding.
run() {
  local target=$1 time=$2 maxlen=$3
  shift 3
  local extra=()
  while [ "$1" != -- ]; do extra+=("$1"); shift; done
  shift
  local corpus=$out/corpus_${target#fuzz_}
  mkdir -p "$corpus"
  local log=$out/$target.log
  # A fixed seed makes a run repeatable: the same seeds and time explore the same inputs.
  if ! "$out/$target" -seed="${FUZZ_SEED:-1}" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
       -max_len="$maxlen" -artifact_prefix="$out/" -print_final_stats=1 "${extra[@]}" "$corpus" "$@" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "$target found a problem; the input is in $out/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^Done [0-9]+ runs' "$log")"
}

# name, maximum input length, then flags and seed folders: one line a target.
targets() {
  local s=$here/seeds f=$root/tests/fixtures
  echo "fuzz_id3v2_roundtrip 8192 -dict=$here/id3v2.dict -- $s/id3v2 $f/id3v2"
  echo "fuzz_decoder_open 65536 -- $f"
  echo "fuzz_ape_roundtrip 16384 -- $s/ape"
  echo "fuzz_id3v1_roundtrip 512 -- $s/id3v1 $s/ape"
  echo "fuzz_mpeg_header 8192 -- $f"
  echo "fuzz_stream_analysis 65536 -- $f $s/ape"
  echo "fuzz_stream_signature 65536 -dict=$here/signature.dict -- $f"
  echo "fuzz_http_head 4096 -- $s/http"
  echo "fuzz_playlist 4096 -- $s/playlist"
  echo "fuzz_field_blob 4096 -- $s/field_blob"
  echo "fuzz_registry_store 4096 -- $s/registry"
  echo "fuzz_options 1024 -- $s/options"
}

wanted() {
  [ ${#chosen[@]} -eq 0 ] && return 0
  local c
  for c in "${chosen[@]}"; do [ "$c" = "$1" ] && return 0; done
  return 1
}

chosen=("$@")
build_core
while read -r name maxlen rest; do
  wanted "$name" || continue
  [ -e "$here/$name.cpp" ] || continue
  build "$name"
  time=$seconds
  case $name in fuzz_id3v2_roundtrip | fuzz_decoder_open) time=$(( seconds * 2 )) ;; esac
  # shellcheck disable=SC2086  # the rest splits into flags and folders
  run "$name" "$time" "$maxlen" $rest
done < <(targets)
