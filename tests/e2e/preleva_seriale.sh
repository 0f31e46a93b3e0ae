#!/usr/bin/env bash
# The office script over a serial line against the real MORVIKB (tmux, F3,
# M90_KERMIT_LINE on one end of a socat pty pair, the script on the other),
# both ends at 9600 baud, so with the packets and windows of that speed and
# LF bare in them: readings that hold every byte a record can hold (RS, SOH,
# the packets' start, the prefix characters # and ~, runs that Kermit
# compresses, 8-bit bytes), many windows long, arrive byte
# for byte by RETRIEVE, and the terminal says so; then the script started
# first with --wait, F3 a few seconds later.
# Usage: preleva_seriale.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit socat python3; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva_seriale-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
socat_pid=
attesa_pid=
pulisci() {
  for p in $attesa_pid $socat_pid; do kill "$p" 2>/dev/null || true; done
  rm -rf "$cartella"
}
tmux_inizio preleva_seriale pulisci
M90_ATTESA=60

da_mostrare() { mostra_file "$cartella"/out "$cartella"/err; }

. "$(dirname "$0")/aiuti/blocchi.sh"
coppia_libera "$cartella/terminale" "$cartella/ufficio"
socat_pid=$socat_coppia

disco=$cartella/disco
mkdir "$disco"
cp "$build/LOGO2.MAT" "$disco/"
# 2,000 records as MORVIK writes them: any byte but NUL, CR, LF and ^Z,
# which a record never holds.
python3 - "$disco/LETTURE.TXT" <<'PY'
import sys
byte = [b for b in range(1, 256) if b not in (10, 13, 26)]
with open(sys.argv[1], "wb") as f:
    for i in range(2000):
        if i % 50 == 0:
            codice = bytes([b"~#&\x1e"[i // 50 % 4]]) * 40
        else:
            codice = bytes(byte[(i * 7 + k) % len(byte)] for k in range(1 + i % 37))
        f.write(codice + b"\r\n")
PY
tr -d '[]' <"$disco/LETTURE.TXT" >"$cartella/copia"
ufficio=$cartella/u
mkdir "$ufficio"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_LINE=$cartella/terminale M90_KERMIT_SPEED=9600 M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
ricevuto() {  # WHAT: one reading kept, the copy byte for byte, the terminal says so
  local nome
  nome=$(sed -n "s|^LETTURE.TXT: 2000 readings in $ufficio/\(LETTURE-[0-9-]*\.TXT\)\$|\1|p" "$cartella/out")
  [ -n "$nome" ] && [ "$(wc -l <"$cartella/out")" = 1 ] || fallito "$1: '$(cat "$cartella/out")'"
  cmp -s "$ufficio/$nome" "$cartella/copia" || fallito "$1: the file differs ($(cmp "$ufficio/$nome" "$cartella/copia" 2>&1))"
  rm -f "$ufficio/$nome"
  aspetta "Kermit: PC fetched 2000 readings, copy removed"
  aspetta "cancellare"
  rimasti=$(senza_blocchi "$cartella/terminale" "$cartella/ufficio") || fallito "$1: $rimasti"
  tasti 0
  aspetta "F3 - Trasmissione"
  addormentato
}

# 1. F3 first, then the script.
tasti F3
aspetta "Kermit: server on $cartella/terminale"
sleep 0.5
esito=0
"$preleva_letture" --speed 9600 "$cartella/ufficio" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] || fallito "F3 first: status $esito"
ricevuto "F3 first"

# 2. The script first, with --wait; F3 some seconds later.
"$preleva_letture" --wait 60 --speed 9600 "$cartella/ufficio" "$ufficio" >"$cartella/out" 2>"$cartella/err" &
attesa_pid=$!
sleep 3
kill -0 $attesa_pid 2>/dev/null || fallito "--wait ended before F3: $(cat "$cartella/err")"
tasti F3
esito=0
wait $attesa_pid || esito=$?
attesa_pid=
[ $esito = 0 ] || fallito "--wait: status $esito"
ricevuto "--wait"

tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/rc")"
riuscito
