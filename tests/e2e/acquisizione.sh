#!/usr/bin/env bash
# The real MORVIKB in a real terminal (tmux): codes through a scanner FIFO
# and one typed on the keys; the count on the screen and LETTURE.TXT on disk.
# Usage: acquisizione.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
cartella=$(mktemp -d /tmp/m90-e2e-acq-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio acquisizione pulisci

mkfifo "$cartella/SCANNER"
tm new-session -d -s m90 -x 100 -y 40 \
  "cd '$cartella' && LANG=C.UTF-8 M90_SCANNER='$cartella/SCANNER' $(programma MORVIKB); echo \$? > '$cartella/uscita'"
aspetta "F1 - Acquisizione"
# A key that is already waiting when the menu comes up is dropped.
addormentato
tasti F1
aspetta "Inserimento DATI"
aspetta "[0000]"

# The program holds the FIFO open, so this open does not wait.
exec 3>"$cartella/SCANNER"
printf 'A111\nB222\r\nC333\r' >&3
aspetta "[0003]"
aspetta "C333"
tasti -l "T44"
tasti Enter
aspetta "[0004]"
printf 'LAST\n' >&3
aspetta "[0005]"

atteso=$(printf 'A111          \r\nB222          \r\nC333          \r\nT44           \r\nLAST          \r\n' | od -c)
scritto=$(od -c < "$cartella/LETTURE.TXT")
if [ "$atteso" != "$scritto" ]; then
  fallito "LETTURE.TXT differs:
$(diff <(echo "$atteso") <(echo "$scritto") || true)"
fi

# ESC leaves acquisition, ESC at the menu ends the program.
tasti Escape
aspetta "F1 - Acquisizione"
tasti Escape
uscita "$cartella/uscita" >/dev/null
riuscito
