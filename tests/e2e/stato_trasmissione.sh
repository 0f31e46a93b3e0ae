#!/usr/bin/env bash
# The outcome of each kind of transfer on the status line of the real
# MORVIKB in a real terminal, with a real C-Kermit PC: RETRIEVE, GET, a PC
# that only says FINISH, no PC within M90_KERMIT_TIMEOUT, Esc, a TMP.000
# that is a folder, so that no copy is offered, a backup and the readings
# held aside fetched by GET, and the short forms on a 30-column terminal. Each outcome stands at the
# deletion prompt and goes with the key that answers it.
# Usage: stato_trasmissione.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
for comando in tmux kermit; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$BUILD" MORVIKB
T=$(mktemp -d /tmp/m90-e2e-stato-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
PORTA=$(porta_libera) || exit 1
cleanup() { rm -rf "$T"; }
tmux_inizio stato-trasmissione cleanup
M90_ATTESA=30

fallito() {
  echo "FAIL: $*" >&2
  schermo >&2
  [ -f "$T/pc.log" ] && { echo "-- the PC's Kermit:" >&2; cat "$T/pc.log" >&2; }
  exit 1
}
# The status line: the line under the frame's bottom.
riga_stato() { schermo | sed -n '/^└/{n;p;q}'; }
pc() {  # Kermit commands of the PC, run in its folder
  (cd "$T/pc" && kermit -Y -H -B -C "set host 127.0.0.1 $PORTA /raw-socket, set file type binary, $1, finish, exit" \
    >"$T/pc.log" 2>&1) || true
}
# F3, what the PC does, then the outcome at the deletion prompt; '0' keeps
# the readings and takes the outcome away.
caso() {  # WHAT OUTCOME [PC-COMMANDS | esc | none]
  local cosa=$1 esito=$2 azione=${3:-none}
  tasti F3
  case $azione in
  none) ;;
  esc) aspetta "Kermit: waiting on 127.0.0.1:$PORTA"; tasti Escape ;;
  *) aspetta "Kermit: waiting on 127.0.0.1:$PORTA"; pc "$azione" ;;
  esac
  aspetta "cancellare"
  aspetta "$esito"
  [[ "$(riga_stato)" == "Scanner off  Beep on  Volume 2  $esito" ]] || fallito "$cosa: the status line is '$(riga_stato)'"
  tasti 0
  aspetta "F3 - Trasmissione"
  for _ in $(seq 1 100); do [[ "$(riga_stato)" == "Scanner off  Beep on  Volume 2" ]] && break; sleep 0.05; done
  [[ "$(riga_stato)" == "Scanner off  Beep on  Volume 2" ]] || fallito "$cosa: the outcome stayed after the key: '$(riga_stato)'"
  addormentato
  echo "$cosa: $esito"
}

D=$T/disco
mkdir "$D" "$T/pc"
cp "$BUILD/LOGO2.MAT" "$D/"
printf '%-14s\r\n' '[A1]' 'B2' '[C3]x' >"$D/LETTURE.TXT"
cp "$D/LETTURE.TXT" "$T/R"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $D && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$PORTA M90_KERMIT_TIMEOUT=3 M90_AUDIO=none $(programma MORVIKB) 2>$T/prog.err; echo \$? >$T/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato

caso RETRIEVE "Kermit: PC fetched 3 readings, copy removed" "retrieve LETTURE.TXT"
cmp -s "$D/LETTURE.TXT" "$T/R" || fallito "RETRIEVE: the readings did not get their name back"
rm -f "$T/pc/"*
caso GET "Kermit: PC fetched 3 readings, copy left" "get LETTURE.TXT"
[ -s "$T/pc/LETTURE.TXT" ] || fallito "GET: the PC has no copy"
caso FINISH "Kermit: PC left without fetching" "echo nothing"
caso "no PC" "Kermit: no PC came in 3 s"
caso Esc "Kermit: stopped by Esc" esc
mkdir "$D/TMP.000"
caso "TMP.000 a folder" "Kermit: nothing offered, TMP.000: Is a directory"
rmdir "$D/TMP.000"
# A backup, and the readings held aside: fetched by GET, named, counted.
printf '%-14s\r\n' 'G1' 'G2' >"$D/LETTURE.000"
caso "backup 0" "Kermit: PC fetched LETTURE.000 (2 readings)" "get LETTURE.000"
cmp -s "$D/LETTURE.000" "$T/pc/LETTURE.000" || fallito "backup 0: the PC has not the backup"
caso "held aside" "Kermit: PC fetched LETTURE.OK (3 readings)" "get LETTURE.OK"

# A narrow terminal keeps what decides the answer: the whole port, the
# count, removed or left.
tm resize-window -t m90 -x 30 -y 13
aspetta "F3 - Trasmissione"
tasti F3
aspetta "waiting on 127.0.0.1:$PORTA"
[[ "$(riga_stato)" == "waiting on 127.0.0.1:$PORTA" ]] || fallito "30 columns: the status line is '$(riga_stato)'"
pc "retrieve LETTURE.TXT"
aspetta "cancellare"
aspetta_re "^PC fetched [0-9]+, copy removed\b"
[[ "$(riga_stato)" =~ ^"PC fetched "[0-9]+", copy removed  "|^"PC fetched "[0-9]+", copy removed"$ ]] ||
  fallito "30 columns: the outcome reads '$(riga_stato)'"
tasti 0
aspetta "F3 - Trasmissione"
echo "30 columns: $(riga_stato)"

tasti Escape
[ "$(uscita "$T/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$T/rc")"
echo "stato_trasmissione: ok"
