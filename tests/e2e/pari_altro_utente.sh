#!/usr/bin/env bash
# F3 in the real program, waiting on 127.0.0.1 in a folder of mode 700: a
# C-Kermit client run as another user (nobody) gets nothing and removes
# nothing, the status line says it was refused, and the transfer still
# serves the program's own user afterwards. And the office script refuses a
# server that another user listens with.
# Usage: pari_altro_utente.sh BUILD_DIR SOURCE_DIR
# needs root: runs a client, and a server, as a second user
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
for comando in tmux kermit setpriv; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: only root can run a client as another user"; exit 77; }

base=$(mktemp -d /tmp/m90-e2e-pari-XXXXXX)
altro=$(mktemp -d /tmp/m90-e2e-pari-altro-XXXXXX)
chmod 700 "$base"
chmod 777 "$altro"  # nobody's own folder, where it would put what it fetches
disco=$base/disk
ufficio=$base/ufficio
mkdir -m 700 "$disco" "$ufficio"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() {
  [ -z "${falsario:-}" ] || kill "$falsario" 2>/dev/null || true
  rm -rf "$base" "$altro" "${falso:-}"
}
tmux_inizio pari_altro_utente pulisci
# A client of the given identity (none: the program's own) in FOLDER.
cliente() {
  local cartella=$1
  shift
  (cd "$cartella" && timeout 120 "$@" kermit -C "set host 127.0.0.1 $porta /raw-socket, set file type binary, retrieve LETTURE.TXT, finish, exit") \
    >"$base/cliente.log" 2>&1 </dev/null || true
}

printf '%-14s\r\n' '[A1]' '[B2]' >"$disco/LETTURE.TXT"
copia=$(printf '%-12s\r\n' A1 B2 | od -c)  # what the transfer offers
if [ -f "$build/LOGO2.MAT" ]; then cp "$build/LOGO2.MAT" "$disco/"; fi

# Wide enough for the whole status line: the transfer and the notice.
tm new-session -d -s m90 -x 160 -y 30 -c "$disco" \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=120 $(programma MORVIKB); echo \$? >'$base/stato'; sleep 60"
aspetta "F3 - Trasmissione" 20
addormentato 20  # past the start-up's look, which drops a waiting key
tasti F3
aspetta "Kermit: waiting on 127.0.0.1:$porta" 20

cliente "$altro" setpriv --reuid=65534 --regid=65534 --clear-groups
[ -e "$altro/LETTURE.TXT" ] && fallito "nobody fetched the readings: $(od -c <"$altro/LETTURE.TXT")"
[ "$(od -c <"$disco/LETTURE.TXT" 2>/dev/null)" = "$copia" ] || fallito "nobody's client changed LETTURE.TXT"
aspetta "Kermit: refused a PC of user 65534" 20
aspetta "Kermit: waiting on 127.0.0.1:$porta" 20

# The listener is still there, for the program's own user.
cliente "$ufficio"
[ "$(od -c <"$ufficio/LETTURE.TXT" 2>/dev/null)" = "$copia" ] ||
  { cat "$base/cliente.log" >&2; fallito "the own user's client did not fetch the readings"; }
aspetta "cancellare" 20
tasti 0
aspetta "F3 - Trasmissione" 20
tasti Escape
[ "$(uscita "$base/stato" 20)" = 0 ] || fallito "the program did not end well"
[ "$(od -c <"$disco/LETTURE.TXT")" = "$(printf '%-14s\r\n' '[A1]' '[B2]' | od -c)" ] || fallito "the readings were not put back"
# The other way round: another user listens on a port first, with forged
# readings, as while the office's --wait tries again. The office script
# takes nothing from it.
falso=$(mktemp -d /tmp/m90-e2e-pari-falso-XXXXXX)
chmod 777 "$falso"
printf '%-14s\r\n' FALSO >"$falso/LETTURE.TXT"
chmod 644 "$falso/LETTURE.TXT"
porta2=$((porta + 1))
(cd "$falso" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \
  kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $porta2 /raw-socket, set file type binary, server") \
  >"$base/falso.log" 2>&1 </dev/null &
falsario=$!
in_ascolto "$porta2" || fallito "another user's server does not listen: $(cat "$base/falso.log")"
mkdir "$base/ufficio2"
esito=0
"$build/preleva-letture" --quiet "127.0.0.1:$porta2" "$base/ufficio2" >"$base/out2" 2>"$base/err2" || esito=$?
kill "$falsario" 2>/dev/null || true
wait "$falsario" 2>/dev/null || true
rm -rf "$falso"
[ $esito -eq 1 ] || fallito "the office took another user's server: exit $esito, $(cat "$base/out2" "$base/err2")"
grep -q "127.0.0.1:$porta2 is held by user 65534, not by you" "$base/err2" || fallito "the refusal is not said: $(cat "$base/err2")"
[ -z "$(ls -A "$base/ufficio2")" ] || fallito "something was kept from another user's server: $(ls -A "$base/ufficio2")"
riuscito
