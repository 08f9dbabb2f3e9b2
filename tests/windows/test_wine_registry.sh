#!/usr/bin/env bash
# Options set in the registry with Wine's own reg tool are what the DLL reads at Open: the output
# format (against mpg123's) and, for an untagged file, the kinds of tag written (read by mutagen).
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; wine reg delete "$codec" /v Mp3DecodeTo /f >/dev/null 2>&1 || true;
      wine reg delete "$tagging" /v Mp3TagDefault /f >/dev/null 2>&1 || true' EXIT
codec='HKCU\Software\Brennowick\Sonvaltrix\CodecOptions'
tagging='HKCU\Software\Brennowick\Sonvaltrix\Tagging'
fixture=$SONVALTRIX_FIXTURES/lame_cbr128.mp3
set_dword() { wine reg add "$1" /v "$2" /t REG_DWORD /d "$3" /f >/dev/null 2>&1; }

for setting in "3 f32" "2 s32" "5 s24"; do
  set -- $setting
  set_dword "$codec" Mp3DecodeTo "$1"
  "$SONVALTRIX_HOST" decode "$fixture" - >"$tmp/dll.raw"
  mpg123 -q -e "$2" -s "$fixture" >"$tmp/mpg123.raw"
  cmp -s "$tmp/dll.raw" "$tmp/mpg123.raw" || { echo "Mp3DecodeTo $1: not mpg123's $2 output"; exit 1; }
done

cp "$SONVALTRIX_FIXTURES/lame_notag.mp3" "$tmp/untagged.mp3"
set_dword "$tagging" Mp3TagDefault 3  # ID3v2 only
"$SONVALTRIX_HOST" tags write "$tmp/untagged.mp3" Title=Sweep Artist=One >/dev/null
kinds=$(/usr/bin/python3 - "$tmp/untagged.mp3" <<'PY'
import sys
import mutagen.apev2
import mutagen.id3
path = sys.argv[1]
tag = mutagen.id3.ID3(path)
try:
    mutagen.apev2.APEv2(path)
    ape = "APE"
except mutagen.apev2.APENoHeaderError:
    ape = "no APE"
with open(path, "rb") as f:
    f.seek(-128, 2)
    v1 = "ID3v1" if f.read(3) == b"TAG" else "no ID3v1"
print(tag["TIT2"].text[0], tag["TPE1"].text[0], ape, v1)
PY
)
[ "$kinds" = "Sweep One no APE no ID3v1" ] || { echo "Mp3TagDefault 3 wrote: $kinds"; exit 1; }
echo "registry options ok"
