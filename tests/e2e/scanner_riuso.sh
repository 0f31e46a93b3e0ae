#!/usr/bin/env bash
# The real MORVIKB in a real terminal (tmux) with its scanner line on a pty
# named by its number, as socat makes one; socat ended frees the number, and
# a new terminal window gets it: a pty that a shell's session holds as its
# controlling terminal. The program does not take it: the status line keeps
# saying the line is gone, what is typed in that window reaches the
# window's own program, line by line as a terminal that is not raw gives
# it, and becomes no reading.
# Numbers are those of a devpts instance of the script's own, in a mount and
# process namespace of its own: they start at 0, the lowest free one is
# given again, and no other process of the machine holds one of them.
# Everything but that setup runs as an ordinary user.
# Usage: scanner_riuso.sh BUILD_DIR SOURCE_DIR
# needs root: a devpts instance of its own, mounted in a mount namespace of its own
set -euo pipefail
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
. "$sorgenti/tests/e2e/aiuti/forma.sh"
forma_inizio "$build" MORVIKB

if [ "${3:-}" != --dentro ]; then
  for strumento in tmux socat unshare setpriv; do
    command -v "$strumento" >/dev/null || { echo "SKIP: $strumento not installed"; exit 77; }
  done
  [ "$(id -u)" = 0 ] || { echo "SKIP: only root can mount a devpts instance of its own"; exit 77; }
  # In a chroot / may be no mount point: unshare cannot make it private.
  findmnt -n --mountpoint / >/dev/null 2>&1 ||
    { echo "SKIP: / is not a mount point here (a chroot, say): a mount namespace cannot make its mounts private"; exit 77; }
  utente=${M90_UTENTE_PROVE:-65534}
  cartella=$(mktemp -d /tmp/m90-e2e-riuso-XXXXXX)
  mkdir "$cartella/casa"
  chown -R "$utente:$utente" "$cartella"
  stato=0
  unshare --mount --pid --fork --mount-proc bash -c '
    set -e
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts
    mount --bind /dev/pts/ptmx /dev/ptmx
    exec setpriv --reuid="$1" --regid="$1" --clear-groups \
      env HOME="$2/casa" SHELL=/bin/bash USER=m90-prove LOGNAME=m90-prove \
      bash "$3" "$4" "$5" --dentro "$2"' riuso "$utente" "$cartella" "$0" "$build" "$sorgenti" || stato=$?
  rm -rf "$cartella"
  exit "$stato"
fi

cartella=$4
. "$sorgenti/tests/e2e/aiuti/tmux.sh"
coppia=""
lato=""
pulisci() {
  exec 4>&- 2>/dev/null || true
  [ -z "$lato" ] || kill "$lato" 2>/dev/null || true
  [ -z "$coppia" ] || { kill "$coppia" 2>/dev/null; wait "$coppia" 2>/dev/null; } || true
}
tmux_inizio scanner_riuso pulisci
M90_ATTESA=20

# The scanner's pair, made first: the scanner's end gets the lowest number.
socat -d -d pty,raw,echo=0,link="$cartella/ttyS" pty,raw,echo=0,link="$cartella/ttyP" 2>"$cartella/socat.log" &
coppia=$!
for _ in $(seq 1 400); do
  grep -qF "starting data transfer loop" "$cartella/socat.log" 2>/dev/null && break
  sleep 0.05
done
numero=$(readlink "$cartella/ttyS") || fallito "socat made no pty pair"
[ "$numero" = /dev/pts/0 ] || fallito "the scanner's pty is $numero, not /dev/pts/0: not a devpts of the script's own"

tm new-session -d -s m90 -x 100 -y 40 \
  "cd '$cartella' && LANG=C.UTF-8 M90_SCANNER='$numero' $(programma MORVIKB); echo \$? > '$cartella/uscita'; sleep 60"
aspetta "F1 - Acquisizione"
addormentato  # past the start-up's look, which drops a waiting key
tasti F1
aspetta "[0000]"

# One code while the line is up.
rm -f "$cartella/codici"
mkfifo "$cartella/codici"
(exec cat <"$cartella/codici" 1<>"$cartella/ttyP") &
lato=$!
exec 4>"$cartella/codici"
printf 'A111\n' >&4
aspetta "[0001]"
exec 4>&-
wait "$lato" 2>/dev/null || true
lato=""

kill "$coppia"
wait "$coppia" 2>/dev/null || true
coppia=""
aspetta "scanner line gone"

# A new window: its pty gets the number the scanner had, its shell's
# session holds it. Its shell changes the pty's mode, as `mesg n` in a
# profile does (the pty's node changes again, now that the session holds
# it); then what is typed there is written to a file by `cat`.
finestra=$(tm new-window -d -P -F '#{pane_tty}' -t m90 -n finestra \
  "chmod g-w \"\$(tty)\" && exec cat >'$cartella/finestra'")
[ "$finestra" = "$numero" ] || fallito "the new window got $finestra, not the scanner's $numero"
# Longer than a terminal device that comes back waits before it is taken.
sleep 3
schermo | grep -qF "scanner line back" && fallito "the program took the window's terminal as its scanner line"
schermo | grep -qF "scanner line gone" || fallito "the line is no longer said gone"

tm send-keys -t m90:finestra -l "TYPED"
tm send-keys -t m90:finestra Enter
for _ in $(seq 1 200); do
  grep -qx "TYPED" "$cartella/finestra" 2>/dev/null && break
  sleep 0.05
done
grep -qx "TYPED" "$cartella/finestra" 2>/dev/null || fallito "what was typed in the window did not reach its program: $(od -c <"$cartella/finestra" 2>&1)"
modo=$(stty -a <"$numero")
grep -qE '(^| )icanon( |$)' <<<"$modo" && grep -qE '(^| )echo( |$)' <<<"$modo" ||
  fallito "the window's terminal was left raw: $modo"
schermo | grep -qF "[0001]" || fallito "the count moved: something typed in the window became a reading"

tasti Escape
aspetta "F1 - Acquisizione"
tasti Escape
stato=$(uscita "$cartella/uscita" 20) || exit 1
[ "$stato" = 0 ] || fallito "exit status $stato"
atteso=$(printf '%-14s\r\n' A111 | od -c)
scritto=$(od -c <"$cartella/LETTURE.TXT")
[ "$atteso" = "$scritto" ] || fallito "LETTURE.TXT holds more than the one code: $scritto"
riuscito
