#!/usr/bin/env bash
# The serial line's UUCP lock after each way a transfer ends, on the real
# MORVIKB in tmux with M90_KERMIT_LINE on one end of a socat pty pair and
# the office script on the other. The program killed with SIGKILL takes its
# server with it and the server's lock stays, naming a process that is gone;
# the next F3 clears it and the office fetches. Then the server's timeout,
# Esc and SIGTERM to the program: after each, no lock of either line. And
# the office script cut short by its --wait, with no terminal there, leaves
# none on its own line either.
# Usage: blocco_linea.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit socat; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
. "$(dirname "$0")/aiuti/blocchi.sh"
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-blocco_linea-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
socat_pid=
pulisci() {
  [ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio blocco_linea pulisci
M90_ATTESA=30

da_mostrare() { mostra_file "$cartella"/out "$cartella"/err "$cartella"/prog.err; }

coppia_libera "$cartella/terminale" "$cartella/ufficio"
socat_pid=$socat_coppia
linee=("$cartella/terminale" "$cartella/ufficio")

disco=$cartella/disco
ufficio=$cartella/u
mkdir "$disco" "$ufficio"
cp "$build/LOGO2.MAT" "$disco/"
printf '[0001]8001234567\r\n[0002]8007654321\r\n' >"$disco/LETTURE.TXT"

avvia() {  # the program, its pid in $cartella/pid, its exit status in $cartella/rc
  rm -f "$cartella/rc" "$cartella/pid"
  tm kill-session -t m90 2>/dev/null || true
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $disco && sh -c 'echo \$\$ >$cartella/pid; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_LINE=$cartella/terminale M90_KERMIT_SPEED=115200 M90_KERMIT_TIMEOUT=3 M90_AUDIO=none $(programma MORVIKB)' 2>$cartella/prog.err; echo \$? >$cartella/rc.new; mv $cartella/rc.new $cartella/rc; sleep 60"
  aspetta "F3 - Trasmissione"
  addormentato
}
# F3, and the server holds the line: its lock names a live process, printed.
server() {
  local pid _
  tasti F3
  aspetta "Kermit: server on $cartella/terminale"
  for _ in $(seq 200); do
    pid=$(pid_del_blocco "$cartella/terminale")
    [ -n "$pid" ] && [ -e "/proc/$pid" ] && { echo "$pid"; return; }
    sleep 0.05
  done
  fallito "no live lock $(blocco_di "$cartella/terminale") while the server ran"
}
dopo() {  # WHAT: the deletion prompt, then the menu, and no lock on either line
  local rimasti
  aspetta "cancellare"
  rimasti=$(senza_blocchi "${linee[@]}") || fallito "$1: $rimasti"
  tasti 0
  aspetta "F3 - Trasmissione"
  addormentato
}

# 1. The program killed with SIGKILL while its server holds the line.
avvia
server_pid=$(server)
kill -KILL "$(cat "$cartella/pid")"
for _ in $(seq 200); do [ -e "/proc/$server_pid" ] || break; sleep 0.05; done
[ ! -e "/proc/$server_pid" ] || fallito "the server outlived the program"
[ "$(pid_del_blocco "$cartella/terminale")" = "$server_pid" ] ||
  fallito "SIGKILL: no lock naming the server left (so nothing to clear): '$(pid_del_blocco "$cartella/terminale")'"

# 2. The next start: F3 clears that lock, and the office fetches.
avvia
server >/dev/null
esito=0
"$preleva_letture" --speed 115200 "$cartella/ufficio" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] || fallito "after SIGKILL: the office's fetch: status $esito"
grep -q "^LETTURE.TXT: 2 readings in $ufficio/" "$cartella/out" || fallito "after SIGKILL: '$(cat "$cartella/out")'"
aspetta "Kermit: PC fetched 2 readings, copy removed"
dopo "FINISH after a stale lock"

# 3. The server's timeout, no PC.
server >/dev/null
aspetta "Kermit: no PC came in 3 s"
dopo "the timeout"

# 4. Esc.
server >/dev/null
tasti Escape
aspetta "Kermit: stopped by Esc"
dopo "Esc"

# 5. SIGTERM to the program.
server >/dev/null
kill -TERM "$(cat "$cartella/pid")"
[ "$(uscita "$cartella/rc" 20)" = 143 ] || fallito "SIGTERM: exit status $(cat "$cartella/rc")"
rimasti=$(senza_blocchi "${linee[@]}") || fallito "SIGTERM: $rimasti"

# 6. The office script with no terminal there, cut short by --wait: its
# Kermit is stopped with a signal, and its lock goes all the same.
esito=0
timeout 30 "$preleva_letture" --wait 2 --speed 115200 "$cartella/ufficio" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 1 ] || fallito "--wait with no terminal: status $esito"
rimasti=$(senza_blocchi "${linee[@]}") || fallito "--wait with no terminal: $rimasti"
riuscito
