#!/usr/bin/env bash
# The fatal file error of the real MORVIKB and MORVIK in a real terminal: a
# LETTURE.TXT that is a folder, a code typed at the scan prompt. The fatal
# page stays on the terminal, the exit status is 0, and standard error holds
# one line: the cause.
# Usage: stato_errore_fatale.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
cartella=$(mktemp -d /tmp/m90-e2e-fatale-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio stato-fatale pulisci
M90_ATTESA=20
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK

# The PC's program appends through a stream; the terminal's opens a DOS
# handle to write, and appends at its end itself.
modo=appending
[ "$M90_FORMA" = dos ] && modo=writing
for programma in MORVIKB MORVIK; do
  disco=$cartella/$programma
  mkdir -p "$disco/LETTURE.TXT"
  cp "$build/LOGO2.MAT" "$disco/"
  # Each program on a server of its own.
  tmux_nuova
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none $(programma $programma) 2>$cartella/err; echo \$? >$cartella/rc; sleep 60"
  aspetta "F1 - Acquisizione"
  addormentato
  tasti F1
  aspetta "[0000]"
  tasti Tab
  aspetta "Scan ("
  tasti -l "CODE1"
  tasti Enter
  [ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "$programma: exit status $(cat "$cartella/rc")"
  aspetta "*** ATTENZIONE ***"
  [ "$(cat "$cartella/err")" = "LETTURE.TXT: cannot open for $modo: Is a directory" ] ||
    fallito "$programma: standard error: '$(cat "$cartella/err")'"
  echo "$programma: $(cat "$cartella/err")"
  rm -f "$cartella/rc" "$cartella/err"
done
riuscito
