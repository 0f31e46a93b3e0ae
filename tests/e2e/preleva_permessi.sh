#!/usr/bin/env bash
# The modes of a kept file are the office's own (its umask: the cradle
# service's archive readable by its group only), whatever the terminal's
# copy had: the terminal's Kermit server sends its file's protection in its
# attributes, and the copy offered here is writable by everyone. The peer is
# a plain C-Kermit server with the terminal's own settings
# (build/tests/comandi_kermit) on a socat pty pair.
# Usage: preleva_permessi.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
for comando in kermit socat; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
cartella=$(mktemp -d /tmp/m90-e2e-preleva_permessi-XXXXXX)
figli=()
pulisci() {
  for p in "${figli[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err "$cartella"/server.log; }
. "$(dirname "$0")/aiuti/blocchi.sh"
coppia_libera "$cartella/a" "$cartella/b"
figli+=("$socat_coppia")
server=$cartella/terminale
mkdir "$server"

# UMASK -> the kept files' mode, the CSV's too.
for caso in "027 640" "077 600" "022 644"; do
  read -r maschera atteso <<<"$caso"
  ufficio=$cartella/ufficio-$maschera
  mkdir "$ufficio"
  printf '0001          \r\n0002          \r\n' >"$server/LETTURE.TXT"
  chmod 666 "$server/LETTURE.TXT"
  (cd "$server" && exec kermit -Y -H -B -C "$("$comandi" "$cartella/a" 9600 | sed 's|log transactions [^,]*, ||')" \
    </dev/null >"$cartella/server.log" 2>&1) &
  server_pid=$!
  figli+=($server_pid)
  esito=0
  (umask "$maschera" && exec "$preleva_letture" --csv "$cartella/b" "$ufficio") >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito = 0 ] || fallito "umask $maschera: status $esito"
  wait $server_pid || true
  togli_blocco_del_server "$cartella/a" $server_pid
  rimasti=$(senza_blocchi "$cartella/a" "$cartella/b") || fallito "umask $maschera: $rimasti"
  for f in "$ufficio"/LETTURE-*.TXT "$ufficio"/LETTURE-*.csv; do
    [ -f "$f" ] || fallito "umask $maschera: nothing kept: $(ls -A "$ufficio")"
    [ "$(stat -c %a "$f")" = "$atteso" ] || fallito "umask $maschera: $(basename "$f") has mode $(stat -c %a "$f"), not $atteso"
  done
done
riuscito
