#!/usr/bin/env bash
# The real programs in a real terminal (tmux): the logo, the menu page read
# off the screen, Esc, the last picture left on the terminal and the exit
# status; bad settings and no terminal; a terminal too small; a locale
# without UTF-8; SIGTERM.
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
cartella=$(mktemp -d /tmp/m90-e2e-menu-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio menu pulisci

banner=$(sed -n "s/^M90_BANNER:STRING=//p" "$build/CMakeCache.txt")
banner=${banner#\'}
banner=${banner%\'}
[ ${#banner} -eq 20 ] || { echo "no banner in $build/CMakeCache.txt"; exit 1; }

da_mostrare() { mostra_file "$cartella/err"; }
# Starts a program in a fresh 80 x 24 terminal (each start on a server of
# its own), in $cartella, with the settings given.
avvia() {
  tmux_nuova
  rm -f "$cartella/rc" "$cartella/err" "$cartella/pid"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $cartella && stty -g >stty0; sh -c 'echo \$\$ >pid; exec env $*' 2>err; echo \$? >rc.new; stty -g >stty1; mv rc.new rc; sleep 60"
}
pagina() {
  local titolo=$1 ascii=${2:-}
  if [ -n "$ascii" ]; then l='|'; else l='│'; fi
  printf '%s\n' "$l$banner$l" "$l--------------------$l" "$l$titolo$l" "$l--------------------$l" \
    "$l        MENU  '     $l" "$l F1 - Acquisizione  $l" "$l F2 - Cancellazione $l" "$l F3 - Trasmissione  $l"
}

cp "$build/LOGO2.MAT" "$cartella/LOGO2.MAT"

for caso in "MORVIKB|  Morvi (B) v.1.3   " "MORVIK|     Morvi v.1.2    "; do
  prog=${caso%%|*}
  titolo=${caso#*|}
  avvia LANG=C.UTF-8 LC_ALL=C.UTF-8 "$(programma "$prog")"
  aspetta "█"                 # the logo, in the large font
  aspetta "$titolo"
  [ "$(schermo | sed -n 2,9p)" = "$(pagina "$titolo")" ] || fallito "$prog: the menu page differs"
  schermo | grep -qF "Scanner off  Beep on  Volume 2" || fallito "$prog: no status line"
  tasti Escape
  [ "$(uscita "$cartella/rc")" = 0 ] || fallito "$prog: exit status $(cat "$cartella/rc")"
  # The terminal is given back and the last picture stays on it, unframed.
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$prog: terminal settings not restored"
  # (the terminal drops the spaces at the ends of its lines)
  schermo | grep -qx " F2 - Cancellazione" || fallito "$prog: the last picture is not on the terminal"
  schermo | grep -qx "${titolo%"${titolo##*[! ]}"}" || fallito "$prog: the last picture is not on the terminal"
done

# The scan prompt takes its keys for itself: Esc there closes it and does not
# reach the menu; Enter hands the code to the scanner, which is off here.
avvia LANG=C.UTF-8 LC_ALL=C.UTF-8 "$(programma MORVIKB)"
aspetta "  Morvi (B) v.1.3"
tasti Tab
aspetta "Scan (Enter: decode, Esc: close):"
tasti -l "12è"
aspetta "Scan (Enter: decode, Esc: close): 12è"
tasti Escape
aspetta "Scanner off  Beep on"
[ -s "$cartella/rc" ] && fallito "Esc in the scan prompt reached the program"
tasti Tab
aspetta "Scan (Enter"
tasti -l "34"
tasti Enter
aspetta "scanner off: code dropped"
[ -s "$cartella/rc" ] && fallito "Enter in the scan prompt reached the program"
tasti Escape
[ "$(uscita "$cartella/rc")" = 0 ] || fallito "scan prompt: exit status $(cat "$cartella/rc")"

# Settings that cannot be used: one line naming the variable, status 2.
for impostazione in M90_KERMIT_PORT=abc M90_SCANNER=/nonexistent M90_SCANNER_SPEED=1234; do
  avvia "$impostazione" "$(programma MORVIKB)"
  [ "$(uscita "$cartella/rc")" = 2 ] || fallito "$impostazione: exit status $(cat "$cartella/rc")"
  [ "$(wc -l <"$cartella/err")" -eq 1 ] && grep -q "^${impostazione%%=*}=" "$cartella/err" || fallito "$impostazione: $(cat "$cartella/err")"
done

# No terminal.
mapfile -t comando < <(programma_parole MORVIKB)
set +e
"${comando[@]}" </dev/null >"$cartella/out" 2>"$cartella/err"
stato=$?
set -e
[ $stato -eq 2 ] && [ "$(wc -l <"$cartella/err")" -eq 1 ] && [ ! -s "$cartella/out" ] || fallito "no terminal: status $stato, $(cat "$cartella/err")"

# Too small a terminal: a request to enlarge it, then the menu again.
avvia LANG=C.UTF-8 LC_ALL=C.UTF-8 "$(programma MORVIKB)"
aspetta "  Morvi (B) v.1.3"
tm resize-window -t m90 -x 20 -y 8
aspetta "Too small"
schermo | grep -qF "Morvi" && fallito "the page is drawn in too small a terminal"
tm resize-window -t m90 -x 80 -y 24
aspetta "  Morvi (B) v.1.3"
[ "$(schermo | sed -n 2,9p)" = "$(pagina "  Morvi (B) v.1.3   ")" ] || fallito "the menu page did not come back whole"
tasti Escape
[ "$(uscita "$cartella/rc")" = 0 ] || fallito "small terminal: exit status $(cat "$cartella/rc")"

# A locale without UTF-8: ASCII stand-ins, frame included.
avvia LANG=C LC_ALL=C "$(programma MORVIKB)"
aspetta "  Morvi (B) v.1.3"
[ "$(schermo | sed -n 2,9p)" = "$(pagina "  Morvi (B) v.1.3   " ascii)" ] || fallito "ASCII: the menu page differs"
schermo | grep -qF "no UTF-8 locale" || fallito "ASCII: no notice of the stand-ins"
tasti Escape
[ "$(uscita "$cartella/rc")" = 0 ] || fallito "ASCII: exit status $(cat "$cartella/rc")"

# SIGTERM at the menu: status 128 + 15, the terminal given back.
avvia LANG=C.UTF-8 LC_ALL=C.UTF-8 "$(programma MORVIKB)"
aspetta "  Morvi (B) v.1.3"
kill -TERM "$(cat "$cartella/pid")"
[ "$(uscita "$cartella/rc")" = 143 ] || fallito "SIGTERM: exit status $(cat "$cartella/rc")"
cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "SIGTERM: terminal settings not restored"
schermo | grep -qx " F1 - Acquisizione" || fallito "SIGTERM: the last picture is not on the terminal"

riuscito
