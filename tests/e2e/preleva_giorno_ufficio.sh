#!/usr/bin/env bash
# The office's day as a clerk takes it from the service's folders: two
# cradles' archives, each fetched by the office script run as the service's
# own user (umask 027, as its unit has it) into a folder of that user's,
# mode 750 in the service's group, inside a folder of root's. A clerk, an
# ordinary user in that group, gets one workbook of both cradles' readings
# with --to a folder of the clerk's; without --to, one line that names --to
# (status 1) and nothing written. A user outside the group is told which
# folder cannot be read, and gets no workbook short of a cradle.
# Usage: preleva_giorno_ufficio.sh BUILD_DIR SOURCE_DIR
# needs root: the archives belong to another user than the clerk who reads them
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
for comando in kermit iconv faketime setpriv; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: only root can make the archives of another user than the clerk"; exit 77; }
pitone=
for p in python3 /usr/bin/python3; do
  if command -v $p >/dev/null && $p -c 'import xlsxwriter, openpyxl' 2>/dev/null; then pitone=$p; break; fi
done
[ -n "$pitone" ] || { echo "SKIP: no python3 with xlsxwriter and openpyxl"; exit 77; }
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
# The service's user and group, the clerk (in that group) and another user
# (not in it): numbers of no account, as setpriv needs none.
servizio=${M90_UTENTE_SERVIZIO:-64990}
impiegato=$((servizio + 1))
estraneo=$((servizio + 2))
base=$(mktemp -d /tmp/m90-e2e-preleva_giorno_ufficio-XXXXXX)
chmod 755 "$base"
figli=()
pulisci() {
  for p in "${figli[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$base"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$base"/out "$base"/err "$base"/server.log; }
. "$(dirname "$0")/aiuti/ascolto.sh"
come() {  # UID GROUPS COMMAND...: the command as that user, in those groups
  local u=$1 g=--clear-groups
  [ -z "$2" ] || g=--groups=$2
  shift 2
  setpriv --reuid="$u" --regid="$u" "$g" \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$base/casa-$u" LC_ALL=C.UTF-8 "$@"
}

# /var/lib/preleva-letture: root's; in it a folder of each cradle's, the
# service user's, read by its group.
uffici=$base/var-lib-preleva-letture
mkdir -m 755 "$uffici"
for u in "$servizio" "$impiegato" "$estraneo"; do
  mkdir -m 700 "$base/casa-$u"
  chown "$u:$u" "$base/casa-$u"
done
# Each cradle's fetch: its label, the moment (the same second for both), its
# readings as the terminal holds them (MORVIKB's fixed records).
while IFS='|' read -r marchio quando letture; do
  mkdir -m 750 "$uffici/$marchio"
  chown "$servizio:$servizio" "$uffici/$marchio"
  server=$base/server-$marchio
  mkdir "$server"
  # shellcheck disable=SC2086
  printf '%-14s\r\n' $letture >"$server/LETTURE.TXT"
  chown -R "$servizio:$servizio" "$server"
  porta=$(porta_libera) || exit 1
  (cd "$server" && exec setpriv --reuid="$servizio" --regid="$servizio" --clear-groups \
    kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $porta /raw-socket, $("$comandi" | sed 's|log transactions [^,]*, ||')" \
    </dev/null >"$base/server.log" 2>&1) &
  figli+=($!)
  in_ascolto "$porta" || fallito "the server does not listen on $porta"
  come "$servizio" "" sh -c 'umask 027 && exec "$@"' sh faketime -f "@$quando" "$preleva_letture" --label "$marchio" \
    127.0.0.1:$porta "$uffici/$marchio" >"$base/out" 2>"$base/err" || fallito "the fetch of $marchio: status $?"
  grep -qx "LETTURE.TXT: 2 readings in $uffici/$marchio/LETTURE-$marchio-20270304-101500.TXT" "$base/out" ||
    fallito "the fetch of $marchio: '$(cat "$base/out")'"
  wait "${figli[-1]}" || true
done <<'EOF'
banco1|2027-03-04 10:15:00|000123 =1+1
banco2|2027-03-04 10:15:00|000123 12345678901234567890
EOF
ls -AlR "$uffici" >"$base/prima"

# The clerk, with --to: one workbook of both cradles, in the clerk's folder.
mie=$base/casa-$impiegato/Documents
come "$impiegato" "" mkdir "$mie"
esito=0
come "$impiegato" "$servizio" "$preleva_letture" --day "$uffici" 2027-03-04 --to "$mie" >"$base/out" 2>"$base/err" || esito=$?
[ $esito = 0 ] && [ ! -s "$base/err" ] || fallito "the clerk's --day --to: status $esito"
[ "$(cat "$base/out")" = "2027-03-04: 4 readings of 2 fetches in $mie/GIORNO-20270304.xlsx" ] ||
  fallito "the clerk's --day --to: '$(cat "$base/out")'"
"$pitone" - "$mie/GIORNO-20270304.xlsx" <<'PY' || fallito "the clerk's workbook"
import datetime, sys
import openpyxl

libro = openpyxl.load_workbook(sys.argv[1])
quando = datetime.datetime(2027, 3, 4, 10, 15)
attese = {
    "readings": [("time", "label", "code", "archive")] + [
        (quando, b, c, f"{b}/LETTURE-{b}-20270304-101500.TXT")
        for b, c in [("banco1", "000123"), ("banco1", "=1+1"), ("banco2", "000123"), ("banco2", "12345678901234567890")]],
    "count": [("code", "readings"), ("000123", 2), ("12345678901234567890", 1), ("=1+1", 1)],
}
errori = []
for nome, righe in attese.items():
    foglio = libro[nome]
    lette = [tuple(c.value for c in r) for r in foglio.iter_rows()]
    if lette != righe:
        errori.append(f"{nome}: {lette}, not {righe}")
    colonna = 3 if nome == "readings" else 1
    for r in foglio.iter_rows(min_col=colonna, max_col=colonna):
        if r[0].data_type != "s" or r[0].number_format != "@":
            errori.append(f"{nome} {r[0].coordinate}: {r[0].value!r} is no text cell")
for e in errori:
    print(e, file=sys.stderr)
sys.exit(1 if errori else 0)
PY

# What writes nothing: the clerk without --to, or with --to the office's
# folder (root's), and a user outside the service's group (a cradle's folder it
# cannot read), each one line on standard error.
altre=$base/casa-$estraneo/Documents
come "$estraneo" "" mkdir "$altre"
ls -A "$mie" >"$base/mie-prima"
while IFS='|' read -r chi gruppi argomenti riga; do
  eval "set -- $argomenti"
  esito=0
  come "$chi" "$gruppi" "$preleva_letture" "$@" >"$base/out" 2>"$base/err" || esito=$?
  [ $esito = 1 ] || fallito "$argomenti as $chi: status $esito, not 1"
  [ ! -s "$base/out" ] || fallito "$argomenti as $chi: standard output not empty"
  [ "$(cat "$base/err")" = "preleva-letture: $riga" ] || fallito "$argomenti as $chi: '$(cat "$base/err")', not '$riga'"
  ls -AlR "$uffici" | cmp -s - "$base/prima" || fallito "$argomenti as $chi: the office's folders changed"
  ls -A "$mie" | cmp -s - "$base/mie-prima" || fallito "$argomenti as $chi: the clerk's folder changed"
  [ -z "$(ls -A "$altre")" ] || fallito "$argomenti as $chi: $altre now holds $(ls -A "$altre")"
done <<EOF
$impiegato|$servizio|--day "$uffici" 2027-03-04|$uffici cannot be written by you: give a folder of yours for the workbook with --to DIR; no workbook written
$impiegato|$servizio|--day "$uffici" 2027-03-04 --to "$uffici"|--to $uffici: the folder cannot be written by you; no workbook written
$estraneo||--day "$uffici" 2027-03-04 --to "$altre"|$uffici/banco1 cannot be read; no workbook written
EOF
riuscito
