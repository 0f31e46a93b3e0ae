#!/usr/bin/env bash
# What the real MORVIKB shows at a few terminal sizes (tmux resize-window):
# the rules of every size are the picture model's (tests/test_vista.cpp);
# here a real terminal shows the frame at full size and at its smallest, the
# request to enlarge, and the one cell of a 1x1 terminal, which the terminal
# library never writes itself. Then, at 30 columns, the scan prompt that
# keeps the typed code in view and the transfer's activity in place of the
# settings. Prints what it saw as a table (width x height, then the rows
# shown below the frame or the request).
# Usage: stato_misure.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
cartella=$(mktemp -d /tmp/m90-e2e-misure-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
pulisci() { rm -rf "$cartella"; }
tmux_inizio stato-misure pulisci
M90_ATTESA=20
# The rows under the frame, or the whole screen when there is no frame.
sotto() { schermo | sed -e 's/ *$//' | awk '/^└/{f=1; next} f' | sed '/^$/d'; }
tutto() { schermo | sed -e 's/ *$//' | sed '/^$/d'; }

cp "$build/LOGO2.MAT" "$cartella/"
printf "%-14s\r\n" "[A1]" >"$cartella/LETTURE.TXT"
tm new-session -d -s m90 -x 80 -y 24 \
  "cd $cartella && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none M90_KERMIT_PORT=$porta $(programma MORVIKB); echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato

riga() {  # what was seen, as one cell of the table
  local s
  s=$(cat)
  printf '%s' "${s//$'\n'/ ⏎ }"
}
# WIDTH HEIGHT | EXPECTED: the rows under the frame ("frame: ...") or the whole screen.
casi=(
  "80 24|frame|Scanner off  Beep on  Volume 2
F1-F4  Enter  Backspace  Esc  digits  Tab: scan  Ctrl-C: switch off"
  "22 12|frame|Scanner off  Beep on
F1-F4 Enter Bksp Esc"
  "22 11|screen|Too small, need 22x12"
  "4 2|screen|↔↕"
  "1 1|screen|↔"
)
echo "| size | what shows |"
echo "|---|---|"
for caso in "${casi[@]}"; do
  misura=${caso%%|*}
  resto=${caso#*|}
  tipo=${resto%%|*}
  atteso=${resto#*|}
  tm resize-window -t m90 -x "${misura% *}" -y "${misura#* }"
  visto=
  for _ in $(seq 1 200); do
    if [ "$tipo" = frame ]; then visto=$(sotto); else visto=$(tutto); fi
    [ "$visto" = "$atteso" ] && break
    sleep 0.05
  done
  [ "$visto" = "$atteso" ] || fallito "${misura/ /x}: '$visto' instead of '$atteso'"
  if [ "$tipo" = frame ]; then
    echo "| ${misura/ /x} | the frame; below it: $(riga <<<"$visto") |"
  else
    echo "| ${misura/ /x} | \`$(riga <<<"$visto")\` |"
  fi
done

# 30 columns: the scan prompt is short, and the typed code stays in view.
tm resize-window -t m90 -x 30 -y 13
aspetta "Tab: scan Ctrl-C: off"
tasti Tab
aspetta "Scan:"
tasti -l "CODE-0123456789-XYZ"
aspetta "Scan: CODE-0123456789-XYZ"
tasti -l "ABCDEFGH"
schermo | grep -q "CODE-0123456789-XYZAB" && fallito "the start of a long code is shown, not its end"
# The end of a long code, with the cursor after it.
aspetta "Scan: -0123456789-XYZABCDEFGH"
tasti Escape
aspetta "Scanner off  Beep on  Volume 2"
addormentato  # an Esc and a function key close together read as one sequence

# 30 columns during a transfer: its activity in place of the settings, in
# its short form with the port whole, then its outcome at the deletion
# prompt.
tasti F3
aspetta "waiting on 127.0.0.1:$porta"
[ "$(sotto | head -1)" = "waiting on 127.0.0.1:$porta" ] || fallito "30 columns: the activity is not first and whole: $(sotto | head -1)"
tasti Escape
aspetta "cancellare"
aspetta "Kermit: stopped by Esc"
tasti 0
aspetta "F3 - Trasmissione"
addormentato
tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "exit status $(cat "$cartella/rc")"
riuscito
