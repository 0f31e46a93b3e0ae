#!/usr/bin/env bash
# The progress of a file on its way, on the status line of the real MORVIKB:
# a copy of 280 KB fetched by a real C-Kermit PC through a slow line (a
# relay that passes at most 32 KB a second), with one packet of 500 bytes
# at a time and no streaming, so that the server waits for each
# acknowledgement instead of filling the socket's buffer at once, as on a
# slow serial line: it is seen part of the way through (a percent below 100
# of LETTURE.TXT, with the bytes of the whole), then the outcome.
# Usage: stato_avanzamento.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit python3; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
cartella=$(mktemp -d /tmp/m90-e2e-avanzamento-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
porta_rele=$((porta + 1))
rele_pid=
pc_pid=
pulisci() {
  [ -z "$pc_pid" ] || kill "$pc_pid" 2>/dev/null || true
  [ -z "$rele_pid" ] || kill "$rele_pid" 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio stato-avanzamento pulisci
M90_ATTESA=30

da_mostrare() { mostra_file "$cartella/pc.log" "$cartella/rele.log"; }

# The slow line: one connection from the PC, passed on to the terminal's
# port; from the terminal to the PC at most 32 KB a second.
cat >"$cartella/rele.py" <<'PY'
import socket, sys, threading, time
ascolto, verso = int(sys.argv[1]), int(sys.argv[2])
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", ascolto)); s.listen(1)
print("ready", flush=True)
pc, _ = s.accept()
t = socket.socket()
t.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
t.connect(("127.0.0.1", verso))
def passa(da, a, lento):
    try:
        while True:
            b = da.recv(1024 if lento else 65536)
            if not b: break
            a.sendall(b)
            if lento: time.sleep(len(b) / 32768)
    except OSError: pass
    for x in (da, a):
        try: x.shutdown(socket.SHUT_RDWR)
        except OSError: pass
threading.Thread(target=passa, args=(pc, t, False), daemon=True).start()
passa(t, pc, True)
PY

disco=$cartella/disco
mkdir "$disco" "$cartella/pc"
cp "$build/LOGO2.MAT" "$disco/"
awk 'BEGIN { for (k = 1; k <= 20000; ++k) printf "[%012d]\r\n", k }' >"$disco/LETTURE.TXT"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=60 M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
python3 "$cartella/rele.py" $porta_rele $porta >"$cartella/rele.log" 2>&1 &
rele_pid=$!
for _ in $(seq 1 200); do grep -q ready "$cartella/rele.log" && break; sleep 0.05; done
grep -q ready "$cartella/rele.log" || fallito "the relay does not listen"
tasti F3
aspetta "Kermit: waiting on 127.0.0.1:$porta"
(cd "$cartella/pc" && kermit -Y -H -B -C "set host 127.0.0.1 $porta_rele /raw-socket, set file type binary, set streaming off, set window 1, set receive packet-length 500, retrieve LETTURE.TXT, finish, exit" \
  >"$cartella/pc.log" 2>&1) &
pc_pid=$!
# Some bytes on their way and a percent below 100, of the whole.
visto=
for _ in $(seq 1 1200); do
  riga=$(schermo | grep -o 'Kermit: [0-9]*% of LETTURE.TXT, [0-9]*/[0-9]* B' || true)
  if [[ $riga =~ ^Kermit:\ ([0-9]+)%\ of\ LETTURE.TXT,\ ([0-9]+)/([0-9]+)\ B$ ]] && [ "${BASH_REMATCH[2]}" -gt 0 ] && [ "${BASH_REMATCH[1]}" -lt 100 ]; then
    visto=$riga
    [ "${BASH_REMATCH[3]}" = 280000 ] || fallito "the whole is ${BASH_REMATCH[3]} B, not 280000"
    break
  fi
  sleep 0.05
done
[ -n "$visto" ] || fallito "no progress between 0 and 100% was shown"
echo "seen: $visto"
aspetta "Kermit: PC fetched 20000 readings, copy removed" 120
wait $pc_pid || fallito "the PC's Kermit failed"
pc_pid=
[ "$(wc -c <"$cartella/pc/LETTURE.TXT")" = 280000 ] || fallito "the PC has $(wc -c <"$cartella/pc/LETTURE.TXT") bytes"
tasti 0
aspetta "F3 - Trasmissione"
addormentato
tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/rc")"
riuscito
