#!/usr/bin/env bash
# A record is one write, however long its code: the real MORVIK and MORVIKB
# in a real terminal under strace, two codes of 129 characters (the longest
# the scanner's buffer holds) through the scanner FIFO, each acknowledged
# before the next. Each record reaches LETTURE.TXT by one write (seen with
# strace -y); in the emulated form a SIGKILL at the emulated terminal's
# second write of a file (strace's inject: the second record's) leaves the
# first record whole and nothing of the second, where two writes of a
# record left 128 bytes of the first and glued the next code to them.
# Usage: record_intero.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIK MORVIKB
for t in tmux strace; do
  command -v "$t" >/dev/null || { echo "SKIP: $t missing"; exit 77; }
done
. "$(dirname "$0")/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-record-intero-XXXXXX)
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio record_intero pulisci

da_mostrare() {
  echo "-- LETTURE.TXT:"; od -c "$cartella/disk/LETTURE.TXT" 2>/dev/null | tail -12
  echo "-- trace:"; grep -v "write(1," "$cartella/traccia" 2>/dev/null | tail -10; cat "$cartella/err" 2>/dev/null
}

# The system call of the programs' file writes: the PC's stdio writes at
# the end, the emulated terminal writes at the guest's handle's position.
scrittura=write
[ "$M90_FORMA" = dos ] && scrittura=pwrite64

# The program $1 in a fresh disk folder under strace with the words $2...,
# on the acquisition page.
avvia() {
  local programma=$1
  shift
  tmux_nuova
  rm -rf "$cartella/disk" "$cartella/SCANNER" "$cartella/traccia" "$cartella/rc"
  mkdir "$cartella/disk"
  mkfifo "$cartella/SCANNER"
  tm new-session -d -s m90 -x 100 -y 30 \
    "cd '$cartella/disk' && env LANG=C.UTF-8 M90_AUDIO=none M90_SCANNER='$cartella/SCANNER' strace -f -o ../traccia $* $(programma "$programma") 2>../err; echo \$? >../rc; sleep 60"
  aspetta "F1 - Acquisizione"
  addormentato
  tasti F1
  aspetta "[0000]"
  addormentato
  exec 3>"$cartella/SCANNER"
}

a=$(printf 'A%.0s' $(seq 129))
b=$(printf 'B%.0s' $(seq 129))
for programma in MORVIK MORVIKB; do
  if [ $programma = MORVIK ]; then ra="$a" rb="$b"; else ra=${a:0:14} rb=${b:0:14}; fi
  lunghezza=$((${#ra} + 2))

  avvia $programma --seccomp-bpf -y -e trace=$scrittura
  printf '%s\n' "$a" >&3
  aspetta "[0001]"
  addormentato
  printf '%s\n' "$b" >&3
  aspetta "[0002]"
  addormentato
  exec 3>&-
  tasti F4
  aspetta "F1 - Acquisizione"
  addormentato
  tasti Escape
  [ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "$programma: the program did not end with 0"
  [ "$(cat "$cartella/disk/LETTURE.TXT")" = "$(printf '%s\r\n%s\r' "$ra" "$rb")" ] || fallito "$programma: LETTURE.TXT is not the two records"
  scritture=$(grep -E "^[0-9]+ +$scrittura\([0-9]+<[^>]*/LETTURE\.TXT>" "$cartella/traccia")
  [ "$(grep -c . <<<"$scritture")" = 2 ] || fallito "$programma: not one write per record: $scritture"
  grep -qvE "= $lunghezza\$" <<<"$scritture" && fallito "$programma: a write of other than $lunghezza bytes: $scritture"

  if [ "$M90_FORMA" = dos ]; then
    # M90's first write of a file is the first record's: killed at the
    # second, the second record's (strace 6.1 injects nothing with
    # --seccomp-bpf).
    avvia $programma -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=2
    printf '%s\n' "$a" >&3
    aspetta "[0001]"
    addormentato
    printf '%s\n' "$b" >&3
    [ "$(uscita "$cartella/rc" 20)" = 137 ] || fallito "$programma: not killed at the second record's write (status $(cat "$cartella/rc"))"
    exec 3>&-
    dopo=$(od -An -c "$cartella/disk/LETTURE.TXT" | tr -s ' \n' ' ')
    uno=$(printf '%s\r\n' "$ra" | od -An -c | tr -s ' \n' ' ')
    due=$(printf '%s\r\n%s\r\n' "$ra" "$rb" | od -An -c | tr -s ' \n' ' ')
    [ "$dopo" = "$uno" ] || [ "$dopo" = "$due" ] || fallito "$programma: killed between two records, LETTURE.TXT holds a cut one"
  fi
done
riuscito
