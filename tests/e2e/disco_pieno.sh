#!/usr/bin/env bash
# A full disk: the real MORVIKB and MORVIK on a 64 KiB tmpfs with one page
# left free, codes scanned through a FIFO until one does not fit. The fatal
# page comes at that code, the exit status is 0, and LETTURE.TXT holds
# exactly the records the screen acknowledged, each whole.
# Usage: disco_pieno.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
for p in MORVIKB MORVIK; do
  [ -x "$build/$p" ] || { echo "SKIP: $build/$p not built" >&2; exit 77; }
done
base=$(mktemp -d /tmp/m90-e2e-pieno-XXXXXX)
presa="m90-pieno-$$"
. "$(dirname "$0")/aiuti/tmux.sh"
tm() { tmux -L "$presa" -f /dev/null "$@"; }
pulisci() {
  exec 3>&- 2>/dev/null
  tm kill-server 2>/dev/null
  mountpoint -q "$base/disk" && umount -l "$base/disk"
  rm -rf "$base"
}
trap pulisci EXIT
mkdir "$base/disk"
if ! mount -t tmpfs -o size=64k,mode=0755 m90-pieno "$base/disk" 2>"$base/mount.err"; then
  echo "SKIP: cannot mount a small tmpfs: $(cat "$base/mount.err")" >&2
  exit 77
fi
umount "$base/disk"

schermo() { tm capture-pane -p -t m 2>/dev/null; }
# Waits up to 10 s for one of the texts; prints the one seen.
aspetta() {
  local _ t
  for _ in $(seq 1 200); do
    local s
    s=$(schermo)
    for t in "$@"; do
      if grep -qF -- "$t" <<<"$s"; then echo "$t"; return 0; fi
    done
    sleep 0.05
  done
  echo "FAIL: none of $* appeared; the screen:" >&2
  schermo >&2
  return 1
}

for programma in MORVIKB MORVIK; do
  disco=$base/disk
  mount -t tmpfs -o size=64k,mode=0755 m90-pieno "$disco" || exit 1
  # Everything taken but one page.
  dd if=/dev/zero of="$disco/PIENO" bs=4096 2>/dev/null
  truncate -s -4096 "$disco/PIENO"
  rm -f "$base/SCANNER" "$base/stato"
  mkfifo "$base/SCANNER"
  tm new-session -d -s m -x 100 -y 40 \
    "cd '$disco' && LANG=C.UTF-8 M90_SCANNER='$base/SCANNER' '$build/$programma'; echo \$? >'$base/stato'; sleep 60"
  aspetta "F1 - Acquisizione" >/dev/null || exit 1
  sleep 0.3
  tm send-keys -t m F1
  aspetta "[0000]" >/dev/null || exit 1
  exec 3>"$base/SCANNER"
  codice() { printf 'PIENO-%06d' "$1"; }
  # The codes one by one, each waited for: the screen tells which were kept.
  confermati=0
  while :; do
    n=$((confermati + 1))
    codice $n >&3; echo >&3
    visto=$(aspetta "[$(printf %04d $n)]" "*** ATTENZIONE ***") || exit 1
    [ "$visto" = "*** ATTENZIONE ***" ] && break
    confermati=$n
    [ $n -gt 5000 ] && { echo "FAIL: $programma: the disk never filled" >&2; exit 1; }
  done
  exec 3>&-
  for _ in $(seq 1 100); do [ -s "$base/stato" ] && break; sleep 0.05; done
  stato=$(cat "$base/stato" 2>/dev/null)
  [ "$stato" = 0 ] || { echo "FAIL: $programma ended with status '$stato'" >&2; exit 1; }
  # The page stays on the terminal after the end, printed as text (the
  # terminal drops trailing spaces).
  pagina=$(printf '%s\n' " *** ATTENZIONE ***" "  Ora è necessario" "uscire dal programma" \
    "Per il riavvio succ." " scegliere  1.RUN e" " dare ENT SCAN dopo" "  aver selezionato" "il software coretto")
  if [ "$(schermo | sed '/^$/d' | head -8)" != "$pagina" ]; then
    echo "FAIL: $programma: the fatal page is not on the screen" >&2
    schermo >&2
    exit 1
  fi
  atteso=$base/atteso
  : >"$atteso"
  for k in $(seq 1 $confermati); do
    if [ $programma = MORVIKB ]; then printf '%-14.14s\r\n' "$(codice $k)"; else printf '%s\r\n' "$(codice $k)"; fi >>"$atteso"
  done
  if ! cmp -s "$atteso" "$disco/LETTURE.TXT"; then
    echo "FAIL: $programma: LETTURE.TXT is not the $confermati acknowledged records" >&2
    cmp "$atteso" "$disco/LETTURE.TXT" >&2
    tail -c 100 "$disco/LETTURE.TXT" | od -c | tail -5 >&2
    exit 1
  fi
  # The refused code was the first that did not fit: the disk is still full for it.
  if printf '%-14.14s\r\n' "$(codice $((confermati + 1)))" 2>/dev/null >>"$disco/LETTURE.TXT"; then
    echo "FAIL: $programma: record $((confermati + 1)) would have fitted" >&2
    exit 1
  fi
  echo "$programma: fatal page at record $((confermati + 1)), $confermati records kept whole ($(stat -c %s "$disco/LETTURE.TXT") bytes)"
  tmux_fine "$presa"
  umount -l "$disco"
done
echo "PASS"
