#!/usr/bin/env bash
# The host program reports a module it cannot load, or one that lacks an export, and exits non-zero.
set -uo pipefail
fail() { echo "FAIL: $*"; exit 1; }

out=$("$SONVALTRIX_HOST" --module /nonexistent/libnothing.so probe 2>&1); rc=$?
[ $rc -ne 0 ] || fail "a missing module exited 0"
grep -q "cannot load the module /nonexistent/libnothing.so" <<<"$out" || fail "unclear message: $out"

libm=$(ldconfig -p | awk '/libm\.so\.6 / {print $NF; exit}')
out=$("$SONVALTRIX_HOST" --module "$libm" probe 2>&1); rc=$?
[ $rc -ne 0 ] || fail "a module without the exports exited 0"
grep -q "does not export Create" <<<"$out" || fail "unclear message: $out"

out=$("$SONVALTRIX_HOST" --module "$SONVALTRIX_MODULE" probe 2>&1) || fail "probe failed: $out"
usage=$("$SONVALTRIX_HOST") || fail "no arguments should print the commands"
grep -q "probe" <<<"$usage" || fail "usage lacks the commands: $usage"
echo ok
