#!/usr/bin/env bash
# F3 on a full disk (a 64 KiB tmpfs, root only): the copy for the PC cannot
# be written whole, nothing is offered, and the status line says why at the
# deletion prompt; the readings stay as they were and TMP.000 is gone.
# Usage: stato_disco_pieno.sh BUILD_DIR SOURCE_DIR
# needs root: mounts a small tmpfs of its own
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
base=$(mktemp -d /tmp/m90-e2e-stato-pieno-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
pulisci() {
  mountpoint -q "$base/disk" && umount -l "$base/disk"
  rm -rf "$base"
}
tmux_inizio stato-pieno pulisci
M90_ATTESA=30
mkdir "$base/disk"
if ! mount -t tmpfs -o size=64k,mode=0755 m90-stato-pieno "$base/disk" 2>"$base/mount.err"; then
  echo "SKIP: cannot mount a small tmpfs: $(cat "$base/mount.err")" >&2
  exit 77
fi
disco=$base/disk
cp "$build/LOGO2.MAT" "$disco/"
awk 'BEGIN { for (k = 1; k <= 1200; ++k) printf "[%012d]\r\n", k }' >"$disco/LETTURE.TXT"
cp "$disco/LETTURE.TXT" "$base/R"
# Everything else taken but one page: the copy needs four times as much.
dd if=/dev/zero of="$disco/PIENO" bs=4096 2>/dev/null
truncate -s -4096 "$disco/PIENO"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_AUDIO=none $(programma MORVIKB); echo \$? >$base/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
tasti F3
aspetta "cancellare"
aspetta "Kermit: nothing offered, TMP.000: No space left on device"
schermo | grep -q "waiting on" && fallito "a transfer was started"
cmp -s "$disco/LETTURE.TXT" "$base/R" || fallito "the readings changed"
[ ! -e "$disco/TMP.000" ] || fallito "TMP.000 was left"
[ ! -e "$disco/LETTURE.OK" ] || fallito "the readings were put aside"
tasti 0
aspetta "F3 - Trasmissione"
schermo | grep -q "nothing offered" && fallito "the notice stayed after the key"
addormentato
tasti Escape
[ "$(uscita "$base/rc" 20)" = 0 ] || fallito "exit status $(cat "$base/rc")"
riuscito
