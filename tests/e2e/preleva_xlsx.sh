#!/usr/bin/env bash
# The office script's workbook (--xlsx) beside its CSV, from the real MORVIKB
# in a real terminal (tmux, F3, RETRIEVE), over a table of codes that a
# spreadsheet opening a CSV would change: leading zeros, 16 and 20 digits, a
# leading = + - @, what looks like a number, a date or a truth value, CP437
# letters, control bytes. Read back with openpyxl: every cell the code as
# text (a string cell of the format @), the header "code"; where LibreOffice
# is installed, also as it opens the workbook. Before that, a PC whose
# python3 cannot import xlsxwriter: one line, status 1, and the terminal
# still waits untouched.
# Usage: preleva_xlsx.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit iconv; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
# The python3 that has both (Debian's, when another comes first in PATH).
pitone=
for p in python3 /usr/bin/python3; do
  if command -v $p >/dev/null && $p -c 'import xlsxwriter, openpyxl' 2>/dev/null; then pitone=$p; break; fi
done
[ -n "$pitone" ] || { echo "SKIP: no python3 with xlsxwriter and openpyxl"; exit 77; }
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva_xlsx-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"
porta=$(porta_libera) || exit 1
pulisci() { rm -rf "$cartella"; }
tmux_inizio preleva_xlsx pulisci

da_mostrare() { mostra_file "$cartella"/out "$cartella"/err; }

# Each record as the terminal holds it (printf format and argument: %-14s a
# fixed record of MORVIKB, %s a code at its own length as MORVIK writes it),
# and the cell it must become.
disco=$cartella/disco
mkdir "$disco"
cp "$build/LOGO2.MAT" "$disco/"
: >"$disco/LETTURE.TXT"
: >"$cartella/attesi"
while IFS='|' read -r formato codice cella; do
  LC_ALL=C printf "$formato\r\n" "$(printf -- "$codice")" >>"$disco/LETTURE.TXT"
  printf '%s\n' "$cella" >>"$cartella/attesi"
done <<'EOF'
%-14s|000123|000123
%-14s|0012345678901|0012345678901
%s|12345678901234567890|12345678901234567890
%s|8001234567890123|8001234567890123
%-14s|=SUM(1)|=SUM(1)
%-14s|+39333|+39333
%-14s|-12|-12
%-14s|@A1|@A1
%-14s|1E5|1E5
%-14s|0.50|0.50
%-14s|3/4|3/4
%-14s|TRUE|TRUE
%-14s| 42| 42
%-14s|Citt\205|Città
%s|\216\231\201 \341|ÄÖü ß
%-14s|"q",x;y|"q",x;y
%-14s|A\tB|A␉B
%s|\001X\033Y\177|␁X␛Y␡
EOF
cp "$disco/LETTURE.TXT" "$cartella/letture"

tm new-session -d -s m90 -x 80 -y 24 \
  "cd $disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_PORT=$porta M90_AUDIO=none $(programma MORVIKB) 2>$cartella/prog.err; echo \$? >$cartella/rc; sleep 60"
aspetta "F3 - Trasmissione"
addormentato
ufficio=$cartella/ufficio
mkdir "$ufficio"
tasti F3
aspetta "Kermit: waiting on 127.0.0.1:$porta"

# 1. A python3 that cannot import xlsxwriter (here one that shadows it): the
# script says so before it fetches anything.
mkdir -p "$cartella/senza/xlsxwriter"
echo 'raise ImportError("no xlsxwriter here")' >"$cartella/senza/xlsxwriter/__init__.py"
esito=0
PYTHONPATH=$cartella/senza "$preleva_letture" --csv --xlsx 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 1 ] || fallito "without xlsxwriter: status $esito"
# With the line that installs it, in the form of the checkout's scripts.
installa="apt-get update && apt-get install -y --no-install-recommends python3-xlsxwriter"
grep -qxE "preleva-letture: python3-xlsxwriter is not installed \(needed by --xlsx\); install it \(as root\) with: ($installa|su -c '$installa'|sudo sh -c '$installa')" "$cartella/err" ||
  fallito "without xlsxwriter: '$(cat "$cartella/err")'"
[ ! -s "$cartella/out" ] && [ -z "$(ls -A "$ufficio")" ] || fallito "without xlsxwriter: something was kept"
sleep 0.5
schermo | grep -qF "Kermit: waiting on 127.0.0.1:$porta" || fallito "without xlsxwriter: the terminal was reached"

# 2. The fetch, with both.
esito=0
"$preleva_letture" --csv --xlsx 127.0.0.1:$porta "$ufficio" >"$cartella/out" 2>"$cartella/err" || esito=$?
[ $esito = 0 ] || fallito "--csv --xlsx: status $esito"
[ ! -s "$cartella/err" ] || fallito "--csv --xlsx: standard error not empty"
nome=$(sed -n "s|^LETTURE.TXT: 18 readings in $ufficio/\(LETTURE-[0-9]\{8\}-[0-9]\{6\}\)\.TXT\$|\1|p" "$cartella/out")
[ -n "$nome" ] || fallito "--csv --xlsx: '$(head -1 "$cartella/out")'"
[ "$(sed -n 2,3p "$cartella/out")" = "LETTURE.TXT: CSV in $ufficio/$nome.csv
LETTURE.TXT: workbook in $ufficio/$nome.xlsx" ] || fallito "--csv --xlsx: '$(cat "$cartella/out")'"
cmp -s "$ufficio/$nome.TXT" "$cartella/letture" || fallito "the fetched file differs"
[ "$(ls -A "$ufficio" | wc -l)" = 3 ] || fallito "the folder holds $(ls -A "$ufficio")"
aspetta "cancellare"
tasti 0
aspetta "F3 - Trasmissione"

# The cells, the CSV's fields and, where LibreOffice is, what it makes of the
# workbook: each the code of its line, as text.
if command -v soffice >/dev/null; then
  # Headless, with the defaults but for the CSV it writes out: UTF-8.
  HOME=$cartella soffice --headless "-env:UserInstallation=file://$cartella/lo-profilo" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$cartella/lo" "$ufficio/$nome.xlsx" >"$cartella/lo.log" 2>&1 ||
    fallito "soffice: $(cat "$cartella/lo.log")"
else
  echo "(no soffice: the workbook is not opened in LibreOffice)"
fi
"$pitone" - "$ufficio/$nome.xlsx" "$ufficio/$nome.csv" "$cartella/attesi" "$cartella/lo/$nome.csv" <<'PY' || fallito "the workbook or the CSV"
import csv, os, sys
import openpyxl

libro, testo, attesi, lo = sys.argv[1:]
with open(attesi, encoding="utf-8") as f:
    attesi = ["code"] + f.read().split("\n")[:-1]
errori = []
foglio = openpyxl.load_workbook(libro).worksheets[0]
if foglio.max_row != len(attesi) or foglio.max_column != 1:
    errori.append(f"workbook: {foglio.max_row} rows x {foglio.max_column} columns, not {len(attesi)} x 1")
for riga, atteso in enumerate(attesi, 1):
    cella = foglio.cell(riga, 1)
    if cella.value != atteso or cella.data_type != "s" or cella.number_format != "@":
        errori.append(f"workbook row {riga}: {cella.value!r} ({cella.data_type}, {cella.number_format}), not {atteso!r}")
with open(testo, encoding="utf-8", newline="") as f:
    campi = [r for r in csv.reader(f)]
if campi != [[a] for a in attesi]:
    errori.append(f"CSV: {campi}")
if os.path.exists(lo):
    with open(lo, encoding="utf-8", newline="") as f:
        visti = [r[0] if r else "" for r in csv.reader(f)]
    if visti != attesi:
        errori.append(f"LibreOffice: {visti}")
for e in errori:
    print(e, file=sys.stderr)
sys.exit(1 if errori else 0)
PY

tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/rc")"
riuscito
