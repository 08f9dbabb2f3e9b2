#!/usr/bin/env bash
# Install steps print one line each and keep the package manager's output in the log, showing it
# only when a step fails. A stand-in apt-get on PATH plays the package manager.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$tmp/bin"
cat >"$tmp/bin/apt-get" <<'END'
#!/bin/sh
echo "apt-get $*"
for i in 1 2 3 4 5; do echo "Selecting previously unselected package $i"; done
echo "E: stand-in failure" >&2
exit "${FAKE_APT_STATUS:-0}"
END
chmod +x "$tmp/bin/apt-get"
export PATH="$tmp/bin:$PATH"
export SONVALTRIX_INSTALL_LOG="$tmp/build/install.log"
. "$SONVALTRIX_SOURCE_DIR/.ci/packages.sh"

# Success: one line per step on stderr, nothing on stdout, everything in the log.
install_step "Installing 2 Debian packages" lame sox >"$tmp/out" 2>"$tmp/err"
run_step "Updating the package lists" apt-get update -q >>"$tmp/out" 2>>"$tmp/err"
[ ! -s "$tmp/out" ] || fail "stdout: $(cat "$tmp/out")"
[ "$(wc -l <"$tmp/err")" -eq 2 ] || fail "not one line per step: $(cat "$tmp/err")"
grep -Eq '^Installing 2 Debian packages: lame sox \.\.\. done \([0-9]+ s\)$' "$tmp/err" || fail "install line: $(cat "$tmp/err")"
grep -Eq '^Updating the package lists \.\.\. done \([0-9]+ s\)$' "$tmp/err" || fail "update line: $(cat "$tmp/err")"
grep -q 'apt-get install -y -q --no-install-recommends lame sox' "$SONVALTRIX_INSTALL_LOG" || fail "install command not logged"
[ "$(grep -c 'Selecting previously' "$SONVALTRIX_INSTALL_LOG")" -eq 10 ] || fail "log lacks the output"
grep -q 'stand-in failure' "$SONVALTRIX_INSTALL_LOG" || fail "log lacks stderr"

# Failure: the status comes back, and that step's output (only that step's) is shown.
set +e
FAKE_APT_STATUS=100 install_step "Installing 1 Debian packages" nginx 2>"$tmp/err"
rc=$?
set -e
[ $rc -eq 100 ] || fail "status $rc, not 100"
head -n1 "$tmp/err" | grep -Eq '^Installing 1 Debian packages: nginx \.\.\. failed \([0-9]+ s, exit status 100\); its output:$' ||
  fail "failure line: $(head -n1 "$tmp/err")"
grep -q 'apt-get install -y -q --no-install-recommends nginx' "$tmp/err" || fail "failed step's output not shown"
grep -q 'stand-in failure' "$tmp/err" || fail "failed step's stderr not shown"
! grep -q 'lame sox' "$tmp/err" || fail "an earlier step's output was shown again"
grep -q "kept in $SONVALTRIX_INSTALL_LOG" "$tmp/err" || fail "log path not named"
echo OK
