#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts a program in the
# current terminal.
#   ./run.sh [MORVIKB|MORVIK] [FOLDER]
# FOLDER is the terminal's disk (default disk/ in the checkout); when it is
# missing it is created with the shipped LOGO2.MAT.
set -euo pipefail
radice=$(cd "$(dirname "$0")" && pwd)
programma=${1:-MORVIKB}
case $programma in
  MORVIKB|MORVIK) ;;
  *) echo "usage: ./run.sh [MORVIKB|MORVIK] [FOLDER]" >&2; exit 2 ;;
esac
cartella=${2:-$radice/disk}

. "$radice/scripts/dipendenze.sh"
m90_installa $M90_PACCHETTI_RUN

registro=$(mktemp)
trap 'rm -f "$registro"' EXIT
if ! { cmake -S "$radice" -B "$radice/build" && cmake --build "$radice/build" -j"$(nproc)"; } >"$registro" 2>&1; then
  cat "$registro" >&2
  exit 1
fi
rm -f "$registro"
trap - EXIT

if [ ! -d "$cartella" ]; then
  mkdir -p "$cartella"
  cp "$radice/logo/LOGO2.MAT" "$cartella/LOGO2.MAT"
fi
cd "$cartella"
exec "$radice/build/$programma"
