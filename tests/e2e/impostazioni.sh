#!/usr/bin/env bash
# Settings and terminals the program cannot use, in a real terminal (tmux):
# each stops the program at start with exit status 2 and one line on
# standard error that names the variable, and leaves the terminal's settings
# as they were. A few usable ones next to them start the program as usual.
# Usage: impostazioni.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux; do
  command -v $comando >/dev/null || { echo "SKIP: $comando missing"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
cartella=$(mktemp -d /tmp/m90-e2e-impostazioni-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio impostazioni pulisci

# A failure is counted, and the next case goes on.
errori=0
fallito() {
  echo "FAIL: $*"
  schermo | sed '/^$/d'
  echo "-- stderr:"; cat "$cartella/err" 2>/dev/null || true
  errori=$((errori + 1))
}

# Runs `env ASSIGNMENTS... MORVIKB` in a fresh 80 x 24 terminal, in $cartella. The
# assignments are shell words of the terminal's own shell: "$(tty)" there is
# the terminal the program runs in.
avvia() {
  tmux_nuova
  rm -f "$cartella/rc" "$cartella/err" "$cartella/pid" "$cartella/stty0" "$cartella/stty1"
  printf 'echo $$ >pid\nexec env %s %s\n' "$1" "$(programma MORVIKB)" >"$cartella/caso.sh"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd '$cartella' && stty -g >stty0; sh caso.sh 2>err; echo \$? >rc.new; stty -g >stty1; mv rc.new rc; sleep 60"
}
# Ends a program that did not stop by itself.
ferma() {
  [ -s "$cartella/pid" ] && kill -KILL "$(cat "$cartella/pid")" 2>/dev/null || true
  aspetta_uscita "$cartella/rc" >/dev/null || true
}

mkfifo "$cartella/fifo"
# Terminal devices under names the Kermit server's commands cannot carry.
ln -s /dev/ptmx "$cartella/linea, 1"
lungo=$cartella/$(printf 'l%.0s' $(seq 1 200))
ln -s /dev/ptmx "$lungo"
ln -s /dev/ptmx "$cartella/linea-1.tty"

# Another session's terminal: a window of a tmux server of its own, whose
# shell holds its pty as its controlling terminal.
tm_altro() { tmux -L "$M90_PRESA_BASE-altro" -f /dev/null "$@"; }
tm_altro new-session -d -s altro -x 80 -y 24 "sleep 300"
altrui=$(tm_altro display-message -p -t altro '#{pane_tty}')
[ -c "$altrui" ] || fallito "no pty for another session ($altrui)"

# description | variable named | assignments
casi=(
  "the Kermit line is the program's own terminal|M90_KERMIT_LINE|M90_KERMIT_LINE=\"\$(tty)\""
  "the Kermit line is another session's terminal|M90_KERMIT_LINE|M90_KERMIT_LINE='$altrui'"
  "the scanner line is another session's terminal|M90_SCANNER|M90_SCANNER='$altrui'"
  "the scanner line is /dev/tty|M90_SCANNER|M90_SCANNER=/dev/tty"
  "the scanner line is the program's own terminal by its name|M90_SCANNER|M90_SCANNER=\"\$(tty)\""
  "a scanner line that opens but is no serial line|M90_SCANNER|M90_SCANNER=/dev/null"
  "a FIFO as Kermit line|M90_KERMIT_LINE|M90_KERMIT_LINE='$cartella/fifo'"
  "/dev/null as Kermit line|M90_KERMIT_LINE|M90_KERMIT_LINE=/dev/null"
  "a Kermit line whose name holds a comma and a space|M90_KERMIT_LINE|M90_KERMIT_LINE='$cartella/linea, 1'"
  "a Kermit line whose name is longer than 200 bytes|M90_KERMIT_LINE|M90_KERMIT_LINE='$lungo'"
  "a dumb terminal|TERM|TERM=dumb"
  "a terminal of an unknown type|TERM|TERM=no-such-terminal-type"
  "no terminal type|TERM|-u TERM"
  "a scanner line whose name holds a line end and an escape sequence|M90_SCANNER|M90_SCANNER=\"\$(printf '/nowhere\\n\\033[2J\\033]0;x\\007')\""
  "a terminal type made of escape sequences|TERM|TERM=\"\$(printf '\\033[31m\\033]0;x\\007')\""
)
for caso in "${casi[@]}"; do
  IFS='|' read -r descrizione variabile assegnazioni <<<"$caso"
  avvia "$assegnazioni LANG=C.UTF-8"
  if ! stato=$(aspetta_uscita "$cartella/rc" 10); then
    fallito "$descrizione: the program started"
    ferma
    continue
  fi
  [ "$stato" = 2 ] || { fallito "$descrizione: exit status $stato, not 2"; continue; }
  [ "$(wc -l <"$cartella/err")" -eq 1 ] || { fallito "$descrizione: not one line on standard error"; continue; }
  grep -qE "^$variabile[=: ]" "$cartella/err" || { fallito "$descrizione: the line does not name $variabile"; continue; }
  # A value is shown with its control bytes escaped: none reaches the terminal.
  if LC_ALL=C grep -q '[^ -~]' "$cartella/err"; then fallito "$descrizione: a control byte on standard error"; continue; fi
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$descrizione: terminal settings not restored"
done

# Usable settings next to them: a Kermit line with a plain name that is a
# terminal, a known terminal type.
for assegnazioni in "M90_KERMIT_LINE='$cartella/linea-1.tty'" "TERM=xterm-256color" "TERM=screen"; do
  avvia "LANG=C.UTF-8 LC_ALL=C.UTF-8 $assegnazioni"
  if ! sullo_schermo "  Morvi (B) v.1.3" 10; then
    fallito "$assegnazioni: the menu never came"
    ferma
    continue
  fi
  # (a key so soon could still be taken as one pressed during the logo)
  kill -TERM "$(cat "$cartella/pid")"
  stato=$(aspetta_uscita "$cartella/rc" 10) || { fallito "$assegnazioni: the program did not end"; ferma; continue; }
  [ "$stato" = 143 ] || fallito "$assegnazioni: exit status $stato"
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$assegnazioni: terminal settings not restored"
done

[ $errori -eq 0 ] || exit 1
riuscito "${#casi[@]} refused, 3 accepted"
