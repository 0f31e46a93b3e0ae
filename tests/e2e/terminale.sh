#!/usr/bin/env bash
# The PC's terminal in a real terminal (tmux): Ctrl-\ and SIGQUIT switch the
# program off as the other signals do (status 131, the terminal cooked again,
# the last picture left on it); Ctrl-S stops neither the picture nor the
# end; a resize while the opening melody plays draws the whole picture again
# for the new size.
# Usage: terminale.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
# libfaketime straight, not through faketime, which would stand between the
# program and the signals sent to it.
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
[ -n "$libfaketime" ] || { echo "SKIP: libfaketime missing"; exit 77; }
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
mapfile -t comando < <(programma_parole MORVIKB)
cartella=$(mktemp -d /tmp/m90-e2e-terminale-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio terminale pulisci

da_mostrare() { mostra_file "$cartella/err"; }
# Starts MORVIKB in a fresh 80 x 24 terminal, in $cartella, with the settings
# given; the terminal's settings are kept before and after, `stty -a` too.
avvia() {
  tmux_nuova
  rm -f "$cartella/rc" "$cartella/err" "$cartella/pid" "$cartella/stty0" "$cartella/stty1" "$cartella/stty-a"
  { echo 'echo $$ >pid'; printf 'exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none'; printf ' %q' "$@" "${comando[@]}"; echo; } >"$cartella/caso.sh"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd '$cartella' && stty -g >stty0; sh caso.sh 2>err; echo \$? >rc.new; stty -g >stty1; stty -a >stty-a; mv rc.new rc; sleep 60"
}
# The program ended by signal $2 as switching the terminal off: 128 + the
# signal, the terminal's settings as before, line editing and echo back.
spento() {
  local come=$1 stato=$2
  [ "$(uscita "$cartella/rc")" = "$stato" ] || fallito "$come: exit status $(cat "$cartella/rc"), not $stato"
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$come: terminal settings not restored"
  grep -qw -- "icanon" "$cartella/stty-a" && grep -qw -- "echo" "$cartella/stty-a" || fallito "$come: the terminal is left raw: $(cat "$cartella/stty-a")"
  [ ! -s "$cartella/err" ] || fallito "$come: something on standard error"
}

cp "$build/LOGO2.MAT" "$cartella/LOGO2.MAT"

# Ctrl-\ at the menu: the terminal's quit character, SIGQUIT.
avvia
aspetta "  Morvi (B) v.1.3"
tasti 'C-\'
spento "Ctrl-\\" 131
schermo | grep -qx " F1 - Acquisizione" || fallito "Ctrl-\\: the last picture is not on the terminal"
schermo | grep -qx "  Morvi (B) v.1.3" || fallito "Ctrl-\\: the last picture is not on the terminal"

# Ctrl-S is a key like any other, not the terminal's stop: the picture goes
# on, and a signal ends the program at once, with no Ctrl-Q.
avvia
aspetta "  Morvi (B) v.1.3"
tasti C-s
tasti F1
aspetta "Inserimento DATI"
tasti C-s
kill -TERM "$(cat "$cartella/pid")"
spento "SIGTERM after Ctrl-S" 143

# The melodies sleep through their tones. Under faketime each tone lasts 50
# times as long, so that the logo stays while the test looks at it.
lento=(LD_PRELOAD="$libfaketime" FAKETIME="+0 x0.02")

# SIGQUIT while a tone of the opening melody sleeps: at once.
avvia "${lento[@]}"
aspetta "█"
kill -QUIT "$(cat "$cartella/pid")"
spento "SIGQUIT during the logo" 131

# A resize during the logo: smaller than its frame, a request to enlarge the
# terminal; large again, the whole logo and its frame as before.
avvia "${lento[@]}"
aspetta "▀▀▀▀▀  │"  # the bottom row of the picture: all of it is drawn
prima=$(schermo)
echo "$prima" | grep -qF "Scanner off  Beep on  Volume 2" || fallito "no status line under the logo"
tm resize-window -t m90 -x 40 -y 14
aspetta "Too small, need 66x16"
schermo | grep -qF "█" && fallito "the logo is drawn in too small a terminal"
tm resize-window -t m90 -x 80 -y 24
aspetta "┌────────────────────────────────────────────────────────────────┐"
aspetta "▀▀▀▀▀  │"
[ "$(schermo)" = "$prima" ] || { echo "-- before the resize:"; echo "$prima"; fallito "the logo did not come back whole"; }
[ ! -s "$cartella/rc" ] || fallito "the program ended during the logo"
kill -TERM "$(cat "$cartella/pid")"
spento "SIGTERM during the logo" 143

riuscito
