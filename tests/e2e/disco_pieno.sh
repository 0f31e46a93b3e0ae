#!/usr/bin/env bash
# A full disk: the real MORVIKB and MORVIK on a 64 KiB tmpfs with one page
# left free, codes scanned through a FIFO until one does not fit. The fatal
# page comes at that code, the exit status is 0, and LETTURE.TXT holds
# exactly the records the screen acknowledged, each whole.
# Usage: disco_pieno.sh BUILD_DIR SOURCE_DIR
# needs root: mounts a small tmpfs of its own
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
base=$(mktemp -d /tmp/m90-e2e-pieno-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
# After the program's server has gone (tmux_inizio), the disk it was on.
pulisci() {
  exec 3>&- 2>/dev/null
  mountpoint -q "$base/disk" && umount -l "$base/disk"
  rm -rf "$base"
}
tmux_inizio disco_pieno pulisci
mkdir "$base/disk"
if ! mount -t tmpfs -o size=64k,mode=0755 m90-pieno "$base/disk" 2>"$base/mount.err"; then
  echo "SKIP: cannot mount a small tmpfs: $(cat "$base/mount.err")" >&2
  exit 77
fi
umount "$base/disk"

for programma in MORVIKB MORVIK; do
  disco=$base/disk
  mount -t tmpfs -o size=64k,mode=0755 m90-pieno "$disco" || exit 1
  # Everything taken but one page.
  dd if=/dev/zero of="$disco/PIENO" bs=4096 2>/dev/null
  truncate -s -4096 "$disco/PIENO"
  rm -f "$base/SCANNER" "$base/stato"
  mkfifo "$base/SCANNER"
  tm new-session -d -s m90 -x 100 -y 40 \
    "cd '$disco' && LANG=C.UTF-8 M90_SCANNER='$base/SCANNER' $(programma "$programma"); echo \$? >'$base/stato'; sleep 60"
  aspetta "F1 - Acquisizione"
  addormentato
  tasti F1
  aspetta "[0000]"
  exec 3>"$base/SCANNER"
  codice() { printf 'PIENO-%06d' "$1"; }
  # The codes one by one, each waited for: the screen tells which were kept.
  confermati=0
  while :; do
    n=$((confermati + 1))
    codice $n >&3; echo >&3
    visto=$(aspetta_tra "[$(printf %04d $n)]" "*** ATTENZIONE ***") || exit 1
    [ "$visto" = "*** ATTENZIONE ***" ] && break
    confermati=$n
    [ $n -gt 5000 ] && fallito "$programma: the disk never filled"
  done
  exec 3>&-
  stato=$(aspetta_uscita "$base/stato" 5)
  [ "$stato" = 0 ] || fallito "$programma ended with status '$stato'"
  # The page stays on the terminal after the end, printed as text (the
  # terminal drops trailing spaces).
  pagina=$(printf '%s\n' " *** ATTENZIONE ***" "  Ora è necessario" "uscire dal programma" \
    "Per il riavvio succ." " scegliere  1.RUN e" " dare ENT SCAN dopo" "  aver selezionato" "il software coretto")
  if [ "$(schermo | sed '/^$/d' | head -8)" != "$pagina" ]; then
    fallito "$programma: the fatal page is not on the screen"
  fi
  atteso=$base/atteso
  : >"$atteso"
  for k in $(seq 1 $confermati); do
    if [ $programma = MORVIKB ]; then printf '%-14.14s\r\n' "$(codice $k)"; else printf '%s\r\n' "$(codice $k)"; fi >>"$atteso"
  done
  if ! cmp -s "$atteso" "$disco/LETTURE.TXT"; then
    fallito "$programma: LETTURE.TXT is not the $confermati acknowledged records:
$(cmp "$atteso" "$disco/LETTURE.TXT" 2>&1)
$(tail -c 100 "$disco/LETTURE.TXT" | od -c | tail -5)"
  fi
  # The refused code was the first that did not fit: the disk is still full for it.
  if printf '%-14.14s\r\n' "$(codice $((confermati + 1)))" 2>/dev/null >>"$disco/LETTURE.TXT"; then
    fallito "$programma: record $((confermati + 1)) would have fitted"
  fi
  echo "$programma: fatal page at record $((confermati + 1)), $confermati records kept whole ($(stat -c %s "$disco/LETTURE.TXT") bytes)"
  tmux_nuova
  umount -l "$disco"
done
riuscito
