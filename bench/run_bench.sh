#!/usr/bin/env bash
# The benchmark table: decode speed against mpg123 and ffmpeg, Open, far seeks and tag edits
# against mutagen, on inputs made here. Prints one table; timings are reported, never judged.
# Usage: bench/run_bench.sh [--short] [RUNS]
#   full:    10-minute 44.1 kHz stereo files (VBR lame -V2, CBR 192 kbit/s), a 50 MB file with a
#            5 MB picture; RUNS alternating runs of each decode (default 7), medians
#   --short: the same at a tenth of the sizes and 3 runs (CI)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
short=0
if [ "${1:-}" = --short ]; then short=1; shift; fi
runs=${1:-$([ $short = 1 ] && echo 3 || echo 7)}
scale=$([ $short = 1 ] && echo 10 || echo 1)   # sizes are divided by this
seconds=$((600 / scale))
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_module >/dev/null
module=$build/libmpegdecoder.so
bench=$build/bench_module
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# An empty option store: the module's defaults (16-bit output, 1024 bytes of tag padding).
export SONVALTRIX_REGISTRY=$work/registry.reg
load_before=$(cut -d' ' -f1 /proc/loadavg)

echo "making the inputs ($seconds s files)..." >&2
sox -D -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" sine 100-8000 sine 300-6000 vol 0.5
lame --quiet -V2 "$work/in.wav" "$work/vbr.mp3"
lame --quiet -b 192 "$work/in.wav" "$work/cbr.mp3"
rm "$work/in.wav"
# The large file: 45 MB of CBR frames behind an ID3v2.3 tag with a 5 MB picture (mutagen).
big_audio=$((45000000 / scale))
cat "$work/cbr.mp3" "$work/cbr.mp3" "$work/cbr.mp3" "$work/cbr.mp3" >"$work/big.mp3"
truncate -s "$big_audio" "$work/big.mp3"
/usr/bin/python3 "$root/bench/mutagen_edit.py" --make-tag "$work/big.mp3" $((5000000 / scale))

# Microseconds of one run of a command, its output discarded.
us() {
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
  e=$(date +%s%N)
  echo $(((e - s) / 1000))
}
median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms() { awk -v t="$1" 'BEGIN { printf "%.3f ms", t }'; }
kb() { awk -v b="$1" 'BEGIN { if (b >= 1048576) printf "%.1f MB", b / 1048576; else printf "%.0f KB", b / 1024 }'; }

rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s |' "$@")"); }

# Decoding: the module (through the exports, a process per run, like the others), mpg123 and
# ffmpeg in turn, the order rotating from run to run; ratios are the medians of each run's ratios.
decode_row() {
  local label=$1 file=$2 kind=$3 mpg_args ff_format
  if [ "$kind" = float ]; then mpg_args=(-q -e f32 -s); ff_format=f32le; else mpg_args=(-q -s); ff_format=s16le; fi
  local ours=() mpg=() ff=() r_mpg=() r_ff=() i o m f
  for i in $(seq "$runs"); do
    case $((i % 3)) in
      0) o=$(us "$bench" decode "$module" "$file" "$kind"); m=$(us mpg123 "${mpg_args[@]}" "$file")
         f=$(us ffmpeg -nostdin -v error -i "$file" -f "$ff_format" -y /dev/null) ;;
      1) m=$(us mpg123 "${mpg_args[@]}" "$file"); f=$(us ffmpeg -nostdin -v error -i "$file" -f "$ff_format" -y /dev/null)
         o=$(us "$bench" decode "$module" "$file" "$kind") ;;
      2) f=$(us ffmpeg -nostdin -v error -i "$file" -f "$ff_format" -y /dev/null); o=$(us "$bench" decode "$module" "$file" "$kind")
         m=$(us mpg123 "${mpg_args[@]}" "$file") ;;
    esac
    ours+=("$o"); mpg+=("$m"); ff+=("$f")
    r_mpg+=("$(awk -v a="$o" -v b="$m" 'BEGIN { print a / b }')")
    r_ff+=("$(awk -v a="$o" -v b="$f" 'BEGIN { print a / b }')")
  done
  local mo mm mf
  mo=$(echo "${ours[*]}" | median); mm=$(echo "${mpg[*]}" | median); mf=$(echo "${ff[*]}" | median)
  row "$label" "$(awk -v t="$mo" 'BEGIN { printf "%.3f s", t / 1e6 }')" \
    "$(awk -v t="$mm" -v r="$(echo "${r_mpg[*]}" | median)" 'BEGIN { printf "%.3f s (module %.2fx)", t / 1e6, r }')" \
    "$(awk -v t="$mf" -v r="$(echo "${r_ff[*]}" | median)" 'BEGIN { printf "%.3f s (module %.2fx)", t / 1e6, r }')" ""
}

echo "decoding ($runs alternating runs each)..." >&2
len="$((seconds / 60)) min"
decode_row "decode $len VBR to float" "$work/vbr.mp3" float
decode_row "decode $len VBR to 16-bit" "$work/vbr.mp3" s16
decode_row "decode $len CBR to float" "$work/cbr.mp3" float
decode_row "decode $len CBR to 16-bit" "$work/cbr.mp3" s16
rss=$("$bench" decode "$module" "$work/vbr.mp3" s16 | awk '{ print $2 }')
mpg_rss=$( { /usr/bin/time -f '%M' mpg123 -q -s "$work/vbr.mp3" >/dev/null; } 2>&1 | tail -1)
row "peak RSS, 16-bit decode of the VBR file" "$((rss / 1024)).$((rss % 1024 * 10 / 1024)) MB" \
  "$((mpg_rss / 1024)).$((mpg_rss % 1024 * 10 / 1024)) MB" "" ""

echo "opening and seeking..." >&2
open_rows() {
  local label=$1 file=$2 v
  read -r -a v <<<"$("$bench" open "$module" "$file" 21)"
  row "Open ready to decode, $label" "$(ms "${v[0]}"), $(kb "${v[1]}") read" "" "" ""
  row "Open for tags only, $label" "$(ms "${v[2]}"), $(kb "${v[3]}") read" "" "" ""
}
open_rows "$len VBR" "$work/vbr.mp3"
open_rows "$((big_audio / 1000000 + 5000000 / scale / 1000000)) MB file, $((5000 / scale)) KB picture" "$work/big.mp3"
read -r -a s <<<"$("$bench" seek "$module" "$work/vbr.mp3" "$runs")"
row "far seek to 3/4 and its first block, $len VBR" "$(ms "${s[0]}"), $(kb "${s[1]}") read" "" "" ""
row "second far seek to 1/4 and its first block" "$(ms "${s[2]}"), $(kb "${s[3]}") read" "" "" ""

# Tag edits on fresh copies of the large file: a new title, which fits the tag's 512 bytes of
# padding (the module pads to at most 1024 bytes: more would make it rewrite the file), and a
# 20000-character comment besides, which does not fit (the file is rewritten).
echo "editing tags..." >&2
tag_row() {
  local label=$1 grow=$2 ours=() theirs=() ob=0 tb=0 i v
  for i in 1 2 3; do
    cp "$work/big.mp3" "$work/edit.mp3"
    read -r -a v <<<"$("$bench" tag "$module" "$work/edit.mp3" "$grow")"
    ours+=("${v[0]}"); ob=${v[1]}
    cp "$work/big.mp3" "$work/edit.mp3"
    read -r -a v <<<"$(/usr/bin/python3 "$root/bench/mutagen_edit.py" "$work/edit.mp3" "$grow")"
    theirs+=("${v[0]}"); tb=${v[1]}
  done
  row "$label" "$(ms "$(echo "${ours[*]}" | median)"), $(kb "$ob") written" "" "" \
    "$(ms "$(echo "${theirs[*]}" | median)"), $(kb "$tb") written"
}
tag_row "tag edit inside the padding" 0
tag_row "tag edit that grows the tag" 20000

echo
echo "| case | module | mpg123 | ffmpeg | mutagen |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Medians of $runs alternating runs (tag edits: of 3); load average $load_before before, $(cut -d' ' -f1 /proc/loadavg) after, on $(nproc) cores."
