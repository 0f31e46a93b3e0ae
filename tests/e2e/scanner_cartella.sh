#!/usr/bin/env bash
# The real MORVIKB in a real terminal (tmux), idle on the data-entry page
# with its scanner line on a FIFO in a busy folder, as the README's own
# example has it in /tmp: another program makes 10,000 files beside the
# FIFO, and the program sleeps through it. Its wakeups are counted (its
# voluntary context switches, from /proc), not timed. The line still works
# afterwards: a code arrives, the FIFO removed is said gone and made again
# is taken up.
# Usage: scanner_cartella.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
. "$sorgenti/tests/e2e/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 77; }
. "$sorgenti/tests/e2e/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-scartella-XXXXXX)
pulisci() { exec 4>&- 2>/dev/null || true; rm -rf "$cartella"; }
tmux_inizio scanner_cartella pulisci
M90_ATTESA=20
mkfifo "$cartella/scanner"
mkdir "$cartella/disco"

tm new-session -d -s m90 -x 100 -y 40 \
  "cd '$cartella/disco' && echo \$\$ >'$cartella/pid' && LANG=C.UTF-8 M90_SCANNER='$cartella/scanner' exec $(programma MORVIKB)"
aspetta "F1 - Acquisizione"
addormentato  # past the start-up's look, which drops a waiting key
tasti F1
aspetta "[0000]"
pid=$(cat "$cartella/pid")

# The program's voluntary context switches: one for each time it slept and
# was woken. Those of every thread of the process, which in the emulated
# form is the emulated terminal's: its program sleeps in whichever waits.
risvegli() { awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n }' /proc/"$pid"/task/*/status; }

addormentato  # the page drawn, the program asleep
prima=$(risvegli)
for k in $(seq 1 10000); do : >"$cartella/file$k"; done
# A change that wakes the program makes it runnable as it is made: asleep
# in its wait again, it has been through every wake they bring.
addormentato
dopo=$(risvegli)
echo "10000 files made beside the FIFO: $((dopo - prima)) wakeups"
[ $((dopo - prima)) -lt 50 ] || fallito "the program woke $((dopo - prima)) times for the files made beside its FIFO"

exec 4<>"$cartella/scanner"
printf 'A111\n' >&4
aspetta "[0001]"
exec 4>&-
rm "$cartella/scanner"
aspetta "scanner line gone"
mkfifo "$cartella/scanner"
aspetta "scanner line back"
exec 4<>"$cartella/scanner"
printf 'B222\n' >&4
aspetta "[0002]"
exec 4>&-

tasti Escape
aspetta "F1 - Acquisizione"
tasti Escape
aspetta_chiusa 20 || fallito "the program did not end"
atteso=$(printf '%-14s\r\n' A111 B222 | od -c)
scritto=$(od -c <"$cartella/disco/LETTURE.TXT")
[ "$atteso" = "$scritto" ] || fallito "LETTURE.TXT differs: $scritto"
riuscito
