#!/usr/bin/env bash
# A signal during the transmission: the real MORVIKB in tmux, F3, a real
# C-Kermit PC on 127.0.0.1 that RETRIEVEs LETTURE.TXT and then stays
# connected without FINISH, then SIGTERM to the program. The server is ended,
# the readings get their name back before the program ends: exit status 143,
# LETTURE.TXT holds the readings as they were (not the filtered copy), no
# LETTURE.OK and no TMP.000 are left, and the PC holds the filtered copy.
# Usage: segnale_trasmissione.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
for t in tmux kermit; do
  command -v "$t" >/dev/null || { echo "SKIP: $t missing" >&2; exit 77; }
done
. "$(dirname "$0")/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-segnale-XXXXXX)
disco=$cartella/disk
pc=$cartella/pc
mkdir -p "$disco" "$pc"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
cliente=
pulisci() {
  [ -n "$cliente" ] && kill "$cliente" 2>/dev/null
  rm -rf "$cartella"
}
tmux_inizio segnale_trasmissione pulisci

da_mostrare() {
  echo "-- files on the terminal:"; ls -la "$disco"
  mostra_file "$cartella/err"
  echo "-- PC:"; cat "$cartella/pc.log" 2>/dev/null; ls -la "$pc"
}

letture=$'[0001]8001234567\r\n[0002]8007654321\r\n'
filtrata=$'00018001234567\r\n00028007654321\r\n'
printf '%s' "$letture" >"$disco/LETTURE.TXT"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$disco' && sh -c 'echo \$\$ >../pid; exec env LANG=C.UTF-8 M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=120 $(programma MORVIKB)' 2>../err; echo \$? >../rc.new; mv ../rc.new ../rc; sleep 60"
aspetta "F1 - Acquisizione"
pid=$(cat "$cartella/pid")

# A key that comes while the menu is still being drawn may be dropped: press
# again until the transfer waits (the transfer itself ignores F3).
for _ in 1 2 3 4 5; do
  tasti F3
  sullo_schermo "Kermit: waiting" 3 && break
done
aspetta "Kermit: waiting"

# The PC: RETRIEVE, then it keeps the session open without FINISH.
cat >"$cartella/pc.ksc" <<EOF
set host 127.0.0.1 $porta /raw-socket
if not open connection exit 1 no connection
set file type binary
set receive pathnames off
set file collision backup
retrieve LETTURE.TXT
if fail exit 1 LETTURE.TXT did not arrive
pause 120
exit 0
EOF
(cd "$pc" && exec kermit -Y -H -B -C "take $cartella/pc.ksc" </dev/null >"$cartella/pc.log" 2>&1) &
cliente=$!

# The copy has reached the PC whole and the server has removed it: the
# server works on second names in a folder of its own, and the disk's name
# goes only once the server has ended.
arrivata() { [ "$(cat "$pc/LETTURE.TXT" 2>/dev/null)" = "$(printf '%s' "$filtrata")" ]; }
rimossa() { ! compgen -G "$disco/.kermit-*/LETTURE.TXT" >/dev/null; }
for _ in $(seq 1 600); do
  arrivata && rimossa && break
  kill -0 "$cliente" 2>/dev/null || fallito "the PC's Kermit ended early"
  sleep 0.05
done
arrivata || fallito "the PC never got the filtered copy"
rimossa || fallito "the server did not remove LETTURE.TXT"
kill -0 "$cliente" 2>/dev/null || fallito "the PC's Kermit did not stay connected"

kill -TERM "$pid"
rc=$(aspetta_uscita "$cartella/rc" 20) || fallito "the program did not end"
[ "$rc" = 143 ] || fallito "exit status $rc, not 143"
[ -f "$disco/LETTURE.TXT" ] || fallito "LETTURE.TXT is missing"
cmp -s "$disco/LETTURE.TXT" <(printf '%s' "$letture") || fallito "LETTURE.TXT does not hold the readings"
[ ! -e "$disco/LETTURE.OK" ] || fallito "LETTURE.OK is left"
[ ! -e "$disco/TMP.000" ] || fallito "TMP.000 is left"
riuscito
