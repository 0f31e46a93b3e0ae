#!/usr/bin/env bash
# A readings file made elsewhere that ends in DOS's end-of-file mark 0x1A:
# the real MORVIKB in a real terminal, F1 and two codes through the scanner
# FIFO, F1 again, then F3 with a plain C-Kermit PC that RETRIEVEs. The two
# records land in front of no mark: the count read again from the disk is 3,
# the PC gets all 3 readings, and the terminal's status line says 3.
# Usage: fine_testo.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
for t in tmux kermit; do
  command -v "$t" >/dev/null || { echo "SKIP: $t missing"; exit 77; }
done
. "$(dirname "$0")/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-fine-testo-XXXXXX)
disco=$cartella/disk
pc=$cartella/pc
mkdir -p "$disco" "$pc"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio fine_testo pulisci

da_mostrare() {
  echo "-- files on the terminal:"; ls -la "$disco"; od -c "$disco/LETTURE.TXT" 2>/dev/null | tail -5
  echo "-- PC:"; cat "$cartella/pc.log" 2>/dev/null; ls -la "$pc"
}

printf 'AAA\r\n\x1a' >"$disco/LETTURE.TXT"
mkfifo "$cartella/SCANNER"
tm new-session -d -s m90 -x 100 -y 30 \
  "cd '$disco' && env LANG=C.UTF-8 M90_AUDIO=none M90_SCANNER='$cartella/SCANNER' M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=60 $(programma MORVIKB) 2>../err; echo \$? >../rc; sleep 60"
aspetta "F1 - Acquisizione"
addormentato
tasti F1
aspetta "[0001]"
exec 3>"$cartella/SCANNER"
# Two codes at two moments, each acknowledged before the next.
printf 'CODICE1\n' >&3
aspetta "[0002]"
printf 'CODICE2\n' >&3
aspetta "[0003]"
tasti F4
aspetta "F1 - Acquisizione"
addormentato
# Counted again from the disk.
tasti F1
aspetta "Inserimento DATI"
sullo_schermo "[0003]" || fallito "the count read from the disk is not 3"
tasti F4
aspetta "F1 - Acquisizione"
addormentato

atteso=$(printf 'AAA\r\nCODICE1       \r\nCODICE2       \r\n' | od -c)
[ "$(od -c <"$disco/LETTURE.TXT")" = "$atteso" ] || fallito "LETTURE.TXT is not the three readings"

tasti F3
aspetta "Kermit: waiting"
(cd "$pc" && exec kermit -Y -H -B -C "set host 127.0.0.1 $porta /raw-socket, set file type binary, retrieve LETTURE.TXT, finish, exit" \
  </dev/null >"$cartella/pc.log" 2>&1) || fallito "the PC's Kermit failed"
aspetta "PC fetched 3 readings" || fallito "the status line does not say 3 readings"
[ "$(tr -d '\r' <"$pc/LETTURE.TXT" | grep -c .)" = 3 ] || fallito "the PC did not get 3 readings"
cmp -s "$pc/LETTURE.TXT" "$disco/LETTURE.TXT" || fallito "the PC's copy is not the readings (no brackets in them)"
aspetta "cancellare"
tasti 0
aspetta "F3 - Trasmissione"
addormentato
tasti Escape
[ "$(aspetta_uscita "$cartella/rc" 20)" = 0 ] || fallito "the program did not end with 0"
riuscito
