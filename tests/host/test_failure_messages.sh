#!/usr/bin/env bash
# What a user sees when an input is not there, not audio or cut short: decode, info and tags each
# print one summary line with the module's reason in UTF-8 and exit non-zero; tags refuse a missing
# or non-regular path before the module could create it; a good file prints nothing on stderr.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SONVALTRIX_REGISTRY="$tmp/registry.reg"
fail() { echo "FAIL: $*" >&2; exit 1; }
example="$SONVALTRIX_FIXTURES/example.mp3"
cd "$tmp"

# The inputs. The example's ID3v2 tag ends at byte 203 and its first frame at 411.
mkdir 'folder.mp3'
head -c 20000 /dev/urandom >noise.mp3
head -c 150 "$example" >'cut in its tag.mp3'
head -c 300 "$example" >'cut in its first frame.mp3'
mkfifo pipe.mp3

opening="Error opening file '%s'check no other program has it open.  [clDecoder::Open]"
no_frame="Error valid mp3 frame not found.  [clsmpeg123::Init]"

# Runs the host, keeping stdout, stderr and the status.
host() {
  set +e
  "$SONVALTRIX_HOST" "$@" >out.txt 2>err.txt
  rc=$?
  set -e
}
# expect STATUS LINE: stderr is exactly that one line.
expect() {
  [ "$rc" -eq "$1" ] || fail "status $rc, not $1: $(cat err.txt)"
  [ "$(cat err.txt)" = "$2" ] || fail "stderr: $(cat err.txt)
wanted: $2"
}

# What a path names: its kind, size and modification time, or nothing.
look() { stat -c '%F %s %.9Y' "$1" 2>/dev/null || echo none; }

# input | status of decode and info | module's reason (%s: the input) | status and summary of tags
while IFS='|' read -r input status reason tag_status tag_summary; do
  [ -n "$input" ] || continue
  # shellcheck disable=SC2059
  why=$(printf "$reason" "$input")
  host decode "$input" out.wav
  expect "$status" "decode: cannot open $input: $why"
  [ ! -e out.wav ] || fail "decode of $input left an output"
  host info "$input"
  expect "$status" "info: cannot open $input: $why"
  [ ! -s out.txt ] || fail "info of $input printed: $(cat out.txt)"
  before=$(look "$input")
  [ -f "$input" ] && cp "$input" before.bin
  # shellcheck disable=SC2059
  summary=$(printf "$tag_summary" "$input")
  host tags write "$input" Title=x
  expect "$tag_status" "tags: $summary"
  host tags delete "$input"
  expect "$tag_status" "tags: $summary"
  [ "$(look "$input")" = "$before" ] || fail "tags changed $input"
  if [ -f "$input" ]; then cmp -s "$input" before.bin || fail "tags changed the bytes of $input"; fi
done <<END
missing.mp3|1|$opening|2|cannot tag %s: no such file
no dir/missing.mp3|1|$opening|2|cannot tag %s: no such file
müßig ♪.mp3|1|$opening|2|cannot tag %s: no such file
folder.mp3|1|$opening|2|cannot tag %s: not a regular file
noise.mp3|1|$no_frame|1|cannot read %s as MPEG audio (its tags are left alone): $no_frame
cut in its tag.mp3|1|$no_frame|1|cannot read %s as MPEG audio (its tags are left alone): $no_frame
cut in its first frame.mp3|1|$no_frame|1|cannot read %s as MPEG audio (its tags are left alone): $no_frame
END
[ ! -e missing.mp3 ] && [ ! -e 'müßig ♪.mp3' ] || fail "tags created a missing file"

# A FIFO is refused before anything opens it (an open would wait for a writer).
host tags write pipe.mp3 Title=x
expect 2 "tags: cannot tag pipe.mp3: not a regular file"
host decode --feed pipe.mp3 out.wav
expect 1 "decode: cannot read pipe.mp3: not a regular file"
# Pushed bytes that hold no audio are found out at the end.
host decode --feed noise.mp3 -
expect 1 "decode: no MPEG audio found in noise.mp3"

# --quiet keeps stderr to the summary; the log file still gets the module's line, in UTF-16LE.
host --quiet --error-log errors.log decode noise.mp3 out.wav
expect 1 "decode: cannot open noise.mp3"
[ "$(iconv -f UTF-16LE -t UTF-8 errors.log)" = "$no_frame"$'\r' ] || fail "error log: $(od -c errors.log | head)"
host --error-log errors.log --info-log info.log --trace-log trace.log info 'müßig ♪.mp3'
expect 1 "info: cannot open müßig ♪.mp3: $(printf "$opening" 'müßig ♪.mp3')"
[ "$(iconv -f UTF-16LE -t UTF-8 errors.log)" = "$(printf "$opening" 'müßig ♪.mp3')"$'\r' ] || fail "error log in UTF-16LE"
grep -q "Error opening file" <(iconv -f UTF-16LE -t UTF-8 trace.log) || fail "trace log lacks the error"

# Without a place for its scratch file the host still runs, and says what it cannot show.
TMPDIR="$tmp/none" host --error-log errors.log decode noise.mp3 out.wav
[ "$rc" -eq 1 ] || fail "status $rc without a scratch file"
[ "$(sed -n 2p err.txt)" = "decode: cannot open noise.mp3" ] || fail "without a scratch file: $(cat err.txt)"
grep -q "the module's error lines are not shown" err.txt || fail "no word on the lines not shown"
[ "$(iconv -f UTF-16LE -t UTF-8 errors.log)" = "$no_frame"$'\r' ] || fail "error log without a scratch file"

# Files cut after whole frames decode as far as they go (the PCM is mpg123's); under
# "Mp3DecodeErrors" 1 decode, info and tags say so: one summary line with the module's reason,
# status 1. Encoder headers (lame's Xing and Info) count the bytes of the frames; without one the
# cut shows inside the last frame. Under 0 (the default) the reason goes to the information log and
# the commands succeed.
sox -D -n -r 44100 -c 2 -b 16 long.wav synth 30 sine 100-8000 sine 300-6000 vol 0.5
lame --quiet -b 128 long.wav cbr.mp3
lame --quiet -V2 long.wav vbr.mp3
lame --quiet -t -b 128 long.wav bare.mp3
twolame --quiet -b 192 long.wav layer2.mp2
size() { stat -c %s "$1"; }
cut_at() { head -c "$2" "$1" >"$3"; }  # FILE BYTES OUTPUT
cut_at cbr.mp3 $(($(size cbr.mp3) * 4 / 10)) 'cbr cut.mp3'
cut_at vbr.mp3 $(($(size vbr.mp3) * 4 / 10)) 'vbr cut.mp3'
cut_at bare.mp3 $(($(size bare.mp3) * 4 / 10 + 7)) 'bare cut.mp3'
cut_at layer2.mp2 $(($(size layer2.mp2) * 4 / 10)) 'layer2 cut.mp2'
cut_at "$example" 5000 'example cut.mp3'
holds() { echo "The file holds $1 of the $2 bytes of MPEG audio its header gives: it may be cut short.  [clsmpeg123::Init]"; }
inside="The file ends inside an MPEG frame: it may be cut short.  [clsmpeg123::Init]"
cut_files="cbr cut.mp3|$(holds $(size 'cbr cut.mp3') $(size cbr.mp3))
vbr cut.mp3|$(holds $(size 'vbr cut.mp3') $(size vbr.mp3))
example cut.mp3|$(holds $((5000 - 203)) $(($(size "$example") - 203 - 128)))
bare cut.mp3|$inside
layer2 cut.mp2|$inside"
codec='Software\Brennowick\Sonvaltrix\CodecOptions'
# Untagged copies for the second policy: the first one's tag writes add tags to the files.
while IFS='|' read -r input reason; do cp "$input" "untagged $input"; done <<<"$cut_files"
"$SONVALTRIX_HOST" config set "$codec" Mp3DecodeErrors dword:1
# input | the module's reason
while IFS='|' read -r input reason; do
  host decode --float "$input" -
  expect 1 "decode: $input may be damaged: $reason"
  cmp -s out.txt <(mpg123 -q -e f32 -s "$input") || fail "decode of $input differs from mpg123's"
  host --quiet decode "$input" out.wav
  expect 1 "decode: $input may be damaged"
  host info "$input"
  expect 1 "info: $input may be damaged: $reason"
  grep -q "Audio info:" out.txt || fail "info of $input printed: $(cat out.txt)"
  host tags write "$input" Title=Hello
  expect 1 "tags: $input may be damaged: $reason"
done <<<"$cut_files"
"$SONVALTRIX_HOST" config set "$codec" Mp3DecodeErrors dword:0
while IFS='|' read -r input reason; do
  input="untagged $input"
  for command in decode info tags; do
    rm -f info.log
    case $command in
      decode) host --info-log info.log decode --float "$input" - ;;
      info) host --info-log info.log info "$input" ;;
      tags) host --info-log info.log tags write "$input" Title=Again ;;
    esac
    expect 0 ""
    [ "$(iconv -f UTF-16LE -t UTF-8 info.log)" = "$reason"$'\r' ] || fail "$command $input: information log: $(iconv -f UTF-16LE -t UTF-8 info.log)"
    [ $command != decode ] || cmp -s out.txt <(mpg123 -q -e f32 -s "$input") || fail "decode of $input differs from mpg123's"
  done
done <<<"$cut_files"

# Whole files say nothing, with their tags (ID3v1 and ID3v2 by id3v2, APEv2 by mutagen) or trailing
# bytes that are no frame.
whole=(cbr.mp3 vbr.mp3 bare.mp3 layer2.mp2 "$SONVALTRIX_FIXTURES"/*.mp?)
for f in cbr.mp3 vbr.mp3 layer2.mp2; do
  cp "$f" "id3 $f" && id3v2 -t Title -a Artist "id3 $f"
  cp "$f" "ape $f" && /usr/bin/python3 -c 'import sys; from mutagen.apev2 import APEv2
t = APEv2(); t["Title"] = "x"; t.save(sys.argv[1])' "ape $f"
  { cat "$f"; printf '\0\0\0'; } >"zeros $f"
  whole+=("id3 $f" "ape $f" "zeros $f")
done
for input in "${whole[@]}"; do
  host info "$input"
  expect 0 ""
done
cp "$example" good.mp3
for input in good.mp3 layer2.mp2; do
  host decode --float "$input" -
  expect 0 ""
  cmp -s out.txt <(mpg123 -q -e f32 -s "$input") || fail "decode of $input differs from mpg123's"
  host tags write "$input" Title=Hello
  expect 0 ""
  host tags delete "$input" Title
  expect 0 ""
done
echo OK
