#!/usr/bin/env bash
# Any Kermit the office has fetches the readings, with its own defaults:
# plain C-Kermit given only the line's own settings (RETRIEVE and FINISH, GET
# and FINISH), G-Kermit (GET alone: the terminal's wait is then ended with
# Esc) and the office script, each over a serial pty pair at 9600 and at
# 115200 baud and, for the two that speak TCP, over TCP, against the real
# MORVIKB (tmux, F3). Each fetch takes the filtered copy byte for byte, and
# the terminal's files are then as a RETRIEVE or a GET leaves them.
# Usage: preleva_clienti.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit gkermit socat stty; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva_clienti-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
. "$(dirname "$0")/aiuti/blocchi.sh"
socat_pid=
pulisci() {
  [ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio preleva_clienti pulisci
M90_ATTESA=30

da_mostrare() { mostra_file -A "$cartella"/out "$cartella"/err; }
uguale() {  # FILE EXPECTED-FILE WHAT
  cmp -s "$1" "$2" || fallito "$3: $(od -An -c "$1" 2>&1 | head -5) instead of $(od -An -c "$2" | head -5)"
}

disco=$cartella/disco
mkdir "$disco"
cp "$build/LOGO2.MAT" "$disco/"
# A few readings as MORVIKB writes them (14 characters, CR LF): every packet
# holds CR and LF, and the brackets make the copy differ from the readings.
printf '%-14s\r\n' '[A1]' 'B2' '[C3]x' '8001234567890' 'Z' >"$cartella/R"
tr -d '[]' <"$cartella/R" >"$cartella/F"
ufficio=$cartella/ufficio

# The program's Kermit server holds the line $1 open (socat holds it too).
server_sulla_linea() {
  local dispositivo pid figlio f _
  dispositivo=$(readlink -f "$1")
  for _ in $(seq 400); do
    pid=$(_programma_pid)
    if [ -n "$pid" ]; then
      for figlio in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
        for f in /proc/"$figlio"/fd/*; do
          [ "$(readlink "$f" 2>/dev/null)" = "$dispositivo" ] && return 0
        done
      done
    fi
    sleep 0.05
  done
  fallito "the terminal's server never opened $1"
}

# The plain clients, each with nothing but what its connection needs.
plain_kermit() {  # CONNECTION VERB
  (cd "$ufficio" && exec timeout 60 kermit -Y -H -B -C "$1, set file type binary, $2 LETTURE.TXT, finish, exit" \
    </dev/null >"$cartella/out" 2>"$cartella/err")
}
# G-Kermit talks over its standard input and output: the line is both.
plain_gkermit() {  # LINE SPEED
  stty -F "$1" raw -echo speed "$2" >/dev/null
  (cd "$ufficio" && exec timeout 60 gkermit -g LETTURE.TXT <"$1" >"$1" 2>"$cartella/err")
}

# One fetch by client $2 over line $1 (9600, 115200 or tcp); $3 is what the
# terminal then holds: retrieve or get.
un_caso() {
  local linea=$1 cliente=$2 dopo=$3 connessione esito=0 preso terminale messaggio
  # Back to the readings as scanned, at the menu, where no file is open.
  cp "$cartella/R" "$disco/LETTURE.TXT"
  rm -f "$disco/LETTURE.OK"
  rm -rf "$ufficio"
  mkdir "$ufficio"
  tasti F3
  if [ "$linea" = tcp ]; then
    aspetta "Kermit: waiting on 127.0.0.1:$porta"
    connessione="set host 127.0.0.1 $porta /raw-socket"
  else
    aspetta "Kermit: server on $cartella/capo-terminale"
    server_sulla_linea "$cartella/capo-terminale"
    connessione="set line $cartella/capo-ufficio, set speed $linea, set carrier-watch off, set flow none"
  fi
  case $cliente in
    ckermit-retrieve) plain_kermit "$connessione" retrieve || esito=$? ;;
    ckermit-get) plain_kermit "$connessione" get || esito=$? ;;
    gkermit) plain_gkermit "$cartella/capo-ufficio" "$linea" || esito=$? ;;
    preleva-letture)
      terminale=(127.0.0.1:"$porta")
      [ "$linea" = tcp ] || terminale=(--speed "$linea" "$cartella/capo-ufficio")
      timeout 60 "$preleva_letture" "${terminale[@]}" "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
      ;;
  esac
  [ $esito = 0 ] || fallito "$cliente over $linea: status $esito"
  preso=$(ls -A "$ufficio")
  [ "$(wc -l <<<"$preso")" = 1 ] || fallito "$cliente over $linea: the office holds '$preso'"
  uguale "$ufficio/$preso" "$cartella/F" "$cliente over $linea: the file fetched"
  if [ $cliente = gkermit ]; then
    # It fetched and ends nothing: the operator ends the wait.
    addormentato
    tasti Escape
    messaggio="Kermit: stopped by Esc"
  elif [ "$dopo" = retrieve ]; then
    messaggio="Kermit: PC fetched 5 readings, copy removed"
  else
    messaggio="Kermit: PC fetched 5 readings, copy left"
  fi
  aspetta "$messaggio"
  aspetta "cancellare"
  addormentato
  tasti 0
  aspetta "F3 - Trasmissione"
  addormentato
  if [ "$dopo" = retrieve ]; then
    uguale "$disco/LETTURE.TXT" "$cartella/R" "$cliente over $linea: LETTURE.TXT on the terminal"
    [ ! -e "$disco/LETTURE.OK" ] || fallito "$cliente over $linea: LETTURE.OK stayed"
  else
    uguale "$disco/LETTURE.TXT" "$cartella/F" "$cliente over $linea: LETTURE.TXT on the terminal"
    uguale "$disco/LETTURE.OK" "$cartella/R" "$cliente over $linea: LETTURE.OK on the terminal"
  fi
  [ ! -e "$disco/TMP.000" ] || fallito "$cliente over $linea: TMP.000 stayed"
}

# The program starts once for each line (its settings are read at start):
# the line, then its clients, each as CLIENT:WHAT-THE-TERMINAL-THEN-HOLDS.
casi=(
  "9600 ckermit-retrieve:retrieve ckermit-get:get gkermit:get preleva-letture:retrieve"
  "115200 ckermit-retrieve:retrieve ckermit-get:get gkermit:get preleva-letture:retrieve"
  "tcp ckermit-retrieve:retrieve ckermit-get:get preleva-letture:retrieve"
)
porta=
for riga in "${casi[@]}"; do
  read -r linea clienti <<<"$riga"
  ambiente=
  if [ "$linea" = tcp ]; then
    porta=$(porta_libera) || exit 1
    ambiente="M90_KERMIT_PORT=$porta"
  else
    coppia_libera "$cartella/capo-terminale" "$cartella/capo-ufficio"
    socat_pid=$socat_coppia
    ambiente="M90_KERMIT_LINE=$cartella/capo-terminale M90_KERMIT_SPEED=$linea"
  fi
  rm -f "$cartella/rc"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 $ambiente M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
  aspetta "F3 - Trasmissione"
  addormentato
  for caso in $clienti; do
    un_caso "$linea" "${caso%:*}" "${caso#*:}"
  done
  tasti Escape
  [ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB over $linea: exit status $(cat "$cartella/rc")"
  if [ -n "$socat_pid" ]; then
    kill "$socat_pid" 2>/dev/null || true
    wait "$socat_pid" 2>/dev/null || true
    socat_pid=
  fi
  tmux_nuova
done
riuscito
