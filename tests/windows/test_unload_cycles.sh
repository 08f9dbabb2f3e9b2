#!/usr/bin/env bash
# Under Wine the DLL unloads at its last FreeLibrary, also after a decode, a thread that loads,
# decodes, frees and ends does end, and 100 such cycles leave memory and handles where they were.
set -euo pipefail
wine "$SONVALTRIX_BUILD_DIR/tests/unload_cycles.exe" "$SONVALTRIX_MODULE" "$SONVALTRIX_FIXTURES/lame_vbr_v2.mp3" 100 2048
