#!/usr/bin/env bash
# "config get/set" edits the per-user registry store that the module reads its options from.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export SONVALTRIX_REGISTRY="$tmp/store/registry.reg"
run() { "$SONVALTRIX_HOST" config "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
codec='Software\Brennowick\Sonvaltrix\CodecOptions'

run set "$codec" Mp3DecodeTo dword:3
run set "$codec" Mp3DecodeErrors dword:0x10
run set 'Software\Brennowick\Sonvaltrix\Tagging' Note 'say "hi" to C:\dir é'
[ "$(run get "$codec" mp3decodeto)" = "dword:3" ] || fail "dword read back"
[ "$(run get 'SOFTWARE\brennowick\Sonvaltrix\CodecOptions' Mp3DecodeErrors)" = "dword:16" ] || fail "hex dword"
[ "$(run get 'Software\Brennowick\Sonvaltrix\Tagging' Note)" = 'say "hi" to C:\dir é' ] || fail "text read back"
run set "$codec" Mp3DecodeTo dword:4294967295
[ "$(run get "$codec" Mp3DecodeTo)" = "dword:4294967295" ] || fail "replaced value"

cat >"$tmp/expected.reg" <<'END'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Brennowick]

[HKEY_CURRENT_USER\Software\Brennowick\Sonvaltrix]

[HKEY_CURRENT_USER\Software\Brennowick\Sonvaltrix\CodecOptions]
"Mp3DecodeTo"=dword:ffffffff
"Mp3DecodeErrors"=dword:00000010

[HKEY_CURRENT_USER\Software\Brennowick\Sonvaltrix\Tagging]
"Note"="say \"hi\" to C:\\dir é"

END
diff -u "$tmp/expected.reg" "$SONVALTRIX_REGISTRY" || fail "store text"

# Refusals: a missing value, a bad number, bad usage.
set +e
run get "$codec" Missing 2>/dev/null; [ $? -eq 1 ] || fail "missing value answers 1"
run set "$codec" X dword:4294967296 2>/dev/null; [ $? -eq 2 ] || fail "too large a dword"
run set "$codec" X dword:-1 2>/dev/null; [ $? -eq 2 ] || fail "negative dword"
run get "$codec" 2>/dev/null; [ $? -eq 2 ] || fail "usage"

# A store with a line it does not understand is left alone and the line is named.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\S]\n"A"=dword:1\n"B"=oops\n' >"$tmp/damaged.reg"
cp "$tmp/damaged.reg" "$SONVALTRIX_REGISTRY"
message=$(run set 'Software\S' C dword:2 2>&1); [ $? -eq 1 ] || fail "damaged store refused"
set -e
cmp "$tmp/damaged.reg" "$SONVALTRIX_REGISTRY" || fail "damaged store changed"
[[ "$message" == *"line 5"* ]] || fail "message names the line: $message"
[ "$(run get 'Software\S' A)" = "dword:1" ] || fail "damaged store still read"

# Without SONVALTRIX_REGISTRY the store lives in the user's configuration folder.
unset SONVALTRIX_REGISTRY
XDG_CONFIG_HOME="$tmp/xdg" run set 'Software\X' V dword:1
[ -f "$tmp/xdg/sonvaltrix/registry.reg" ] || fail "XDG_CONFIG_HOME store"
XDG_CONFIG_HOME= HOME="$tmp/home" run set 'Software\X' V dword:2
[ "$(XDG_CONFIG_HOME= HOME="$tmp/home" run get 'Software\X' V)" = "dword:2" ] || fail "HOME store"
[ -f "$tmp/home/.config/sonvaltrix/registry.reg" ] || fail "HOME store file"
echo "config: all passed"
