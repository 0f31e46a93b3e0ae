#!/usr/bin/env bash
# The setup page in a real terminal: the real program under tmux, its clock
# set by faketime to a September date, so the year shows as two digits.
# Usage: setup.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux faketime; do
  command -v "$comando" >/dev/null || { echo "SKIP: $comando missing"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB

cartella=$(mktemp -d /tmp/m90-e2e-setup-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
fine() { rm -rf "$cartella"; }
tmux_inizio setup fine
[ -f "$build/LOGO2.MAT" ] && cp "$build/LOGO2.MAT" "$cartella/"

export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
tm -u new-session -d -s m90 -x 80 -y 30 \
  "cd '$cartella' && faketime '2008-09-03 14:05:09' $(programma MORVIKB); echo \$? > '$cartella/uscita'; sleep 60"

aspetta "MENU"
tasti 9
aspetta "Setup  M90"
aspetta_re "Ora: 14:0[5-6]:[0-9]{2}"
aspetta "Data: Mercoled"
aspetta_re "03 Settembre 08([^0-9]|$)"
primo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
sleep 1.5
secondo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
[ "$primo" != "$secondo" ] || { echo "FAIL: the clock stood still at $primo" >&2; exit 1; }
echo "clock: $primo then $secondo"

# ESC on the page goes back to the menu; the program goes on.
tasti Escape
aspetta "MENU"
aspetta_via "Setup  M90"
# Asleep with the menu still up: waiting for a key, not ending (the end
# draws the logo before its melody sleeps).
addormentato
schermo | grep -qF "MENU" || fallito "ESC on the setup page ended the program"
[ ! -e "$cartella/uscita" ] || { echo "FAIL: ESC on the setup page ended the program" >&2; exit 1; }

# ESC at the menu ends it.
tasti Escape
aspetta_uscita "$cartella/uscita" >/dev/null || fallito "the program did not end on ESC at the menu"
echo "PASS: setup page under faketime, exit status $(cat "$cartella/uscita")"
