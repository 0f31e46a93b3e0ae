#!/usr/bin/env bash
# The real MORVIKB in a real terminal (tmux) with its scanner line on a pty
# pair made by socat, as a scanner in USB-COM mode shows up: codes sent at
# different moments, one of them cut across two writes; then the pair taken
# away (the status line says the line is gone, a key does not clear it) and
# made again under the same names (the line is taken up by itself and the
# next code recorded); taken away again and its name made a link to the
# program's own terminal, which is not taken. LETTURE.TXT holds every code
# sent while the line was up, and those typed while it was gone.
# Usage: scanner_pty.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
. "$sorgenti/tests/e2e/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
for strumento in tmux socat; do
  command -v "$strumento" >/dev/null || { echo "SKIP: $strumento not installed"; exit 77; }
done
. "$sorgenti/tests/e2e/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-spty-XXXXXX)
coppia=""   # socat's pid while the pair stands
lato=""     # the writer on the other end, while it is open
pulisci() {
  exec 4>&- 2>/dev/null || true
  [ -z "$lato" ] || kill "$lato" 2>/dev/null || true
  [ -z "$coppia" ] || { kill "$coppia" 2>/dev/null; wait "$coppia" 2>/dev/null; } || true
  rm -rf "$cartella"
}
tmux_inizio scanner_pty pulisci
M90_ATTESA=20

# The pair: ttyS is the scanner's line, ttyP the end the scanner writes on.
# Ready once socat says so: it makes the links before it has put the ptys in
# raw mode, and a byte written meanwhile would be cooked.
avviate=0
avvia_coppia() {
  avviate=$((avviate + 1))
  local diario="$cartella/socat.$avviate.log"
  socat -d -d pty,raw,echo=0,link="$cartella/ttyS" pty,raw,echo=0,link="$cartella/ttyP" 2>"$diario" &
  coppia=$!
  for _ in $(seq 1 400); do
    grep -qF "starting data transfer loop" "$diario" 2>/dev/null && return 0
    sleep 0.05
  done
  fallito "socat made no pty pair"
}
# socat ended takes its links away with the ptys, as an unplugged scanner
# takes its device.
ferma_coppia() {
  kill "$coppia"
  wait "$coppia" 2>/dev/null || true
  coppia=""
}
# The scanner's end is held open by a child (never this shell, which must
# not make the pty its terminal); what goes into fd 4 reaches the pty as it
# is written, one write at a time.
apri_lato() {
  rm -f "$cartella/codici"
  mkfifo "$cartella/codici"
  (exec cat <"$cartella/codici" 1<>"$cartella/ttyP") &
  lato=$!
  exec 4>"$cartella/codici"
}
chiudi_lato() {
  exec 4>&-
  wait "$lato" 2>/dev/null || true
  lato=""
}

avvia_coppia
tm new-session -d -s m90 -x 100 -y 40 \
  "cd '$cartella' && LANG=C.UTF-8 M90_SCANNER='$cartella/ttyS' $(programma MORVIKB); echo \$? > '$cartella/uscita'; sleep 60"
aspetta "F1 - Acquisizione"
# A key that is already waiting when the menu comes up is dropped.
addormentato
tasti F1
aspetta "Inserimento DATI"
aspetta "[0000]"

apri_lato
# Each code after the line has had nothing to read for a while.
printf 'A111\n' >&4
aspetta "[0001]"
printf 'B222\r' >&4
aspetta "[0002]"
printf 'C3' >&4
sleep 0.5
printf '33\r\n' >&4
aspetta "[0003]"
aspetta "C333"
printf 'E555\n' >&4
aspetta "[0004]"
chiudi_lato

ferma_coppia
aspetta "scanner line gone"
# A condition, not an event: keys taken meanwhile (a code typed and
# recorded) leave it on the status line.
tasti -l "T66"
tasti Enter
aspetta "[0005]"
schermo | grep -qF "scanner line gone" || fallito "a key cleared the notice of the gone line"

avvia_coppia
aspetta "scanner line back"
if schermo | grep -qF "scanner line gone"; then fallito "the line is back but still said gone"; fi
apri_lato
printf 'D444\n' >&4
aspetta "[0006]"
aspetta "D444"
chiudi_lato

# Gone again, and its name then made a link to the program's own terminal:
# that is the keypad, never taken as the line. A typed code first, so that
# the notice of the line's last return has gone.
ferma_coppia
aspetta "scanner line gone"
tasti -l "T77"
tasti Enter
aspetta "[0007]"
aspetta_via "scanner line back"
ln -s "$(tm display-message -p -t m90 '#{pane_tty}')" "$cartella/ttyS"
sleep 3  # longer than a terminal device that comes back waits to be taken
if schermo | grep -qF "scanner line back"; then fallito "the program took its own terminal as its scanner line"; fi
schermo | grep -qF "scanner line gone" || fallito "the line is no longer said gone"
tasti -l "T88"
tasti Enter
aspetta "[0008]"

atteso=$(printf '%-14s\r\n' A111 B222 C333 E555 T66 D444 T77 T88 | od -c)
scritto=$(od -c <"$cartella/LETTURE.TXT")
if [ "$atteso" != "$scritto" ]; then
  fallito "LETTURE.TXT differs:
$(diff <(echo "$atteso") <(echo "$scritto") || true)"
fi

# ESC leaves acquisition, ESC at the menu ends the program.
tasti Escape
aspetta "F1 - Acquisizione"
tasti Escape
stato=$(uscita "$cartella/uscita" 20) || exit 1
[ "$stato" = 0 ] || fallito "exit status $stato"
riuscito
