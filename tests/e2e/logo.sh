#!/usr/bin/env bash
# The shipped LOGO2.MAT is what the converter makes of the drawing, byte for
# byte; a drawing the converter cannot read gives no file.
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
cartella=$(mktemp -d /tmp/m90-e2e-logo-XXXXXX)
trap 'rm -rf "$cartella"' EXIT

"$build/logo_mat" "$sorgenti/logo/LOGO2.txt" "$cartella/LOGO2.MAT"
[ "$(stat -c %s "$cartella/LOGO2.MAT")" -eq 768 ] || fallito "not 768 bytes"
cmp "$cartella/LOGO2.MAT" "$sorgenti/logo/LOGO2.MAT" || fallito "logo/LOGO2.MAT is not made from logo/LOGO2.txt"

# One row by hand: the leftmost pixel is the top bit, '#' is 1.
riga() { printf '%s' "$1"; printf '.%.0s' $(seq $((256 - ${#1}))); printf '\n'; }
{ echo "; a test"; riga "#.......##"; for k in $(seq 23); do riga ""; done; } >"$cartella/uno.txt"
"$build/logo_mat" "$cartella/uno.txt" "$cartella/uno.mat"
[ "$(head -c 2 "$cartella/uno.mat" | od -An -tx1 | tr -d ' ')" = 80c0 ] || fallito "bit order"
[ "$(tail -c 766 "$cartella/uno.mat" | tr -d '\0' | wc -c)" -eq 0 ] || fallito "stray bits"

for caso in corta lunga carattere poche troppe; do
  case $caso in
    corta) { riga ""; riga "" | cut -c2-; for k in $(seq 22); do riga ""; done; } ;;
    lunga) { riga "" | sed 's/$/./'; for k in $(seq 23); do riga ""; done; } ;;
    carattere) { riga "#x"; for k in $(seq 23); do riga ""; done; } ;;
    poche) for k in $(seq 23); do riga ""; done ;;
    troppe) for k in $(seq 25); do riga ""; done ;;
  esac >"$cartella/$caso.txt"
  if "$build/logo_mat" "$cartella/$caso.txt" "$cartella/$caso.mat" 2>"$cartella/err"; then
    fallito "$caso accepted"
  fi
  grep -q "$caso.txt:[0-9]*: " "$cartella/err" || fallito "$caso: $(cat "$cartella/err")"
  [ ! -e "$cartella/$caso.mat" ] || fallito "$caso left a file"
done
riuscito
