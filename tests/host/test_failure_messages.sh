#!/usr/bin/env bash
# What a user sees when an input is not there or not audio: decode, info and tags each print one
# summary line with the module's reason in UTF-8 and exit non-zero; tags refuse a missing or
# non-regular path before the module could create it; a good file prints nothing on stderr.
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

# A good file, and one cut after whole frames (decoded as far as it goes, as mpg123 does): no word
# on stderr.
cp "$example" good.mp3
head -c 5000 "$example" >'cut after whole frames.mp3'
for input in good.mp3 'cut after whole frames.mp3'; do
  host decode --float "$input" -
  expect 0 ""
  cmp -s out.txt <(mpg123 -q -e f32 -s "$input") || fail "decode of $input differs from mpg123's"
  host info "$input"
  expect 0 ""
  host tags write "$input" Title=Hello
  expect 0 ""
  host tags delete "$input" Title
  expect 0 ""
done
echo OK
