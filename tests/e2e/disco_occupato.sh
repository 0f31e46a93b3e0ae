#!/usr/bin/env bash
# One program at a time in a disk folder, as two operators at one PC would
# meet it: while one program acquires, a second one started in its folder
# (each program of the form) refuses with one line naming the first one's
# PID and exit status 2, before it takes its terminal; the first goes on and
# every reading it takes is on the disk. Right after a kill -9 of the first,
# a start in the folder is not refused.
# Usage: disco_occupato.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
cartella=$(mktemp -d /tmp/m90-e2e-disco-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio disco_occupato pulisci
disco=$cartella/disco
mkdir "$disco"
cp "$build/LOGO2.MAT" "$disco/"
mkfifo "$cartella/scanner"

# The first program, acquiring, its codes from a scanner line.
tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$disco' && sh -c 'echo \$\$ >../pid; exec env LANG=C.UTF-8 M90_AUDIO=none M90_SCANNER=$cartella/scanner $(programma MORVIKB)'; echo \$? >../rc"
aspetta "F1 - Acquisizione"
addormentato
tasti F1
aspetta "[0000]"
primo=$(cat "$cartella/pid")
exec 3>"$cartella/scanner"
printf 'PRIMA1\n' >&3
aspetta "[0001]"

for prog in MORVIKB MORVIK; do
  rm -f "$cartella/err" "$cartella/rc2"
  tm new-session -d -s due -x 80 -y 24 \
    "cd '$disco' && stty -g >../stty0; env LANG=C.UTF-8 M90_AUDIO=none $(programma $prog) 2>../err; echo \$? >../rc2.new; stty -g >../stty1; mv ../rc2.new ../rc2; sleep 60"
  stato=$(uscita "$cartella/rc2")
  [ "$stato" = 2 ] || fallito "$prog in a taken folder: exit status $stato, $(cat "$cartella/err")"
  [ "$(cat "$cartella/err")" = "M90: this folder is the disk of another terminal program (PID $primo)" ] ||
    fallito "$prog in a taken folder said: $(cat "$cartella/err")"
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$prog in a taken folder changed its terminal's settings"
  ! M90_PANNELLO=due schermo | grep -q '[│|]' || fallito "$prog in a taken folder drew its screen: $(M90_PANNELLO=due schermo)"
  tm kill-session -t due
done

# The first one is unharmed: it goes on taking readings, all on the disk.
printf 'DOPO2\nDOPO3\n' >&3
aspetta "[0003]"
aspetta "DOPO3"
atteso=$(printf 'PRIMA1        \r\nDOPO2         \r\nDOPO3         \r\n' | od -c)
[ "$(od -c <"$disco/LETTURE.TXT")" = "$atteso" ] || fallito "LETTURE.TXT: $(od -c <"$disco/LETTURE.TXT")"

# SIGKILL: nothing of the program runs at its end, and the kernel frees the
# folder; a start right after it is not refused.
kill -KILL "$primo"
for _ in $(seq 200); do [ -e "/proc/$primo" ] || break; sleep 0.05; done
[ ! -e "/proc/$primo" ] || fallito "the first program outlived SIGKILL"
rm -f "$cartella/err" "$cartella/rc2"
tm new-session -d -s tre -x 80 -y 24 \
  "cd '$disco' && env LANG=C.UTF-8 M90_AUDIO=none $(programma MORVIK) 2>../err; echo \$? >../rc2; sleep 60"
M90_PANNELLO=tre aspetta "F1 - Acquisizione"
M90_PANNELLO=tre addormentato
M90_PANNELLO=tre tasti Escape
stato=$(uscita "$cartella/rc2")
[ "$stato" = 0 ] && [ ! -s "$cartella/err" ] || fallito "the start after kill -9: exit status $stato, $(cat "$cartella/err")"
riuscito
