#!/usr/bin/env bash
# The DLL exports the nine host functions by their plain names and nothing else, imports only
# the system's own DLLs (the C and C++ runtimes and libmpg123 are linked in), and ships without
# its debug information.
set -euo pipefail
expected="Close Create DecodeBlock DeleteATag Destroy Get Open Set SetPosition"
dump=$(x86_64-w64-mingw32-objdump -p "$SONVALTRIX_MODULE")
# The name table of the export directory: "[ordinal] name" lines after "[Ordinal/Name Pointer] Table".
actual=$(awk '/\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
              names && /^\t\[ *[0-9]+\] / { print $NF; next }
              names { names = 0 }' <<<"$dump" | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported names differ:"; echo "  expected: $expected"; echo "  actual:   $actual"; exit 1
fi
imports=$(awk '/DLL Name:/ { print toupper($3) }' <<<"$dump" | sort -u | tr '\n' ' ' | sed 's/ $//')
for dll in $imports; do
  case "$dll" in
    KERNEL32.DLL | ADVAPI32.DLL | WS2_32.DLL | SHLWAPI.DLL | MSVCRT.DLL) ;;
    *) echo "imports a DLL that is not the system's: $dll (all: $imports)"; exit 1 ;;
  esac
done
grep -qx 'KERNEL32.DLL' <<<"${imports// /$'\n'}" || { echo "no KERNEL32 import: $imports"; exit 1; }
[ "$(awk '/^Magic/ { print $2 }' <<<"$dump")" = 020b ] || { echo "not a 64-bit image"; exit 1; }
# No debug information in the shipped file; it is in the separate debug file the DLL links to.
sections=$(x86_64-w64-mingw32-objdump -h "$SONVALTRIX_MODULE")
if grep -q '\.debug_' <<<"$sections"; then echo "the DLL carries debug sections"; exit 1; fi
grep -q '\.gnu_debuglink' <<<"$sections" || { echo "no debug link in the DLL"; exit 1; }
x86_64-w64-mingw32-objdump -h "$SONVALTRIX_MODULE.debug" | grep -q '\.debug_info' ||
  { echo "no debug information in $SONVALTRIX_MODULE.debug"; exit 1; }
size=$(stat -c %s "$SONVALTRIX_MODULE")
[ "$size" -lt 2000000 ] || { echo "the DLL is $size bytes"; exit 1; }
echo "DLL exports and imports ok"
