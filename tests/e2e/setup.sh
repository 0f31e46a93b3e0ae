#!/usr/bin/env bash
# The setup page in a real terminal: the real program under tmux, its clock
# set by libfaketime to a September date, so the year shows as two digits.
# The library straight, not the faketime wrapper, which needs /dev/shm
# (sem_open) and fails where there is none.
# Usage: setup.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
[ -n "$libfaketime" ] || { echo "SKIP: libfaketime missing"; exit 77; }
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB

cartella=$(mktemp -d /tmp/m90-e2e-setup-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
fine() { rm -rf "$cartella"; }
tmux_inizio setup fine
[ -f "$build/LOGO2.MAT" ] && cp "$build/LOGO2.MAT" "$cartella/"

export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
tm -u new-session -d -s m90 -x 80 -y 30 \
  "cd '$cartella' && LD_PRELOAD='$libfaketime' FAKETIME='@2008-09-03 14:05:09' $(programma MORVIKB); echo \$? > '$cartella/uscita'; sleep 60"

aspetta "MENU"
tasti 9
aspetta "Setup  M90"
aspetta_re "Ora: 14:0[5-6]:[0-9]{2}"
aspetta "Data: Mercoled"
aspetta_re "03 Settembre 08([^0-9]|$)"
primo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
sleep 1.5
secondo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
[ "$primo" != "$secondo" ] || fallito "the clock stood still at $primo"
echo "clock: $primo then $secondo"

# ESC on the page goes back to the menu; the program goes on.
tasti Escape
aspetta "MENU"
aspetta_via "Setup  M90"
# Asleep with the menu still up: waiting for a key, not ending (the end
# draws the logo before its melody sleeps).
addormentato
schermo | grep -qF "MENU" || fallito "ESC on the setup page ended the program"
[ ! -e "$cartella/uscita" ] || fallito "ESC on the setup page ended the program"

# ESC at the menu ends it.
tasti Escape
aspetta_uscita "$cartella/uscita" >/dev/null || fallito "the program did not end on ESC at the menu"
riuscito "setup page under libfaketime, exit status $(cat "$cartella/uscita")"
