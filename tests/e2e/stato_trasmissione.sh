#!/usr/bin/env bash
# The outcome of each kind of transfer on the status line of the real
# MORVIKB in a real terminal, with a real C-Kermit PC: RETRIEVE, GET, a PC
# that only says FINISH, no PC within M90_KERMIT_TIMEOUT, Esc, a TMP.000
# that is a folder, so that no copy is offered, a backup and the readings
# held aside fetched by GET, and the short forms on a 30-column terminal. Each outcome stands at the
# deletion prompt and goes with the key that answers it.
# Usage: stato_trasmissione.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
cartella=$(mktemp -d /tmp/m90-e2e-stato-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
pulisci() { rm -rf "$cartella"; }
tmux_inizio stato-trasmissione pulisci
M90_ATTESA=30

da_mostrare() { mostra_file "$cartella/pc.log"; }
# The status line: the line under the frame's bottom.
riga_stato() { schermo | sed -n '/^└/{n;p;q}'; }
pc() {  # Kermit commands of the PC, run in its folder
  (cd "$cartella/pc" && kermit -Y -H -B -C "set host 127.0.0.1 $porta /raw-socket, set file type binary, $1, finish, exit" \
    >"$cartella/pc.log" 2>&1) || true
}
# F3, what the PC does, then the outcome at the deletion prompt; '0' keeps
# the readings and takes the outcome away.
caso() {  # WHAT OUTCOME [PC-COMMANDS | esc | none]
  local cosa=$1 esito=$2 azione=${3:-none}
  tasti F3
  case $azione in
  none) ;;
  esc) aspetta "Kermit: waiting on 127.0.0.1:$porta"; tasti Escape ;;
  *) aspetta "Kermit: waiting on 127.0.0.1:$porta"; pc "$azione" ;;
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

disco=$cartella/disco
mkdir "$disco" "$cartella/pc"
cp "$build/LOGO2.MAT" "$disco/"
printf '%-14s\r\n' '[A1]' 'B2' '[C3]x' >"$disco/LETTURE.TXT"
cp "$disco/LETTURE.TXT" "$cartella/R"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=3 M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato

caso RETRIEVE "Kermit: PC fetched 3 readings, copy removed" "retrieve LETTURE.TXT"
cmp -s "$disco/LETTURE.TXT" "$cartella/R" || fallito "RETRIEVE: the readings did not get their name back"
rm -f "$cartella/pc/"*
caso GET "Kermit: PC fetched 3 readings, copy left" "get LETTURE.TXT"
[ -s "$cartella/pc/LETTURE.TXT" ] || fallito "GET: the PC has no copy"
caso FINISH "Kermit: PC left without fetching" "echo nothing"
caso "no PC" "Kermit: no PC came in 3 s"
caso Esc "Kermit: stopped by Esc" esc
mkdir "$disco/TMP.000"
caso "TMP.000 a folder" "Kermit: nothing offered, TMP.000: Is a directory"
rmdir "$disco/TMP.000"
# A backup, and the readings held aside: fetched by GET, named, counted.
printf '%-14s\r\n' 'G1' 'G2' >"$disco/LETTURE.000"
caso "backup 0" "Kermit: PC fetched LETTURE.000 (2 readings)" "get LETTURE.000"
cmp -s "$disco/LETTURE.000" "$cartella/pc/LETTURE.000" || fallito "backup 0: the PC has not the backup"
caso "held aside" "Kermit: PC fetched LETTURE.OK (3 readings)" "get LETTURE.OK"

# A narrow terminal keeps what decides the answer: the whole port, the
# count, removed or left.
tm resize-window -t m90 -x 30 -y 13
aspetta "F3 - Trasmissione"
tasti F3
aspetta "waiting on 127.0.0.1:$porta"
[[ "$(riga_stato)" == "waiting on 127.0.0.1:$porta" ]] || fallito "30 columns: the status line is '$(riga_stato)'"
pc "retrieve LETTURE.TXT"
aspetta "cancellare"
aspetta_re "^PC fetched [0-9]+, copy removed\b"
[[ "$(riga_stato)" =~ ^"PC fetched "[0-9]+", copy removed  "|^"PC fetched "[0-9]+", copy removed"$ ]] ||
  fallito "30 columns: the outcome reads '$(riga_stato)'"
tasti 0
aspetta "F3 - Trasmissione"
echo "30 columns: $(riga_stato)"

tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/rc")"
riuscito
