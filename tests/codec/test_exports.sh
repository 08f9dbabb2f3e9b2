#!/usr/bin/env bash
# The module exports the nine host functions and no other function.
set -euo pipefail
expected="Close Create DecodeBlock DeleteATag Destroy Get Open Set SetPosition"
# Defined dynamic symbols of type T (text), as nm prints them.
actual=$(nm -D --defined-only "$SONVALTRIX_MODULE" | awk '$2 == "T" || $2 == "W" || $2 == "i" {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported functions differ:"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
# Nothing else of ours either: no data or weak objects beyond what the toolchain adds.
others=$(nm -D --defined-only "$SONVALTRIX_MODULE" | awk '$2 != "T" && $2 != "A" {print $3}')
if [ -n "$others" ]; then
  echo "unexpected exported symbols:"; echo "$others"; exit 1
fi
echo "exports ok"
