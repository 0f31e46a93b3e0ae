#!/usr/bin/env bash
# The serial probe of the office script, by hand and in --serve, where the
# program is not needed. 1. Another program that takes the line's UUCP lock
# the moment it is free (as a Kermit waiting for the line would): the lock
# never goes between the probe's answer and the fetch's C-Kermit, so the
# fetch goes through, and the other program gets the line only after it.
# 2. A line that takes nothing written to it (a pty whose other end is never
# read, full): the probe's write is given up, by hand the script ends with
# status 1 saying so, --serve says so once and still ends at once on
# SIGTERM. The terminal is a plain C-Kermit server with the terminal's own
# settings (KermitPC::Comandi, printed by build/tests/comandi_kermit).
# Usage: preleva_sonda.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
for comando in kermit socat python3 setsid; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
cartella=$(mktemp -d /tmp/m90-e2e-preleva_sonda-XXXXXX)
. "$(dirname "$0")/aiuti/blocchi.sh"
figli=()
pulisci() {
  for p in "${figli[@]}"; do kill -KILL -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err "$cartella"/server.log "$cartella"/presa; }
server=$cartella/server
ufficio=$cartella/ufficio
mkdir "$server" "$ufficio"

# The terminal's server on line a, with two readings.
avvia_server() {
  printf 'S1            \r\nS2\r\n' >"$server/LETTURE.TXT"
  (cd "$server" && exec kermit -Y -H -B -C "$("$comandi" "$cartella/a" 9600 | sed 's|log transactions [^,]*, ||')" \
    </dev/null >"$cartella/server.log" 2>&1) &
  server_pid=$!
  figli+=("$server_pid")
}
# The other program: once line b is locked (by the probe), it tries every
# 10 ms to take the lock (naming a live pid of its own, as C-Kermit writes
# it), as a program that waits for the line would; once it has it, it holds
# it 1 s and lets it go.
avvia_altro() {
  local b
  b=$(blocco_di "$cartella/b")
  rm -f "$cartella/presa"
  (
    set -C
    until [ -e "$b" ]; do sleep 0.01; done
    until { printf '%10d\n' "$BASHPID" >"$b"; } 2>/dev/null; do sleep 0.01; done
    : >"$cartella/presa"
    sleep 1
    rm -f "$b"
  ) &
  altro=$!
  figli+=("$altro")
}

# Each case is tried twice when it loses the line the first time. The lock
# goes on to C-Kermit with no moment unlocked, but C-Kermit rewrites a lock
# that names it (an unlink, then a link): another program that tries every
# 10 ms can, on a loaded machine, come in between. A script that lets the
# line go before its Kermit starts loses it every time.

# 1a. By hand: the probe answered, the line goes to the fetch's C-Kermit
# with no moment unlocked.
coppia_libera "$cartella/a" "$cartella/b"
figli+=("$socat_coppia")
a_mano() {  # 0 fetched; 1 the line lost (the reason in $perso)
  local esito=0
  rm -rf "$ufficio" && mkdir "$ufficio"
  avvia_server
  sleep 1
  avvia_altro
  "$preleva_letture" --speed 9600 "$cartella/b" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
  for _ in $(seq 100); do [ -e "$cartella/presa" ] && break; sleep 0.05; done
  [ -e "$cartella/presa" ] || fallito "by hand: the other program never got the line"
  wait "$altro" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  togli_blocco_del_server "$cartella/a" "$server_pid"
  rimasti=$(senza_blocchi "$cartella/a" "$cartella/b") || fallito "by hand: $rimasti"
  perso="status $esito: $(tail -n 2 "$cartella/err" | tr '\n' ' ')"
  [ $esito = 0 ] || return 1
  grep -q "^LETTURE.TXT: 2 readings in $ufficio/LETTURE-" "$cartella/out" || fallito "by hand: '$(cat "$cartella/out")'"
}
a_mano || a_mano || fallito "by hand, another program waiting for the line, twice: $perso"

# 1b. --serve: the service holds the line while it waits; once the server
# answers, the lock goes from the service to its fetch and to the fetch's
# C-Kermit. The first outcome is the fetch.
servito() {  # 0 fetched; 1 the line lost (the outcome in $perso)
  local esito=0 riga
  rm -rf "$ufficio" && mkdir "$ufficio"
  setsid "$preleva_letture" --serve --speed 9600 "$cartella/b" "$ufficio" 2>"$cartella/err" &
  servizio=$!
  figli+=("$servizio")
  for _ in $(seq 200); do [ "$(pid_del_blocco "$cartella/b")" = "$servizio" ] && break; sleep 0.05; done
  [ "$(pid_del_blocco "$cartella/b")" = "$servizio" ] || fallito "--serve: the service does not hold its line"
  avvia_altro
  avvia_server
  for _ in $(seq 600); do grep -q ' s$\|not fetched' "$cartella/err" && break; sleep 0.05; done
  riga=$(grep ' s$\|not fetched' "$cartella/err" | head -n 1)
  kill -TERM "$servizio"
  wait "$servizio" || esito=$?
  [ $esito = 0 ] || fallito "--serve: status $esito on SIGTERM"
  wait "$altro" 2>/dev/null || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  togli_blocco_del_server "$cartella/a" "$server_pid"
  rimasti=$(senza_blocchi "$cartella/a" "$cartella/b") || fallito "--serve: $rimasti"
  perso=$riga
  [[ $riga == *": b ($cartella/b): 2 readings in $ufficio/LETTURE-b-"* ]]
}
servito || servito || fallito "--serve, another program waiting for the line, twice: the first outcome is '$perso'"

# 2. A pty whose other end is open but never read, filled to the brim: a
# write to it waits until someone reads.
python3 - "$cartella/sorda" <<'PY' &
import fcntl, os, sys, time, tty
m, s = os.openpty()
tty.setraw(s)
nome = os.ttyname(s)
fcntl.fcntl(s, fcntl.F_SETFL, fcntl.fcntl(s, fcntl.F_GETFL) | os.O_NONBLOCK)
# The kernel moves what was written on to the other end's buffer a little
# later: full is when nothing more goes in for a while.
vuoti = 0
while vuoti < 5:
    scritti = 0
    for misura in (1024, 1):
        try:
            while True:
                scritti += os.write(s, b"x" * misura)
        except BlockingIOError:
            pass
    vuoti = vuoti + 1 if scritti == 0 else 0
    time.sleep(0.05)
os.close(s)
os.symlink(nome, sys.argv[1])
time.sleep(600)
PY
figli+=($!)
for _ in $(seq 200); do [ -L "$cartella/sorda" ] && break; sleep 0.05; done
[ -L "$cartella/sorda" ] || fallito "no full pty"
rm -rf "$ufficio"; mkdir "$ufficio"
esito=0
timeout 60 "$preleva_letture" "$cartella/sorda" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 1 ] || fallito "a line that takes nothing, by hand: status $esito"
grep -q "^preleva-letture: $cartella/sorda: it takes nothing written to it within 2 s .*; nothing was fetched\$" "$cartella/err" ||
  fallito "a line that takes nothing, by hand: '$(cat "$cartella/err")'"
setsid "$preleva_letture" --serve "$cartella/sorda" "$ufficio" 2>"$cartella/err" &
servizio=$!
figli+=("$servizio")
for _ in $(seq 200); do grep -q 'takes nothing' "$cartella/err" && break; sleep 0.05; done
grep -q ": sorda ($cartella/sorda): the line takes nothing written to it within 2 s .*; tried again every 10 s\$" "$cartella/err" ||
  fallito "a line that takes nothing, --serve: '$(cat "$cartella/err")'"
kill -TERM "$servizio"
for _ in $(seq 100); do kill -0 "$servizio" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$servizio" 2>/dev/null || fallito "a line that takes nothing, --serve: SIGTERM did not end it within 5 s"
esito=0
wait "$servizio" || esito=$?
[ $esito = 0 ] || fallito "a line that takes nothing, --serve: status $esito on SIGTERM"
[ -z "$(ls -A "$ufficio")" ] || fallito "a line that takes nothing: left $(ls -A "$ufficio")"
riuscito
