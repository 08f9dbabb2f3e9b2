#!/usr/bin/env bash
# "query" walks every Get table of the module; one key prints one answer or fails with 1.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
T=$'\t'

"$SONVALTRIX_HOST" query >"$tmp/all.txt"
cat >"$tmp/expected.txt" <<END
Decodes${T}0${T}.mp3${T}MPEG-1 Layer 3
Decodes${T}1${T}.mp2${T}MPEG-1 Layer 2
Decodes${T}2${T}.m2a${T}MPEG-1 Layer 2
Decodes${T}3${T}.mpga${T}MPEG Audio
Decodes${T}4${T}.mpa${T}MPEG Audio
Decodes${T}5${T}.mpx${T}MPEG X
Decodes${T}6${T}.mpg${T}MPEG
Decodes${T}7${T}.mp1${T}MPEG-1 Layer 1
Decodes${T}8${T}.mpeg${T}MPEG
StreamingDecodes${T}0${T}audio/mp1
StreamingDecodes${T}1${T}application/mp1
StreamingDecodes${T}2${T}audio/mp2
StreamingDecodes${T}3${T}application/mp2
StreamingDecodes${T}4${T}audio/mp3
StreamingDecodes${T}5${T}application/mp3
StreamingDecodes${T}6${T}audio/x-mp3
StreamingDecodes${T}7${T}application/x-mp3
StreamingDecodes${T}8${T}audio/mpeg
StreamingDecodes${T}9${T}application/mpeg
StreamingDecodes${T}10${T}audio/mpeg3
StreamingDecodes${T}11${T}application/mpeg3
StreamingDecodes${T}12${T}audio/mpg
StreamingDecodes${T}13${T}application/mpg
Decoder Description${T}mp3 Decoder
Property Elements${T}Audio Quality\rChannel Coupling\rEncoder\rEncoder Settings\rMPEG Technical\rMPEG Version\rSample Count\rGapless\rID Tag\rContains
Default Property Elements${T}Audio Quality\rEncoder\rEncoder Settings\rContains
ID Tag Options${T}0${T}0${T}Tag Creation${T}Tagging\Mp3TagDefault${T}Ape2 & ID3v1
ID Tag Options${T}0${T}1${T}Tag Creation${T}Tagging\Mp3TagDefault${T}Ape2
ID Tag Options${T}0${T}2${T}Tag Creation${T}Tagging\Mp3TagDefault${T}ID3v1
ID Tag Options${T}0${T}3${T}Tag Creation${T}Tagging\Mp3TagDefault${T}ID3v2
ID Tag Options${T}0${T}4${T}Tag Creation${T}Tagging\Mp3TagDefault${T}ID3v2 & ID3v1
ID Tag Options${T}1${T}0${T}ID3v1 Version${T}Tagging\Mp3ID3v1WriteV10${T}v1.1
ID Tag Options${T}1${T}1${T}ID3v1 Version${T}Tagging\Mp3ID3v1WriteV10${T}v1.0
ID Tag Options${T}2${T}0${T}ID3v2 Version${T}Tagging\Mp3ID3v2Version${T}v2.3
ID Tag Options${T}2${T}1${T}ID3v2 Version${T}Tagging\Mp3ID3v2Version${T}v2.2
ID Tag Options${T}2${T}2${T}ID3v2 Version${T}Tagging\Mp3ID3v2Version${T}v2.21
ID Tag Options${T}2${T}3${T}ID3v2 Version${T}Tagging\Mp3ID3v2Version${T}v2.4
ID Tag Options${T}3${T}0${T}ID3v2 Text Encoding${T}Tagging\Mp3ID3v2UnicodeEncode${T}ANSI
ID Tag Options${T}3${T}1${T}ID3v2 Text Encoding${T}Tagging\Mp3ID3v2UnicodeEncode${T}Unicode-16
ID Tag Options${T}3${T}2${T}ID3v2 Text Encoding${T}Tagging\Mp3ID3v2UnicodeEncode${T}Unicode-UTF8
ID Tag Options${T}4${T}0${T}ID3v2 Allow MM DD with Year${T}Tagging\Mp3ID3v2AllowFullDate${T}No
ID Tag Options${T}4${T}1${T}ID3v2 Allow MM DD with Year${T}Tagging\Mp3ID3v2AllowFullDate${T}Yes
ID Tag Options${T}5${T}0${T}ID3v2 Use Year/Date Frames${T}Tagging\Mp3ID3v2WriteStrictYearDate${T}No
ID Tag Options${T}5${T}1${T}ID3v2 Use Year/Date Frames${T}Tagging\Mp3ID3v2WriteStrictYearDate${T}Yes
Options${T}0${T}0${T}Output${T}CodecOptions\Mp3DecodeTo${T}16 bit
Options${T}0${T}1${T}Output${T}CodecOptions\Mp3DecodeTo${T}24 bit
Options${T}0${T}2${T}Output${T}CodecOptions\Mp3DecodeTo${T}32 bit
Options${T}0${T}3${T}Output${T}CodecOptions\Mp3DecodeTo${T}32 bit IEEE Float
Options${T}0${T}4${T}Output${T}CodecOptions\Mp3DecodeTo${T}16 bit (dithered)
Options${T}0${T}5${T}Output${T}CodecOptions\Mp3DecodeTo${T}24 bit (dithered)
Options${T}1${T}0${T}Decode Errors${T}CodecOptions\Mp3DecodeErrors${T}Report as Information, continue to decode
Options${T}1${T}1${T}Decode Errors${T}CodecOptions\Mp3DecodeErrors${T}Report as Error
END
diff -u "$tmp/expected.txt" "$tmp/all.txt"

# One answer: the filled results only, tab-separated.
expect() {  # expected-output args...
  local want=$1 got; shift
  got=$("$SONVALTRIX_HOST" query "$@")
  [ "$got" = "$want" ] || { echo "query $*: got '$got', want '$want'"; exit 1; }
}
expect ".mp3${T}MPEG-1 Layer 3" Decodes
expect "application/mpg" StreamingDecodes 13
expect "ID3v2 Version${T}Tagging\\Mp3ID3v2Version${T}v2.21" "ID Tag Options" 2 2
expect "mp3 Decoder" "Decoder Description" 4294967295 4294967295

# The module's 0 is exit status 1 with no output; a malformed number is a usage error (2).
expect_exit() {  # status args...
  local want=$1 rc=0; shift
  "$SONVALTRIX_HOST" query "$@" >"$tmp/out" 2>/dev/null || rc=$?
  [ "$rc" = "$want" ] && [ ! -s "$tmp/out" ] || { echo "query $*: exit $rc, want $want; output '$(cat "$tmp/out")'"; exit 1; }
}
expect_exit 1 Decodes 9
expect_exit 1 decodes
expect_exit 1 Options 2
expect_exit 1 Options 1 2
expect_exit 1 Decodes 4294967295
expect_exit 1 Nothing
expect_exit 2 Decodes -1
expect_exit 2 Decodes 4294967296
expect_exit 2 Decodes x
expect_exit 2 Options 0 0 0

# The trace log holds the key of each call, as UTF-16LE lines.
"$SONVALTRIX_HOST" --trace-log "$tmp/trace.txt" query "ID Tag Options" 0 5 >/dev/null 2>&1 || true
got=$(iconv -f UTF-16LE -t UTF-8 "$tmp/trace.txt" | tr -d '\r')
[ "$got" = "ID Tag Options  [clDecoder::Get]" ] || { echo "trace: '$got'"; exit 1; }
echo "query ok"
