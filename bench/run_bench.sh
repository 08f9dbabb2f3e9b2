#!/usr/bin/env bash
# The benchmark table: decode speed against mpg123 and ffmpeg, Open, far seeks and tag edits
# against mutagen, on inputs made here. Prints one table; timings are reported, never judged.
# Usage: bench/run_bench.sh [--short] [RUNS]
#   full:    10-minute 44.1 kHz stereo files (VBR lame -V2, CBR 192 kbit/s), a 50 MB file with a
#            5 MB picture, a 4.9 GB file for the moves of its audio; RUNS alternating runs of each
#            decode (default 7), medians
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

# Wall and CPU (user + system) microseconds of one run of a command, its output discarded. On a
# shared machine the CPU time is the steadier of the two.
timed() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1) || { echo "bench: failed: $*" >&2; return 1; }
  awk '{ printf "%d %d\n", $1 * 1e6, ($2 + $3) * 1e6 }' <<<"$t"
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
  local -a cmd_ours=("$bench" decode "$module" "$file" "$kind") cmd_mpg=(mpg123 "${mpg_args[@]}" "$file")
  local -a cmd_ff=(ffmpeg -nostdin -v error -i "$file" -f "$ff_format" -y /dev/null)
  local w=() c=() i k o m f
  for i in $(seq "$runs"); do
    # o, m, f: "wall cpu" of the module, mpg123 and ffmpeg
    for k in 0 1 2; do
      case $(((i + k) % 3)) in
        0) o=$(timed "${cmd_ours[@]}") ;;
        1) m=$(timed "${cmd_mpg[@]}") ;;
        2) f=$(timed "${cmd_ff[@]}") ;;
      esac
    done
    w+=("$o $m $f")
  done
  # Per run: wall and cpu of each, and the module's ratios to the others.
  printf '%s\n' "${w[@]}" | awk -v label="$label" '
    function med(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { n++; ow[n] = $1; oc[n] = $2; mw[n] = $3; mc[n] = $4; fw[n] = $5; fc[n] = $6
      rmw[n] = $1 / $3; rmc[n] = $2 / $4; rfw[n] = $1 / $5; rfc[n] = $2 / $6 }
    END {
      printf "| %s | %.3f s (cpu %.3f s) | %.3f s (cpu %.3f s): module %.2fx (cpu %.2fx) | %.3f s (cpu %.3f s): module %.2fx (cpu %.2fx) |  |\n",
        label, med(ow, n) / 1e6, med(oc, n) / 1e6, med(mw, n) / 1e6, med(mc, n) / 1e6, med(rmw, n), med(rmc, n),
        med(fw, n) / 1e6, med(fc, n) / 1e6, med(rfw, n), med(rfc, n)
    }' >"$work/row"
  rows+=("$(cat "$work/row")")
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

# The audio of a multi-gigabyte file (made here, never in the tests) moved by a tag that grows and
# by a whole-tag delete: the module against mutagen, on fresh copies, medians of 3.
huge_bytes=$((4900000000 / scale))
echo "making a $((huge_bytes / 1000000)) MB file and moving its audio..." >&2
cp "$work/cbr.mp3" "$work/huge.mp3"
while [ "$(stat -c %s "$work/huge.mp3")" -lt "$huge_bytes" ]; do
  cat "$work/huge.mp3" "$work/huge.mp3" >"$work/double.mp3" && mv "$work/double.mp3" "$work/huge.mp3"
done
truncate -s "$huge_bytes" "$work/huge.mp3"
/usr/bin/python3 "$root/bench/mutagen_edit.py" --make-tag "$work/huge.mp3" $((100000 / scale))
huge_row() {
  local label=$1 kind=$2 ours=() theirs=() ob=0 tb=0 i v
  for i in 1 2 3; do
    cp "$work/huge.mp3" "$work/edit.mp3"
    if [ "$kind" = grow ]; then read -r -a v <<<"$("$bench" tag "$module" "$work/edit.mp3" 20000)"
    else read -r -a v <<<"$("$bench" delete "$module" "$work/edit.mp3")"; fi
    ours+=("${v[0]}"); ob=${v[1]}
    cp "$work/huge.mp3" "$work/edit.mp3"
    if [ "$kind" = grow ]; then read -r -a v <<<"$(/usr/bin/python3 "$root/bench/mutagen_edit.py" "$work/edit.mp3" 20000)"
    else read -r -a v <<<"$(/usr/bin/python3 "$root/bench/mutagen_edit.py" --delete "$work/edit.mp3")"; fi
    theirs+=("${v[0]}"); tb=${v[1]}
  done
  row "$label" "$(ms "$(echo "${ours[*]}" | median)"), $(kb "$ob") written" "" "" \
    "$(ms "$(echo "${theirs[*]}" | median)"), $(kb "$tb") written"
}
huge_row "tag edit that grows the tag, $((huge_bytes / 1000000)) MB file" grow
huge_row "every tag deleted, $((huge_bytes / 1000000)) MB file" delete
rm -f "$work/huge.mp3" "$work/edit.mp3"

echo
echo "| case | module | mpg123 | ffmpeg | mutagen |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Medians of $runs alternating runs (tag edits: of 3); load average $load_before before, $(cut -d' ' -f1 /proc/loadavg) after, on $(nproc) cores."
