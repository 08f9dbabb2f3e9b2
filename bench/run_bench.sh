#!/usr/bin/env bash
# Decode speed of the module against libmpg123's own command line on a 10-minute 44.1 kHz
# stereo file made here: float (mpg123 -q -e f32 -s) and 16-bit PCM (mpg123 -q -s).
# Usage: bench/run_bench.sh [RUNS]   (best of RUNS each, default 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
runs=${1:-3}
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_decode >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty option store: the module's default output is 16-bit PCM.
export SONVALTRIX_REGISTRY=$work/registry.reg

echo "making a 10-minute test file..." >&2
sox -D -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 600 sine 100-8000 sine 300-6000 vol 0.5
lame --quiet -V2 "$work/in.wav" "$work/bench.mp3"
rm "$work/in.wav"

# Best wall-clock seconds of a command whose output goes nowhere.
best_of_ns() {
  local best="" s e t
  for _ in $(seq "$runs"); do
    s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    best=$(( ${best:-$t} < t ? ${best:-$t} : t ))
  done
  awk -v us="$best" 'BEGIN { printf "%.3f", us / 1e6 }'
}

ours=$("$build/bench_decode" "$build/libmpegdecoder.so" "$work/bench.mp3" "$runs")
ours_float=$(awk '$1 == "float" { print $2 }' <<<"$ours")
ours_s16=$(awk '$1 == "s16" { print $2 }' <<<"$ours")
mpg_float=$(best_of_ns mpg123 -q -e f32 -s "$work/bench.mp3")
mpg_s16=$(best_of_ns mpg123 -q -s "$work/bench.mp3")
awk -v of="$ours_float" -v mf="$mpg_float" -v os="$ours_s16" -v ms="$mpg_s16" 'BEGIN {
  printf "float:  module %.3f s  mpg123 %.3f s  ratio %.3f (target at most 1.05)\n", of, mf, of / mf
  printf "16-bit: module %.3f s  mpg123 %.3f s  ratio %.3f (target at most 1.15)\n", os, ms, os / ms
}'
