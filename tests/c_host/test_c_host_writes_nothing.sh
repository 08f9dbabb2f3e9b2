#!/usr/bin/env bash
# The plain C host's run (null handles everywhere, Create and Destroy with every log off) writes
# nothing anywhere: traced, its only write is its own "ok" line and it opens no file for writing.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
host=$SONVALTRIX_BUILD_DIR/tests/c_host_test
# LeakSanitizer cannot stop the threads of a traced process; the leak check is the plain
# c_host_null_handles run of the sanitizer build.
ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$tmp/calls" \
  -e trace=write,writev,pwrite64,pwritev,pwritev2,sendto,sendmsg,open,openat,creat,truncate,ftruncate,mkdir,mkdirat,unlink,unlinkat,rename,renameat,renameat2,pipe2,close \
  "$host" "$SONVALTRIX_MODULE" >"$tmp/out"
[ "$(cat "$tmp/out")" = ok ] || { echo "the C host failed: $(cat "$tmp/out")"; exit 1; }
grep -q 'openat(.*libmpegdecoder' "$tmp/calls" || { echo "the trace does not show the module being loaded"; cat "$tmp/calls"; exit 1; }
# Everything but read-only opens and closes, without the pid column and the alignment spaces.
# UndefinedBehaviorSanitizer checks a polymorphic object's type by writing its address into a
# pipe of its own: writes into a pipe opened in the run are no writes of the module's.
others=$(awk '
  { line = $0; sub(/^[0-9]+ +/, "", line); gsub(/ +/, " ", line) }
  line ~ /^pipe2\(\[[0-9]+, [0-9]+\]/ { split(substr(line, 8), fd, /[], ]+/); pipe[fd[2]] = 1; next }
  line ~ /^close\(/ { n = substr(line, 7); sub(/\).*/, "", n); delete pipe[n]; next }
  line ~ /^write\(/ { n = substr(line, 7); sub(/,.*/, "", n); if (n in pipe) next }
  { print line }' "$tmp/calls" | grep -vE '^open(at)?\(.*O_RDONLY' || true)
if [ "$others" != 'write(1, "ok\n", 3) = 3' ]; then
  echo "unexpected writes or file changes:"; echo "$others"; exit 1
fi
echo "writes nothing ok"
