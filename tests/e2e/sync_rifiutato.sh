#!/usr/bin/env bash
# Appends on a disk whose every fsync fails (libfiu's POSIX wrappers): each
# program reports the failure and leaves the readings file as it was.
# Usage: sync_rifiutato.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=${1:?build folder}
. "$(dirname "$0")/aiuti/forma.sh"
forma_salta "libfiu fails fsync in a unit test of the PC's code, which holds nothing of the emulated form"
command -v fiu-run >/dev/null || fallito "fiu-run missing (package fiu-utils)"
registro=/tmp/m90-sync-$$.log
pulisci() { rm -f "$registro"; }
trap pulisci EXIT
for programma in MORVIKB MORVIK; do
  M90_SYNC_RIFIUTATO=1 timeout 60 fiu-run -x -c 'enable name=posix/io/sync/fsync' \
    "$build/tests/test_$programma" --gtest_filter='Record.SyncRifiutatoNonLasciaNulla' --gtest_brief=1 >"$registro" 2>&1 ||
    fallito "test_$programma under fiu-run: $(cat "$registro")"
  # A skip here would mean the fault never reached the test.
  if grep -q SKIPPED "$registro"; then fallito "test_$programma skipped under fiu-run: $(cat "$registro")"; fi
done
riuscito "fsync refused: no record acknowledged, file unchanged"
