#!/usr/bin/env bash
# needs root: it mounts a small tmpfs as the office's folder.
# The office's folder nearly full (a small tmpfs with room for the readings
# and little more): the readings fetched by RETRIEVE (so the terminal no
# longer has its copy) are kept whole though the CSV, the workbook or both
# do not fit; each that does not is said on standard error, nothing of it is
# left, and the status is 3. The script and the peer (a plain C-Kermit
# server with the terminal's settings, KermitPC::Comandi printed by
# build/tests/comandi_kermit) run as an ordinary user (M90_UTENTE_PROVE,
# 65534 unless set); only the mounts are root's.
# Usage: preleva_disco_pieno.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
command -v kermit >/dev/null || { echo "SKIP: no kermit"; exit 77; }
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
pitone=
for p in /usr/bin/python3 python3; do
  if command -v $p >/dev/null && $p -c 'import xlsxwriter' 2>/dev/null; then pitone=$p; break; fi
done
[ -n "$pitone" ] || { echo "SKIP: no python3 with xlsxwriter"; exit 77; }
cartella=$(mktemp -d /tmp/m90-e2e-preleva_disco_pieno-XXXXXX)
server=
pulisci() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  mountpoint -q "$cartella/ufficio" 2>/dev/null && umount -l "$cartella/ufficio"
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err "$cartella"/server.log; }
mkdir "$cartella/ufficio"
if ! mount -t tmpfs -o size=512k,mode=0777 m90-preleva-pieno "$cartella/ufficio" 2>"$cartella/mount.err"; then
  echo "SKIP: cannot mount a small tmpfs: $(cat "$cartella/mount.err")" >&2
  exit 77
fi
umount "$cartella/ufficio"

# An ordinary user runs what a clerk runs.
utente=${M90_UTENTE_PROVE:-65534}
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$cartella"
  mkdir -p "$cartella/casa" "$cartella/server"
  chown "$utente:$utente" "$cartella/casa" "$cartella/server"
  # nologin, as the shell of the account a service runs as.
  come_utente() { setpriv --reuid="$utente" --regid="$utente" --clear-groups env HOME="$cartella/casa" SHELL=/usr/sbin/nologin "$@"; }
else
  mkdir -p "$cartella/server"
  come_utente() { "$@"; }
fi

# 4,000 readings of MORVIKB, 64,000 bytes; their CSV takes some more, and
# so, compressed, does a workbook of random codes.
"$pitone" - "$cartella/letture" <<'PY'
import random, sys
r = random.Random(7)
with open(sys.argv[1], "wb") as f:
    for _ in range(4000):
        f.write(b"%-14s\r\n" % (b"%013d" % r.randrange(10**13)))
PY
pagine=$((($(stat -c %s "$cartella/letture") + 4095) / 4096))

. "$(dirname "$0")/aiuti/ascolto.sh"

ufficio=$cartella/ufficio
while IFS='|' read -r opzioni mancanti; do
  mount -t tmpfs -o size=512k,mode=0777 m90-preleva-pieno "$ufficio"
  # All taken but the readings' pages and six more: the received file, the
  # script's commands, Kermit's log, the step Kermit runs to keep the file
  # and the line's journal fit, no CSV or workbook does.
  liberi=$(stat -f -c %a "$ufficio")
  dd if=/dev/zero of="$ufficio/PIENO" bs=4096 count=$((liberi - pagine - 6)) status=none
  come_utente cp "$cartella/letture" "$cartella/server/LETTURE.TXT"
  porta=$(porta_libera) || exit 1
  come_utente bash -c 'cd "$1" && exec kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $2 /raw-socket, $3"' - \
    "$cartella/server" "$porta" "$("$comandi" | sed 's|log transactions [^,]*, ||')" </dev/null >"$cartella/server.log" 2>&1 &
  server=$!
  in_ascolto "$porta" || fallito "$opzioni: the server does not listen"
  esito=0
  # shellcheck disable=SC2086
  come_utente "$preleva_letture" $opzioni 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
  wait "$server" || true
  server=
  [ $esito = 3 ] || fallito "$opzioni: status $esito"
  nome=$(sed -n "s|^LETTURE.TXT: 4000 readings in $ufficio/\(LETTURE-[0-9]\{8\}-[0-9]\{6\}\.TXT\)\$|\1|p" "$cartella/out")
  [ -n "$nome" ] && [ "$(wc -l <"$cartella/out")" = 1 ] || fallito "$opzioni: '$(cat "$cartella/out")'"
  cmp -s "$ufficio/$nome" "$cartella/letture" || fallito "$opzioni: the kept readings differ"
  [ ! -e "$cartella/server/LETTURE.TXT" ] || fallito "$opzioni: RETRIEVE left the file on the server"
  : >"$cartella/attesi"
  for cosa in $mancanti; do
    echo "preleva-letture: no $cosa written (No space left on device); the readings are kept in $ufficio/$nome" >>"$cartella/attesi"
  done
  diff -u "$cartella/attesi" "$cartella/err" >&2 || fallito "$opzioni: standard error"
  [ "$(ls -A "$ufficio" | sort | tr '\n' ' ')" = "$nome PIENO " ] || fallito "$opzioni: the folder holds $(ls -A "$ufficio")"
  umount "$ufficio"
done <<'EOF'
--csv|CSV
--xlsx|workbook
--csv --xlsx|CSV workbook
EOF
riuscito
