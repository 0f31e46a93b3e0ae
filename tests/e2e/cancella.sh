#!/usr/bin/env bash
# F2 at the menu of the real program in a real terminal: the prompt, '1', the
# confirmation, one key, and then the generations on disk.
# Usage: cancella.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB

base=$(mktemp -d /tmp/m90-e2e-cancella-XXXXXX)
disco=$base/disk
mkdir "$disco"
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$base"; }
tmux_inizio cancella pulisci

printf 'R1            \r\nR2            \r\n' >"$disco/LETTURE.TXT"
for g in 0 1 2 3; do printf 'G%s\r\n' "$g" >"$disco/LETTURE.00$g"; done
printf 'OK\r\n' >"$disco/LETTURE.OK"
if [ -f "$build/LOGO2.MAT" ]; then cp "$build/LOGO2.MAT" "$disco/"; fi

tm new-session -d -s m90 -x 80 -y 30 -c "$disco" \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 $(programma MORVIKB); echo \$? >'$base/stato'"

contenuto() { [ -e "$disco/$1" ] && cat "$disco/$1" || echo "<assente>"; }
atteso() {
  local nome=$1 dati=$2
  if [ "$(contenuto "$nome")" != "$(printf "$dati")" ]; then
    fallito "$nome holds \"$(contenuto "$nome")\", expected \"$(printf "$dati")\""
  fi
}

aspetta "F2 - Cancellazione" 20
addormentato 20  # past the start-up's look, which drops a waiting key
tasti F2
aspetta "ELIMINAZIONE" 20
aspetta "1 = Sì" 20
atteso LETTURE.TXT 'R1            \r\nR2            \r\n'

tasti 1
aspetta "Cancellati" 20
tasti Escape   # taken by the confirmation, not by the menu
aspetta "F2 - Cancellazione" 20
# Asleep with the menu still up: waiting for a key, not ending (the end
# draws the logo before its melody sleeps).
addormentato 20
schermo | grep -qF "F2 - Cancellazione" || fallito "the key after the confirmation ended the program"
[ -e "$base/stato" ] && fallito "the key after the confirmation ended the program"

atteso LETTURE.TXT '<assente>'
atteso LETTURE.000 'R1            \r\nR2            \r\n'
atteso LETTURE.001 'G0\r\n'
atteso LETTURE.002 'G1\r\n'
atteso LETTURE.003 'G2\r\n'
atteso LETTURE.OK 'OK\r\n'

tasti Escape
aspetta_uscita "$base/stato" 20 >/dev/null || fallito "the program did not end on ESC"
riuscito
