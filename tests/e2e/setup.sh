#!/usr/bin/env bash
# The setup page in a real terminal: the real program under tmux, its clock
# set by faketime to a September date, so the year shows as two digits.
# Usage: setup.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
programma=$build/MORVIKB
for comando in tmux faketime; do
  command -v "$comando" >/dev/null || { echo "SKIP: $comando missing"; exit 77; }
done
[ -x "$programma" ] || { echo "SKIP: $programma not built"; exit 77; }

socket=m90-setup-$$
cartella=$(mktemp -d /tmp/m90-e2e-setup-XXXXXX)
fine() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$cartella"
}
trap fine EXIT
[ -f "$build/LOGO2.MAT" ] && cp "$build/LOGO2.MAT" "$cartella/"

schermo() { tmux -L "$socket" capture-pane -p -t m90 2>/dev/null || true; }
# Waits up to 10 s for the screen to match (or, with !, to stop matching) a pattern.
attendi() {
  local segno=$1 modello=$2 k
  for k in $(seq 100); do
    if [ "$segno" = "=" ]; then schermo | grep -Eq -- "$modello" && return 0
    else schermo | grep -Eq -- "$modello" || return 0; fi
    sleep 0.1
  done
  echo "FAIL: waited for screen $segno /$modello/; screen:" >&2
  schermo >&2
  exit 1
}

export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux -L "$socket" -u new-session -d -s m90 -x 80 -y 30 \
  "cd '$cartella' && faketime '2008-09-03 14:05:09' '$programma'; echo \$? > '$cartella/uscita'; sleep 60"

attendi = "MENU"
tmux -L "$socket" send-keys -t m90 9
attendi = "Setup  M90"
attendi = "Ora: 14:0[5-6]:[0-9]{2}"
attendi = "Data: Mercoled"
attendi = "03 Settembre 08([^0-9]|$)"
primo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
sleep 1.5
secondo=$(schermo | grep -Eo "Ora: [0-9:]{8}")
[ "$primo" != "$secondo" ] || { echo "FAIL: the clock stood still at $primo" >&2; exit 1; }
echo "clock: $primo then $secondo"

# ESC on the page goes back to the menu; the program goes on.
tmux -L "$socket" send-keys -t m90 Escape
attendi = "MENU"
attendi ! "Setup  M90"
sleep 0.3
[ ! -e "$cartella/uscita" ] || { echo "FAIL: ESC on the setup page ended the program" >&2; exit 1; }

# ESC at the menu ends it.
tmux -L "$socket" send-keys -t m90 Escape
for k in $(seq 100); do [ -s "$cartella/uscita" ] && break; sleep 0.1; done
[ -s "$cartella/uscita" ] || { echo "FAIL: the program did not end on ESC at the menu" >&2; schermo >&2; exit 1; }
echo "PASS: setup page under faketime, exit status $(cat "$cartella/uscita")"
