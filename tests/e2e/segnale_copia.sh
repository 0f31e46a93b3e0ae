#!/usr/bin/env bash
# A signal while F3 writes its copy of a large readings file: the real
# MORVIKB in tmux, F3, and SIGTERM as soon as TMP.000 has appeared, while it
# is still far from whole. The copy goes and the program ends at once, not
# once the whole copy is on the disk: exit status 143, no TMP.000, no
# LETTURE.OK, LETTURE.TXT byte for byte as it was, the end within a few
# seconds of the signal (the copy alone takes longer in the emulated form).
# Usage: segnale_copia.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
. "$(dirname "$0")/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-segnale-copia-XXXXXX)
disco=$cartella/disk
mkdir -p "$disco"
pulisci() { rm -rf "$cartella"; }
tmux_inizio segnale_copia pulisci

da_mostrare() {
  echo "-- files on the terminal:"; ls -la "$disco"
  mostra_file "$cartella/err"
}

# Enough readings that the copy lasts well beyond the moment the script
# needs to see it begin: about 0.3 s natively for 1,000,000 of them, the
# emulated terminal about 30 times slower.
if [ "$M90_FORMA" = dos ]; then letture=500000; else letture=1000000; fi
yes $'[0001]8001234\r' | head -n "$letture" >"$disco/LETTURE.TXT"
cp "$disco/LETTURE.TXT" "$cartella/prima"
intera=$(stat -c %s "$cartella/prima")
copia=$((intera - 2 * letture))  # the copy has no brackets

# The end's moment is taken by the shell that ran the program, right after it.
tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$disco' && sh -c 'echo \$\$ >../pid; exec env LANG=C.UTF-8 M90_AUDIO=none M90_KERMIT_PORT=1 $(programma MORVIKB)' 2>../err; echo \$? >../rc.new; date +%s.%N >../fine; mv ../rc.new ../rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
pid=$(cat "$cartella/pid")

tasti F3
for _ in $(seq 1 4000); do
  [ -e "$disco/TMP.000" ] && break
  sleep 0.002
done
[ -e "$disco/TMP.000" ] || fallito "F3 never began its copy"
# How far the copy has come as the signal goes: far from whole, so that the
# signal comes during the copy and not after it.
fatti=$(stat -c %s "$disco/TMP.000" 2>/dev/null || echo 0)
segnale=$(date +%s.%N)
kill -TERM "$pid"
[ "$fatti" -lt $((copia / 2)) ] || fallito "the copy was already $fatti of $copia bytes when the signal went: too late to tell"

rc=$(aspetta_uscita "$cartella/rc" 60) || fallito "the program did not end"
fine=$(cat "$cartella/fine")
durata=$(awk -v a="$segnale" -v b="$fine" 'BEGIN { printf "%.2f", b - a }')
echo "ended $durata s after the signal, the copy at $fatti of $copia bytes then"
[ "$rc" = 143 ] || fallito "exit status $rc, not 143"
[ ! -e "$disco/TMP.000" ] || fallito "TMP.000 is left ($(stat -c %s "$disco/TMP.000") bytes)"
[ ! -e "$disco/LETTURE.OK" ] || fallito "LETTURE.OK is left"
cmp -s "$disco/LETTURE.TXT" "$cartella/prima" || fallito "LETTURE.TXT is not as it was"
awk -v d="$durata" 'BEGIN { exit !(d < 3) }' || fallito "the program ended $durata s after the signal"
riuscito
