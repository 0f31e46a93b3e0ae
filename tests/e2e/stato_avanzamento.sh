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
BUILD=$(cd "$1" && pwd)
for comando in tmux kermit python3; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$BUILD" MORVIKB
T=$(mktemp -d /tmp/m90-e2e-avanzamento-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
PORTA=$(porta_libera) || exit 1
RELE=$((PORTA + 1))
rele_pid=
pc_pid=
cleanup() {
  [ -z "$pc_pid" ] || kill "$pc_pid" 2>/dev/null || true
  [ -z "$rele_pid" ] || kill "$rele_pid" 2>/dev/null || true
  rm -rf "$T"
}
tmux_inizio stato-avanzamento cleanup
M90_ATTESA=30

fallito() {
  echo "FAIL: $*" >&2
  schermo >&2
  for f in "$T/pc.log" "$T/rele.log"; do [ -f "$f" ] && { echo "-- $f:" >&2; cat "$f" >&2; }; done
  exit 1
}

# The slow line: one connection from the PC, passed on to the terminal's
# port; from the terminal to the PC at most 32 KB a second.
cat >"$T/rele.py" <<'PY'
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

D=$T/disco
mkdir "$D" "$T/pc"
cp "$BUILD/LOGO2.MAT" "$D/"
awk 'BEGIN { for (k = 1; k <= 20000; ++k) printf "[%012d]\r\n", k }' >"$D/LETTURE.TXT"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $D && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$PORTA M90_KERMIT_TIMEOUT=60 M90_AUDIO=none $(programma MORVIKB) 2>$T/prog.err; echo \$? >$T/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
python3 "$T/rele.py" $RELE $PORTA >"$T/rele.log" 2>&1 &
rele_pid=$!
for _ in $(seq 1 200); do grep -q ready "$T/rele.log" && break; sleep 0.05; done
grep -q ready "$T/rele.log" || fallito "the relay does not listen"
tasti F3
aspetta "Kermit: waiting on 127.0.0.1:$PORTA"
(cd "$T/pc" && kermit -Y -H -B -C "set host 127.0.0.1 $RELE /raw-socket, set file type binary, set streaming off, set window 1, set receive packet-length 500, retrieve LETTURE.TXT, finish, exit" \
  >"$T/pc.log" 2>&1) &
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
[ "$(wc -c <"$T/pc/LETTURE.TXT")" = 280000 ] || fallito "the PC has $(wc -c <"$T/pc/LETTURE.TXT") bytes"
tasti 0
aspetta "F3 - Trasmissione"
addormentato
tasti Escape
[ "$(uscita "$T/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$T/rc")"
echo "stato_avanzamento: ok"
