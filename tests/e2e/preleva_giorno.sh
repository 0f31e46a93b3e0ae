#!/usr/bin/env bash
# The day's workbook (preleva-letture --day) over archives fetched the real
# way: each from a plain C-Kermit server with the terminal's own settings
# (build/tests/comandi_kermit), by the office script under faketime, so that
# it names them as on the day: two labels and none, two fetches of one line
# in the same second, a fetch of the day before, a LETTURE.OK and a backup of
# the same day, and a fetch's own CSV and workbook beside its archive. Read
# back with openpyxl: every reading of the day's fetches of LETTURE.TXT once,
# in the order they came, with its time, label and archive; each code counted;
# every code a text cell (a string of the format @): leading zeros, 20
# digits, =1+1, a fixed MORVIKB record without its padding, a MORVIK code
# kept whole with its own blanks. Then: another run writes a workbook of its
# own and leaves the first as it was; the day by default is today; a day
# with no fetch, a python3 without xlsxwriter and wrong command lines (a
# label that would name a fetch as LETTURE.OK's or a backup's among them)
# each say so, with their status, and write nothing. Last, the office's
# folders: one folder of each cradle's inside one, the workbook written
# elsewhere (--to).
# Usage: preleva_giorno.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
for comando in kermit iconv faketime; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
pitone=
for p in python3 /usr/bin/python3; do
  if command -v $p >/dev/null && $p -c 'import xlsxwriter, openpyxl' 2>/dev/null; then pitone=$p; break; fi
done
[ -n "$pitone" ] || { echo "SKIP: no python3 with xlsxwriter and openpyxl"; exit 77; }
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
cartella=$(mktemp -d /tmp/m90-e2e-preleva_giorno-XXXXXX)
figli=()
pulisci() {
  for p in "${figli[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err "$cartella"/server.log; }
. "$(dirname "$0")/aiuti/ascolto.sh"

# Each record as the terminal holds it (printf format and argument: %-14s a
# fixed record of MORVIKB, %s a code at its own length as MORVIK writes it),
# the fetches whose file holds it (letters of the table below), and the cell
# it must become (\x20 a blank that ends it).
while IFS='|' read -r dove formato codice cella; do
  for ((i = 0; i < ${#dove}; i++)); do
    l=${dove:i:1}
    LC_ALL=C printf "$formato\r\n" "$(printf -- "$codice")" >>"$cartella/letture-$l"
    printf '%b\n' "$cella" >>"$cartella/celle-$l"
  done
done <<'EOF'
ABCD|%-14s|000123|000123
AB|%s|12345678901234567890|12345678901234567890
A|%-14s|=1+1|=1+1
B|%s|=1+1|=1+1
A|%-14s|COD  E|COD  E
A|%s|AB\x20\x20|AB\x20\x20
C|%-14s|0012345678901|0012345678901
C|%s|8001234567890123|8001234567890123
D|%-14s|Citt\205|Città
D|%s|X\tY\001|X␉Y␁
Y|%-14s|000123|000123
YKZ|%s|ALTRO|ALTRO
EOF

# The fetches: letter, the moment the fetch starts (faketime's clock runs on
# from it in each process), label, the file fetched, the options.
ufficio=$cartella/ufficio
mkdir "$ufficio"
: >"$cartella/attese"
while IFS='|' read -r l quando marchio remoto opzioni; do
  server=$cartella/server-$l
  mkdir "$server"
  cp "$cartella/letture-$l" "$server/$remoto"
  porta=$(porta_libera) || exit 1
  (cd "$server" && exec kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $porta /raw-socket, $("$comandi" | sed 's|log transactions [^,]*, ||')" \
    </dev/null >"$cartella/server.log" 2>&1) &
  figli+=($!)
  in_ascolto "$porta" || fallito "the server does not listen on $porta"
  # shellcheck disable=SC2086
  faketime -f "@$quando" "$preleva_letture" $opzioni ${marchio:+--label "$marchio"} 127.0.0.1:$porta "$ufficio" \
    >"$cartella/out" 2>"$cartella/err" || fallito "fetch $l: status $?"
  nome=$(sed -n "1s|^$remoto: [0-9]* readings\{0,1\} in $ufficio/\(LETTURE-[^/]*\.TXT\)\$|\1|p" "$cartella/out")
  [ -n "$nome" ] || fallito "fetch $l: '$(head -1 "$cartella/out")'"
  cmp -s "$ufficio/$nome" "$cartella/letture-$l" || fallito "fetch $l: $nome differs from what was offered"
  wait "${figli[-1]}" || true
  # The day's fetches of LETTURE.TXT, in the order they came: each reading
  # with its time, label and archive.
  if [ "$remoto" = LETTURE.TXT ] && [ "${quando%% *}" = 2027-03-04 ]; then
    while IFS= read -r cella; do
      printf '%s\t%s\t%s\t%s\n' "$quando" "$marchio" "$cella" "$nome" >>"$cartella/attese"
    done <"$cartella/celle-$l"
  fi
  echo "$nome" >>"$cartella/archivi"
done <<'EOF'
C|2027-03-04 09:30:00||LETTURE.TXT|
A|2027-03-04 10:15:00|banco1|LETTURE.TXT|--csv --xlsx
D|2027-03-04 10:15:00|banco1|LETTURE.TXT|
B|2027-03-04 11:00:00|07|LETTURE.TXT|
Y|2027-03-03 23:59:59|banco1|LETTURE.TXT|
K|2027-03-04 12:00:00||LETTURE.OK|--held-aside
Z|2027-03-04 12:00:00|07|LETTURE.000|--backup 0
EOF
[ "$(cat "$cartella/archivi")" = "LETTURE-20270304-093000.TXT
LETTURE-banco1-20270304-101500.TXT
LETTURE-banco1-20270304-101500-2.TXT
LETTURE-07-20270304-110000.TXT
LETTURE-banco1-20270303-235959.TXT
LETTURE-OK-20270304-120000.TXT
LETTURE-000-07-20270304-120000.TXT" ] || fallito "the archives are named $(cat "$cartella/archivi")"

controlla() {  # WORKBOOK EXPECTED: the workbook against the readings expected
  "$pitone" - "$1" "$2" <<'PY' || fallito "the workbook $1"
import collections, datetime, sys
import openpyxl

libro, attese = sys.argv[1:]
with open(attese, encoding="utf-8") as f:
    attese = [r.split("\t") for r in f.read().split("\n")[:-1]]
errori = []
libro = openpyxl.load_workbook(libro)
if libro.sheetnames != ["readings", "count"]:
    errori.append(f"sheets {libro.sheetnames}")
def testo(cella, atteso, dove):
    if cella.value != atteso or cella.data_type != "s" or cella.number_format != "@":
        errori.append(f"{dove}: {cella.value!r} ({cella.data_type}, {cella.number_format}), not the text {atteso!r}")
foglio = libro["readings"]
if foglio.max_row != len(attese) + 1 or foglio.max_column != 4:
    errori.append(f"readings: {foglio.max_row} rows x {foglio.max_column} columns, not {len(attese) + 1} x 4")
for colonna, titolo in enumerate(["time", "label", "code", "archive"], 1):
    testo(foglio.cell(1, colonna), titolo, f"readings, header {colonna}")
for riga, (quando, marchio, codice, nome) in enumerate(attese, 2):
    ora = foglio.cell(riga, 1)
    if ora.value != datetime.datetime.fromisoformat(quando) or not ora.is_date or "hh:mm:ss" not in ora.number_format:
        errori.append(f"readings row {riga}: time {ora.value!r} ({ora.number_format}), not {quando}")
    if marchio:
        testo(foglio.cell(riga, 2), marchio, f"readings row {riga}, label")
    elif foglio.cell(riga, 2).value is not None:
        errori.append(f"readings row {riga}: label {foglio.cell(riga, 2).value!r}, not empty")
    testo(foglio.cell(riga, 3), codice, f"readings row {riga}, code")
    testo(foglio.cell(riga, 4), nome, f"readings row {riga}, archive")
conteggio = collections.Counter(codice for _, _, codice, _ in attese)
foglio = libro["count"]
if foglio.max_row != len(conteggio) + 1 or foglio.max_column != 2:
    errori.append(f"count: {foglio.max_row} rows x {foglio.max_column} columns, not {len(conteggio) + 1} x 2")
testo(foglio.cell(1, 1), "code", "count, header 1")
testo(foglio.cell(1, 2), "readings", "count, header 2")
for riga, codice in enumerate(sorted(conteggio), 2):
    testo(foglio.cell(riga, 1), codice, f"count row {riga}, code")
    if foglio.cell(riga, 2).value != conteggio[codice]:
        errori.append(f"count row {riga}: {codice!r} read {foglio.cell(riga, 2).value!r} times, not {conteggio[codice]}")
for e in errori:
    print(e, file=sys.stderr)
sys.exit(1 if errori else 0)
PY
}

# 1. The day: the four fetches of LETTURE.TXT on 2027-03-04, not the one of
# the day before, not LETTURE.OK or the backup, not the CSV or workbook of A.
esito=0
"$preleva_letture" --day "$ufficio" 2027-03-04 >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && [ ! -s "$cartella/err" ] || fallito "--day: status $esito"
[ "$(cat "$cartella/out")" = "2027-03-04: $(wc -l <"$cartella/attese") readings of 4 fetches in $ufficio/GIORNO-20270304.xlsx" ] ||
  fallito "--day: '$(cat "$cartella/out")'"
# The table's own promises, lest a change of it leave them untested.
for c in 000123 12345678901234567890 =1+1 'COD  E' 'AB  ' 0012345678901; do
  grep -qF -- "	$c	" "$cartella/attese" || fallito "the fixture lost $c"
done
[ "$(grep -c '	000123	' "$cartella/attese")" = 4 ] || fallito "the fixture's 000123 is not read 4 times"
controlla "$ufficio/GIORNO-20270304.xlsx" "$cartella/attese"
cp "$ufficio/GIORNO-20270304.xlsx" "$cartella/primo.xlsx"

# 2. Nothing is replaced: the same day again is a workbook of its own, the
# first as it was; the workbooks are no archives. The day by default is
# today's.
esito=0
"$preleva_letture" --day "$ufficio" 2027-03-04 >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && grep -qx "2027-03-04: .* of 4 fetches in $ufficio/GIORNO-20270304-2.xlsx" "$cartella/out" ||
  fallito "--day again: status $esito, '$(cat "$cartella/out")'"
cmp -s "$ufficio/GIORNO-20270304.xlsx" "$cartella/primo.xlsx" || fallito "--day again: the first workbook changed"
controlla "$ufficio/GIORNO-20270304-2.xlsx" "$cartella/attese"
esito=0
faketime -f '@2027-03-04 18:00:00' "$preleva_letture" --day "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && grep -qx "2027-03-04: .* of 4 fetches in $ufficio/GIORNO-20270304-3.xlsx" "$cartella/out" ||
  fallito "--day today: status $esito, '$(cat "$cartella/out")'"
esito=0
"$preleva_letture" --day "$ufficio" 2027-03-03 >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && [ "$(cat "$cartella/out")" = "2027-03-03: 2 readings of 1 fetch in $ufficio/GIORNO-20270303.xlsx" ] ||
  fallito "--day of the day before: status $esito, '$(cat "$cartella/out")'"
printf '%s\tbanco1\t%s\tLETTURE-banco1-20270303-235959.TXT\n' "2027-03-03 23:59:59" 000123 "2027-03-03 23:59:59" ALTRO >"$cartella/attese-3"
controlla "$ufficio/GIORNO-20270303.xlsx" "$cartella/attese-3"
ls -A "$ufficio" >"$cartella/prima"

# 3. What writes nothing: a day with no fetch (status 1), a python3 that
# cannot import xlsxwriter (status 1), a wrong command line (status 2); each
# one line on standard error, nothing on standard output.
mkdir -p "$cartella/senza/xlsxwriter"
echo 'raise ImportError("no xlsxwriter here")' >"$cartella/senza/xlsxwriter/__init__.py"
: >"$cartella/un-file"
installa="apt-get update && apt-get install -y --no-install-recommends python3-xlsxwriter"
while IFS='|' read -r stato argomenti parola; do
  eval "set -- $argomenti"
  esito=0
  "$@" >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito = "$stato" ] || fallito "$argomenti: status $esito, not $stato"
  [ ! -s "$cartella/out" ] || fallito "$argomenti: standard output not empty"
  [ "$(wc -l <"$cartella/err")" = 1 ] || fallito "$argomenti: not one line on standard error"
  grep -qE "^preleva-letture: $parola" "$cartella/err" || fallito "$argomenti: '$(cat "$cartella/err")' does not say '$parola'"
  ls -A "$ufficio" | cmp -s - "$cartella/prima" || fallito "$argomenti: the folder now holds $(ls -A "$ufficio")"
done <<EOF
1|"$preleva_letture" --day "$ufficio" 2027-03-05|no readings were fetched on 2027-03-05: $ufficio and its folders hold no LETTURE\[-LABEL\]-20270305-HHMMSS.TXT; no workbook written$
1|env PYTHONPATH="$cartella/senza" "$preleva_letture" --day "$ufficio" 2027-03-04|python3-xlsxwriter is not installed \(needed by --day\); install it \(as root\) with: ($installa|su -c '$installa'|sudo sh -c '$installa')$
2|"$preleva_letture" --day|--day: give FOLDER
2|"$preleva_letture" --day "$ufficio" 2027-03-04 altro|--day: give FOLDER
2|"$preleva_letture" --day "$ufficio" 2027-02-30|--day 2027-02-30: not a day \(YYYY-MM-DD\)
2|"$preleva_letture" --day "$ufficio" 20270304|--day 20270304: not a day
2|"$preleva_letture" --day "$cartella/nessuna"|$cartella/nessuna: no such folder
2|"$preleva_letture" --day "$cartella/un-file"|$cartella/un-file: no such folder
2|"$preleva_letture" --day --csv "$ufficio"|--day writes a workbook of the archives kept: no fetch option
2|"$preleva_letture" --label banco1 --day "$ufficio"|--day writes a workbook of the archives kept: no fetch option
2|"$preleva_letture" --day --to "$cartella/nessuna" "$ufficio"|--to $cartella/nessuna: no such folder$
2|"$preleva_letture" --day --to= "$ufficio"|--to needs a folder$
2|"$preleva_letture" --to "$cartella" 127.0.0.1:1649 "$ufficio"|--to is where --day writes the day's workbook
2|"$preleva_letture" --label OK 127.0.0.1:1649 "$ufficio"|--label OK: LETTURE-OK-\.\.\. is the name of a fetch of LETTURE\.OK; choose another label$
2|"$preleva_letture" --label 003 127.0.0.1:1649 "$ufficio"|--label 003: LETTURE-003-\.\.\. is the name of a fetch of LETTURE\.003
EOF

# 4. The office's folders, as the service keeps them: each cradle's archives
# in a folder of its own inside one folder. --day of that folder reads each
# folder directly inside it, and names an archive there SUBFOLDER/NAME (both
# hold a fetch named LETTURE-20270304-093000.TXT); it reads no folder two
# levels down, no linked folder (one to the archives above, one to a
# cradle's folder, whose readings would count twice) and no hidden one (a
# fetch's own, where a file is not whole yet). With --to the workbook goes
# there, beside a GIORNO-20270304.xlsx of the clerk's own that it leaves as
# it was, and nothing is written in the office's folders.
uffici=$cartella/uffici
mie=$cartella/mie
mkdir -p "$uffici/banco1/vecchi" "$uffici/banco2" "$uffici/.preleva-letture-banco1.Ab12Cd" "$mie"
cp -p "$ufficio/LETTURE-20270304-093000.TXT" "$ufficio/LETTURE-banco1-20270304-101500.TXT" "$uffici/banco1/"
cp -p "$ufficio/LETTURE-20270304-093000.TXT" "$ufficio/LETTURE-07-20270304-110000.TXT" "$uffici/banco2/"
cp -p "$ufficio/LETTURE-banco1-20270304-101500-2.TXT" "$uffici/banco1/vecchi/"
cp -p "$ufficio/LETTURE-banco1-20270304-101500-2.TXT" "$uffici/.preleva-letture-banco1.Ab12Cd/"
ln -s "$ufficio" "$uffici/altro"
ln -s banco1 "$uffici/banco1bis"
echo "the clerk's own" >"$mie/GIORNO-20270304.xlsx"
: >"$cartella/attese-uffici"
for riga in "09:30:00||banco1/LETTURE-20270304-093000.TXT|C" "09:30:00||banco2/LETTURE-20270304-093000.TXT|C" \
  "10:15:00|banco1|banco1/LETTURE-banco1-20270304-101500.TXT|A" "11:00:00|07|banco2/LETTURE-07-20270304-110000.TXT|B"; do
  IFS='|' read -r ora marchio nome l <<<"$riga"
  while IFS= read -r cella; do
    printf '2027-03-04 %s\t%s\t%s\t%s\n' "$ora" "$marchio" "$cella" "$nome" >>"$cartella/attese-uffici"
  done <"$cartella/celle-$l"
done
ls -AlR "$uffici" >"$cartella/uffici-prima"
esito=0
"$preleva_letture" --day --to "$mie" "$uffici" 2027-03-04 >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] && [ ! -s "$cartella/err" ] || fallito "--day of the office's folders: status $esito"
[ "$(cat "$cartella/out")" = "2027-03-04: $(wc -l <"$cartella/attese-uffici") readings of 4 fetches in $mie/GIORNO-20270304-2.xlsx" ] ||
  fallito "--day of the office's folders: '$(cat "$cartella/out")'"
controlla "$mie/GIORNO-20270304-2.xlsx" "$cartella/attese-uffici"
[ "$(cat "$mie/GIORNO-20270304.xlsx")" = "the clerk's own" ] || fallito "--to: the clerk's own workbook changed"
[ "$(ls -A "$mie")" = "GIORNO-20270304-2.xlsx
GIORNO-20270304.xlsx" ] || fallito "--to: the folder now holds $(ls -A "$mie")"
ls -AlR "$uffici" | cmp -s - "$cartella/uffici-prima" || fallito "--to: the office's folders changed"
riuscito
