#!/usr/bin/env bash
# The picture drawn piece by piece is the picture drawn whole. The real
# MORVIKB in tmux goes through changes that each redraw only a part of the
# screen (codes of different lengths on the LCD, a status line that grows
# and shrinks, the scan prompt opened, typed in, cut back and closed); after
# each, the terminal is made small and then given its size back, which makes
# the program draw everything again from its model, and the screen must come
# back exactly as it was.
# Usage: disegno.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
cartella=$(mktemp -d /tmp/m90-e2e-disegno-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio disegno pulisci

# The screen as drawn so far must be what a whole draw gives. At 30 x 20 the
# legend takes its narrowest form, which the full size never shows: seeing
# it, and then seeing it go, proves each of the two pictures was drawn.
uguale_a_intero() {
  local come=$1 prima dopo _
  prima=$(schermo)
  tm resize-window -t m90 -x 30 -y 20
  aspetta "F1-F4 Enter Bksp Esc"
  tm resize-window -t m90 -x 100 -y 40
  aspetta_via "F1-F4 Enter Bksp Esc"
  for _ in $(seq 1 100); do
    dopo=$(schermo)
    [ "$dopo" = "$prima" ] && return 0
    sleep 0.05
  done
  fallito "$come: drawn in parts, the screen was
$prima
-- drawn whole:
$dopo"
}

mkfifo "$cartella/SCANNER"
tm new-session -d -s m90 -x 100 -y 40 \
  "cd '$cartella' && LANG=C.UTF-8 M90_AUDIO=none M90_SCANNER='$cartella/SCANNER' exec $(programma MORVIKB)"
aspetta "F1 - Acquisizione"
addormentato  # a key that waits as the menu comes up is dropped

# A code decoded while the scanner is off: an event makes the status line
# longer; the next key takes it away again.
tasti Tab
tasti -l "dropped"
tasti Enter
aspetta "scanner off: code dropped"
uguale_a_intero "an event on the status line"
tasti F1
aspetta "[0000]"
aspetta_via "scanner off: code dropped"
uguale_a_intero "the event gone, the acquisition page"

# A long code, then a short one over it.
exec 3>"$cartella/SCANNER"
printf 'ABCDEFGHIJKLMNOPQRS\n' >&3
aspetta "[0001]"
uguale_a_intero "a long code"
printf 'X\n' >&3
aspetta "[0002]"
uguale_a_intero "a short code after a long one"

# The scan prompt: opened, a long code typed, cut back, closed.
tasti Tab
tasti -l "0123456789012345678901234567890123456789"
aspetta "0123456789012345678901234567890123456789"
uguale_a_intero "the scan prompt with a long code"
tasti BSpace BSpace BSpace
aspetta_via "0123456789012345678901234567890123456789"
uguale_a_intero "the scan prompt cut back"
tasti Escape
aspetta "Scanner on"
uguale_a_intero "the scan prompt closed"

tasti Escape
aspetta "F1 - Acquisizione"
uguale_a_intero "back at the menu"
riuscito
