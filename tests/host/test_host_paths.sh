#!/usr/bin/env bash
# The host program with names that no code page holds and with long relative names, on Linux and
# under Wine: non-ASCII input, output and picture paths (file and feed mode), a 300-character
# relative path through "..", and no scratch file left behind by a host that is killed.
set -euo pipefail
tmp=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$tmp"' EXIT
cd "$tmp"
fail() { echo "FAIL: $*"; exit 1; }
host() { "$SONVALTRIX_HOST" "$@"; }

cp "$SONVALTRIX_FIXTURES/lame_cbr128.mp3" plain.mp3
cp plain.mp3 "chanson é.mp3"
host decode plain.mp3 plain.wav
host decode "chanson é.mp3" "sortie é.wav"
cmp -s plain.wav "sortie é.wav" || fail "a non-ASCII input or output name decodes otherwise"
host decode --feed plain.mp3 fed.wav
host decode --feed "chanson é.mp3" "sortie fed é.wav"
cmp -s fed.wav "sortie fed é.wav" || fail "a non-ASCII name in feed mode decodes otherwise"
[ "$(ls | grep -c 'Ã')" = 0 ] || fail "a name went through a code page: $(ls)"
# Redirected, the error line and the module's reason in it name the file in UTF-8.
if host decode "absent é.mp3" absent.wav 2>stderr.txt; then fail "a missing input decoded"; fi
grep -q "^decode: cannot open absent é.mp3: Error opening file 'absent é.mp3'" stderr.txt || fail "error line: $(cat stderr.txt)"

cp "$SONVALTRIX_FIXTURES/lame_notag.mp3" "étiquettes.mp3"
cp "$SONVALTRIX_FIXTURES/id3v2/cover.png" "image é.png"
host tags write "étiquettes.mp3" "Title=Été" "_albumart_1_Front Album Cover=@image é.png"
/usr/bin/python3 - "étiquettes.mp3" "image é.png" <<'PY' || fail "the picture of a non-ASCII name is not in the tags"
import sys
audio, picture = (open(p, "rb").read() for p in sys.argv[1:])
sys.exit(0 if picture in audio else 1)
PY

# A relative path of 300 characters through ".." components, for input and output alike.
mkdir d
long=d
while [ ${#long} -lt 300 ]; do long="$long/../d"; done
host decode "$long/../plain.mp3" "$long/../long.wav"
cmp -s plain.wav long.wav || fail "a ${#long}-character relative path decodes otherwise"

# A host killed while it waits leaves no scratch file for the module's error lines.
if [ -n "${SONVALTRIX_UNDER_WINE:-}" ]; then
  scratch=$(winepath -u "$(wine cmd /c 'echo %TEMP%' | tr -d '\r')")
else
  scratch=$tmp/scratch
  mkdir "$scratch"
  export TMPDIR=$scratch
fi
count_scratch() { find "$scratch" -maxdepth 1 -name 'SVX*.tmp' | wc -l; }
before=$(count_scratch)
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept(); time.sleep(30)' >port.txt &
server=$!
for _ in $(seq 50); do [ -s port.txt ] && break; sleep 0.1; done
"$SONVALTRIX_HOST" decode "http://127.0.0.1:$(cat port.txt)/silent.mp3" out.wav 2>/dev/null &
victim=$!
sleep 2
kill -9 "$victim"
wait "$victim" 2>/dev/null || true
sleep 1
[ "$(count_scratch)" = "$before" ] || fail "a killed host left a scratch file in $scratch"
echo "host paths ok"
