#!/usr/bin/env bash
# The office script (the configured build/preleva-letture) against the real
# MORVIKB in a real terminal, one F3 per fetch, in the order the terminal's
# files call for (after a GET the terminal holds the copy without brackets):
# RETRIEVE into a folder whose name has blanks, commas, braces and quotes,
# where every name of the next minutes is taken by an older fetch that must
# stay as it was; LETTURE.OK by GET; a backup generation by GET with its CSV
# (both record layouts, quotes, commas, a CP437 letter, a control byte) and
# the backup still on the terminal; --wait started before F3; a missing
# backup, which leaves nothing.
# Usage: preleva.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit iconv; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
attesa_pid=
pulisci() {
  [ -z "$attesa_pid" ] || kill "$attesa_pid" 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio preleva pulisci
M90_ATTESA=30

da_mostrare() { mostra_file "$cartella"/out "$cartella"/err; }
# The terminal's bytes as od shows them, to compare files.
od_() { od -An -c "$1"; }
uguale() {  # FILE EXPECTED-FILE WHAT
  cmp -s "$1" "$2" || fallito "$3: $(od_ "$1") instead of $(od_ "$2")"
}
# One fetch at the F3 prompt; leaves its stdout in $cartella/out, stderr in $cartella/err.
trasmissione() {
  tasti F3
  aspetta "Kermit: waiting on 127.0.0.1:$porta"
}
prompt_e_menu() {
  aspetta "cancellare"
  tasti 0
  aspetta "F3 - Trasmissione"
  addormentato
}
preleva() {
  local esito=0
  "$preleva_letture" "$@" >"$cartella/out" 2>"$cartella/err" || esito=$?
  echo $esito
}

disco=$cartella/disco
mkdir "$disco"
cp "$build/LOGO2.MAT" "$disco/"
# The readings, as MORVIKB writes them: 14 characters a record.
printf '%-14s\r\n' '[A1]' 'B2' '[C3]x' >"$disco/LETTURE.TXT"
cp "$disco/LETTURE.TXT" "$cartella/R"
tr -d '[]' <"$cartella/R" >"$cartella/F"
# The newest backup: records of both layouts, a quote and commas, an e grave
# (0x8A in CP437), a tab; a MORVIK code of 14 characters with blanks of its
# own at the end, which the CSV takes for padding, as documented.
(
  export LC_ALL=C
  printf '%-14s\r\n' 'A1' 'B"1,2'$'\x8a' '12345678901234'
  printf '%s\r\n' 'COD  E' 'Z9  ' 'T'$'\t''AB' 'ABCDEFGHIJKL  ' 'CODICE-LUNGO-DI-20' ','
) >"$disco/LETTURE.000"
cp "$disco/LETTURE.000" "$cartella/G0"
printf '"code"\r\n"A1"\r\n"B""1,2è"\r\n"12345678901234"\r\n"COD  E"\r\n"Z9  "\r\n"T␉AB"\r\n"ABCDEFGHIJKL"\r\n"CODICE-LUNGO-DI-20"\r\n","\r\n' >"$cartella/G0.csv"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato

ufficio=$cartella/ufficio
mkdir "$ufficio"

# 1. RETRIEVE, into a folder with a name Kermit must never read as commands,
# where an older fetch holds each name of the coming two minutes.
ufficio_strano="$cartella/uff icio, {x} \"y\" 'z'"
mkdir "$ufficio_strano"
adesso=$(date +%s)
for s in $(seq -2 120); do
  printf 'old %s\r\n' "$s" >"$ufficio_strano/LETTURE-$(date -d "@$((adesso + s))" +%Y%m%d-%H%M%S).TXT"
done
(cd "$ufficio_strano" && md5sum -- *) >"$cartella/vecchi.md5"
trasmissione
esito=$(preleva 127.0.0.1:$porta "$ufficio_strano")
[ "$esito" = 0 ] || fallito "RETRIEVE: exit status $esito"
nome=$(sed -n "s|^LETTURE.TXT: 3 readings in $ufficio_strano/\(LETTURE-[0-9]\{8\}-[0-9]\{6\}-2\.TXT\)\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "RETRIEVE: '$(cat "$cartella/out")'"
uguale "$ufficio_strano/$nome" "$cartella/F" "the retrieved copy"
(cd "$ufficio_strano" && md5sum --quiet -c "$cartella/vecchi.md5") || fallito "an older fetch was changed"
[ "$(ls -A "$ufficio_strano" | wc -l)" = 124 ] || fallito "the folder holds $(ls -A "$ufficio_strano" | wc -l) names, not 124"
prompt_e_menu
uguale "$disco/LETTURE.TXT" "$cartella/R" "the readings after RETRIEVE"
[ ! -e "$disco/LETTURE.OK" ] || fallito "LETTURE.OK stayed after RETRIEVE"

# 2. LETTURE.OK by GET: the readings as scanned, and they stay.
trasmissione
esito=$(preleva --get-only --held-aside 127.0.0.1:$porta "$ufficio")
[ "$esito" = 0 ] || fallito "--held-aside: exit status $esito"
nome=$(sed -n "s|^LETTURE.OK: 3 readings in $ufficio/\(LETTURE-OK-[0-9-]*\.TXT\)\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "--held-aside: '$(cat "$cartella/out")'"
uguale "$ufficio/$nome" "$cartella/R" "LETTURE.OK fetched"
prompt_e_menu
uguale "$disco/LETTURE.OK" "$cartella/R" "LETTURE.OK on the terminal after a GET"
uguale "$disco/LETTURE.TXT" "$cartella/F" "LETTURE.TXT on the terminal after a GET"

# 3. The newest backup, by GET, with its CSV.
trasmissione
esito=$(preleva --backup 0 --csv 127.0.0.1:$porta "$ufficio")
[ "$esito" = 0 ] || fallito "--backup 0 --csv: exit status $esito"
[ ! -s "$cartella/err" ] || fallito "--backup 0: standard error not empty"
[ "$(wc -l <"$cartella/out")" = 2 ] || fallito "--backup 0: not two lines"
nome=$(sed -n "s|^LETTURE.000: 9 readings in $ufficio/\(LETTURE-000-[0-9]\{8\}-[0-9]\{6\}\.TXT\)\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "--backup 0: '$(head -1 "$cartella/out")'"
grep -qxF "LETTURE.000: CSV in $ufficio/${nome%.TXT}.csv" "$cartella/out" || fallito "--backup 0: no CSV line"
uguale "$ufficio/$nome" "$cartella/G0" "the fetched backup"
uguale "$ufficio/${nome%.TXT}.csv" "$cartella/G0.csv" "the CSV"
[ "$(ls -A "$ufficio" | wc -l)" = 3 ] || fallito "the folder holds $(ls -A "$ufficio")"
prompt_e_menu
uguale "$disco/LETTURE.000" "$cartella/G0" "LETTURE.000 on the terminal after a GET"

# 4. The script first, F3 a few seconds later.
: >"$cartella/out"
"$preleva_letture" --wait 120 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" &
attesa_pid=$!
sleep 3
kill -0 $attesa_pid 2>/dev/null || fallito "--wait ended before F3: $(cat "$cartella/err")"
trasmissione
esito=0
wait $attesa_pid || esito=$?
attesa_pid=
[ "$esito" = 0 ] || fallito "--wait: exit status $esito"
nome=$(sed -n "s|^LETTURE.TXT: 3 readings in $ufficio/\(LETTURE-[0-9-]*\.TXT\)\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "--wait: '$(cat "$cartella/out")'"
uguale "$ufficio/$nome" "$cartella/F" "the copy fetched after waiting"
prompt_e_menu

# 5. A backup the terminal does not have: status 1, Kermit's reason, nothing
# left in the folder, not even the folder it was received in.
ls -A "$ufficio" >"$cartella/prima"
trasmissione
esito=$(preleva --keep --backup 3 127.0.0.1:$porta "$ufficio")
[ "$esito" = 1 ] || fallito "--backup 3 (absent): exit status $esito"
[ ! -s "$cartella/out" ] || fallito "--backup 3 (absent): $(cat "$cartella/out")"
grep -q "LETTURE.003" "$cartella/err" || fallito "--backup 3 (absent): the reason is not named"
[ "$(ls -A "$ufficio")" = "$(cat "$cartella/prima")" ] || fallito "a failed fetch left $(ls -A "$ufficio")"
prompt_e_menu

tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/rc")"
riuscito
