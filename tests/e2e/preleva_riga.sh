#!/usr/bin/env bash
# The office script (the configured build/preleva-letture) where the program
# is not needed: its command line (a table: exit status, one line, nothing on
# standard output), its progress on a terminal and its silence elsewhere,
# a serial line under a name full of blanks, commas, braces and quotes with
# the script started before the server, and no terminal waiting (on TCP and
# on a serial line, with --wait and without). The peer is
# a plain C-Kermit server with the terminal's own settings (KermitPC::Comandi,
# printed by build/tests/comandi_kermit).
# Usage: preleva_riga.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
for comando in kermit socat script; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
cartella=$(mktemp -d /tmp/m90-e2e-preleva_riga-XXXXXX)
figli=()
pulisci() {
  for p in "${figli[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file -A "$cartella"/out "$cartella"/err "$cartella"/tty; }

# 1. The command line.
versione=$(sed -n 's/^project(M90 VERSION \([0-9.]*\).*/\1/p' "$sorgenti/CMakeLists.txt")
[ -n "$versione" ] || fallito "no version in CMakeLists.txt"
ufficio=$cartella/ufficio
mkdir "$ufficio"
: >"$cartella/un-file"
esito=0
"$preleva_letture" --help >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && [ ! -s "$cartella/err" ] && head -1 "$cartella/out" | grep -q '^Usage: preleva-letture ' ||
  fallito "--help: status $esito"
for opzione in --get-only --keep --backup --held-aside --csv --xlsx --speed --wait --quiet --version; do
  grep -q -- "$opzione" "$cartella/out" || fallito "--help does not name $opzione"
done
esito=0
"$preleva_letture" --version >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && [ ! -s "$cartella/err" ] && [ "$(cat "$cartella/out")" = "preleva-letture $versione" ] ||
  fallito "--version: status $esito"

# Each wrong command line: status 2, one line on standard error that says
# what is wrong, nothing on standard output, nothing left in the folder.
while IFS='|' read -r argomenti parola; do
  eval "set -- $argomenti"
  esito=0
  "$preleva_letture" "$@" >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito = 2 ] || fallito "$argomenti: status $esito, not 2"
  [ ! -s "$cartella/out" ] || fallito "$argomenti: standard output not empty"
  [ "$(wc -l <"$cartella/err")" = 1 ] || fallito "$argomenti: not one line on standard error"
  grep -q "^preleva-letture: .*$parola" "$cartella/err" || fallito "$argomenti: '$(cat "$cartella/err")' does not say '$parola'"
  [ -z "$(ls -A "$ufficio")" ] || fallito "$argomenti: left $(ls -A "$ufficio")"
done <<EOF
--speed 1234 127.0.0.1:1649 $ufficio|--speed 1234: not a serial speed
--speed=9601 /dev/null $ufficio|--speed 9601: not a serial speed
127.0.0.1:1649 $ufficio --speed|--speed needs a value
/dev/nessuno-$$ $ufficio|/dev/nessuno-$$: no such device
$cartella/un-file $ufficio|not a serial device
/dev/null $ufficio|/dev/null: not a serial line
terminale $ufficio|terminale: neither HOST:PORT nor
'a;b:1649' $ufficio|neither HOST:PORT nor
127.0.0.1:0 $ufficio|the port is 1 to 65535
127.0.0.1:65536 $ufficio|the port is 1 to 65535
--bogus 127.0.0.1:1649 $ufficio|unknown option --bogus
-x 127.0.0.1:1649 $ufficio|unknown option -x
127.0.0.1:1649|give TERMINAL and FOLDER
127.0.0.1:1649 $ufficio altro|give TERMINAL and FOLDER
127.0.0.1:1649 $cartella/nessuna|no such folder
127.0.0.1:1649 $cartella/un-file|no such folder
--backup 4 127.0.0.1:1649 $ufficio|--backup 4: the generation is 0
--backup=x 127.0.0.1:1649 $ufficio|--backup x: the generation is 0
--backup 0 --held-aside 127.0.0.1:1649 $ufficio|give one of them
--wait -1 127.0.0.1:1649 $ufficio|--wait -1: a number of seconds
--wait 86401 127.0.0.1:1649 $ufficio|--wait 86401: a number of seconds
EOF

. "$(dirname "$0")/aiuti/ascolto.sh"
# A plain C-Kermit server on TCP with the terminal's settings, in folder $1,
# port $2; the extra commands $3 go first. One session, ended by FINISH.
server_tcp() {
  (cd "$1" && exec kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $2 /raw-socket, $3$("$comandi" | sed 's|log transactions [^,]*, ||')" \
    </dev/null >"$cartella/server.log" 2>&1) &
  figli+=($!)
  in_ascolto "$2" || fallito "the server does not listen on $2"
}

# 2. Progress: shown on a terminal, as readings so far; not through a pipe,
# not with --quiet; then an interrupted fetch. The server pauses between packets, so that the transfer
# lasts a few seconds.
server=$cartella/server
mkdir "$server"
python3 - "$server/LETTURE.TXT" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(12500):
        f.write(b"%014d\r\n" % (i * 7919))
PY
cp "$server/LETTURE.TXT" "$cartella/letture"
for caso in tty tty-quiet pipe; do
  rm -rf "$ufficio"; mkdir "$ufficio"
  porta=$(porta_libera) || exit 1
  server_tcp "$server" $porta "set send pause 100, "
  quieto=
  [ $caso = tty-quiet ] && quieto=--quiet
  esito=0
  if [ $caso = pipe ]; then
    "$preleva_letture" --get-only 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
    [ ! -s "$cartella/err" ] || fallito "$caso: standard error not empty"
  else
    script -q -e -c "'$preleva_letture' $quieto --get-only 127.0.0.1:$porta '$ufficio' >'$cartella/out'" "$cartella/tty" </dev/null >/dev/null || esito=$?
  fi
  wait "${figli[-1]}" || true
  [ $esito = 0 ] || fallito "$caso: status $esito"
  nome=$(sed -n "s|^LETTURE.TXT: 12500 readings in $ufficio/\(LETTURE-[0-9]\{8\}-[0-9]\{6\}\.TXT\)\$|\1|p" "$cartella/out")
  [ -n "$nome" ] && [ "$(wc -l <"$cartella/out")" = 1 ] || fallito "$caso: '$(cat "$cartella/out")'"
  cmp -s "$ufficio/$nome" "$cartella/letture" || fallito "$caso: the file differs"
  if [ $caso = tty ]; then
    # Some count between none and all of them, on the line kept rewritten.
    tr '\r' '\n' <"$cartella/tty" | sed -n "s|^LETTURE.TXT from 127.0.0.1:$porta: \([0-9]*\) readings so far *\$|\1|p" >"$cartella/conti"
    awk '$1 > 0 && $1 < 12500 { t = 1 } END { exit !t }' "$cartella/conti" ||
      fallito "$caso: no progress shown: $(tr '\n' ' ' <"$cartella/conti")"
  elif [ $caso = tty-quiet ]; then
    ! grep -q "so far\|connecting" "$cartella/tty" || fallito "$caso: progress shown"
  fi
done

# Ctrl-C in the middle of a fetch (SIGINT to the script's process group, as
# a terminal sends it): C-Kermit then ends with status 0 and the part it had;
# the script keeps nothing of it.
rm -rf "$ufficio"; mkdir "$ufficio"
porta=$(porta_libera) || exit 1
server_tcp "$server" $porta "set send pause 100, "
setsid "$preleva_letture" --get-only 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" &
cliente=$!
figli+=("$cliente")
for _ in $(seq 600); do
  [ -n "$(find "$ufficio" -name LETTURE.TXT -size +0 2>/dev/null)" ] && break
  sleep 0.05
done
[ -n "$(find "$ufficio" -name LETTURE.TXT -size +0)" ] || fallito "interrupted: the transfer never started"
kill -INT -- -"$cliente"
esito=0
wait "$cliente" || esito=$?
wait "${figli[-2]}" || true
[ $esito != 0 ] || fallito "interrupted: status 0"
[ ! -s "$cartella/out" ] || fallito "interrupted: $(cat "$cartella/out")"
[ -z "$(ls -A "$ufficio")" ] || fallito "interrupted: left $(ls -AR "$ufficio")"

# 3. A serial line named with blanks, commas, braces and quotes: the script
# starts first, with --wait, the server some seconds later.
rm -rf "$ufficio"; mkdir "$ufficio"
. "$(dirname "$0")/aiuti/blocchi.sh"
coppia_libera "$cartella/a" "$cartella/b"
figli+=("$socat_coppia")
linea="$cartella/linea, {x} \"y\" 'z'"
ln -s b "$linea"
printf 'S1            \r\nS2\r\n' >"$server/LETTURE.TXT"
cp "$server/LETTURE.TXT" "$cartella/letture"
"$preleva_letture" --wait 120 --speed 115200 "$linea" "$ufficio" >"$cartella/out" 2>"$cartella/err" &
cliente=$!
figli+=("$cliente")
sleep 3
kill -0 $cliente 2>/dev/null || fallito "serial --wait ended before the server came"
(cd "$server" && exec kermit -Y -H -B -C "$("$comandi" "$cartella/a" 115200 | sed 's|log transactions [^,]*, ||')" \
  </dev/null >"$cartella/server.log" 2>&1) &
figli+=($!)
server_pid=$!
esito=0
wait $cliente || esito=$?
[ $esito = 0 ] || fallito "serial --wait: status $esito"
# FINISH ends the server; locked into its folder it leaves its line's lock,
# which goes as the program removes it.
wait $server_pid || true
togli_blocco_del_server "$cartella/a" $server_pid
rimasti=$(senza_blocchi "$cartella/a" "$cartella/b") || fallito "serial: $rimasti"
nome=$(sed -n "s|^LETTURE.TXT: 2 readings in $ufficio/\(LETTURE-[0-9-]*\.TXT\)\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "serial: '$(cat "$cartella/out")'"
cmp -s "$ufficio/$nome" "$cartella/letture" || fallito "serial: the file differs"
[ ! -e "$server/LETTURE.TXT" ] || fallito "serial: RETRIEVE left the file on the server"

# 4. No terminal waiting, on TCP and on the serial line of 3 (now that its
# server has gone, nobody answers there), or a host name that does not
# resolve (.invalid never does): status 1, one line on standard
# error that says so, nothing kept; each ends by itself (the outer timeout
# only guards against a hang; the bound of the wait is not timed here).
porta=$(porta_libera) || exit 1
while IFS='|' read -r argomenti riga; do
  rm -rf "$ufficio"; mkdir "$ufficio"
  eval "set -- $argomenti"
  esito=0
  timeout 20 "$preleva_letture" "$@" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito != 124 ] || fallito "$argomenti: still going after 20 s"
  [ $esito = 1 ] || fallito "$argomenti: status $esito"
  [ "$(cat "$cartella/err")" = "preleva-letture: $riga" ] || fallito "$argomenti: '$(cat "$cartella/err")', not '$riga'"
  [ ! -s "$cartella/out" ] && [ -z "$(ls -A "$ufficio")" ] || fallito "$argomenti: left $(ls -A "$ufficio")"
  # A probe cut short by --wait leaves no lock on the office's line either.
  rimasti=$(senza_blocchi "$cartella/b") || fallito "$argomenti: $rimasti"
done <<EOF
127.0.0.1:$porta|127.0.0.1:$porta: the terminal is not waiting: press F3 on it (it offers nothing while it holds no readings)
--wait 2 127.0.0.1:$porta|no terminal answered at 127.0.0.1:$porta within 2 s
$cartella/b|no terminal answered on $cartella/b: press F3 on the terminal
--speed 1200 $cartella/b|no terminal answered on $cartella/b: press F3 on the terminal
--wait 2 --speed 115200 $cartella/b|no terminal answered on $cartella/b within 2 s: press F3 on the terminal
--wait 5 $cartella/b|no terminal answered on $cartella/b within 5 s: press F3 on the terminal
--wait 5 nessuno.invalid:$porta|nessuno.invalid: no such host (the name does not resolve); nothing was fetched
EOF
riuscito
