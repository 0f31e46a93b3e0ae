#!/usr/bin/env bash
# The office that runs itself: four cradle lines (pty pairs held to 9600
# baud by bench/linea_seriale.py) served at once, each by the service's own
# command line as its unit runs it: a user with no home and nologin as its
# shell, through setpriv with no new privileges, the unit's environment
# only (env -i), its environment file read as systemd reads it (KEY=VALUE,
# quotes taken off, nothing expanded), ExecStart's words
#   preleva-letture --serve --speed ${SPEED} $OPTIONS --label INSTANCE LINE /var/lib/preleva-letture/INSTANCE
# (here LINE a link like udev's /dev/m90/INSTANCE and the folder one of
# the script's), started in / and its standard error the journal. On each
# line a terminal of its own: MORVIKB and MORVIK on the PC, MORVIKB.COM and
# MORVIK.COM in build/M90. Each docks five times, in a random order, with
# readings of its own typed code by code, the terminals' codes interleaved.
# Once, one service is killed with SIGKILL, its whole tree (as systemd kills
# a unit's control group), while its fetch's file is arriving, and started
# again. Afterwards every reading scanned is in exactly one archive, each
# archive exactly one dock's readings (none partial), named by its line in
# its line's folder, with the CSV and workbook its options ask for; each
# terminal's files are as a transfer that took the readings and a deletion
# leave them (the last three docks' readings in the backups, nothing
# offered or held aside); no lock of a line is left.
# Usage: preleva_ufficio.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
for comando in tmux kermit setsid setpriv python3; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
for p in MORVIKB MORVIK M90 dos/MORVIKB.COM dos/MORVIK.COM; do
  [ -f "$build/$p" ] || { echo "SKIP: $build/$p is not built (the office's terminals are both forms)"; exit 77; }
done
[ -x /usr/sbin/nologin ] || { echo "SKIP: no /usr/sbin/nologin"; exit 77; }
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva_ufficio-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/blocchi.sh"
linee=(banco1 banco2 banco3 banco4)
declare -A programma=([banco1]=MORVIKB [banco2]=MORVIK [banco3]=MORVIKB.COM [banco4]=MORVIK.COM)
declare -A servizio=() linea_py=()
tenute=()
pulisci() {
  local p
  for p in "${servizio[@]}"; do uccidi_albero "$p"; done
  for p in "${linea_py[@]}" "${tenute[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio preleva_ufficio pulisci
M90_ATTESA=60
da_mostrare() {
  local l
  for l in "${linee[@]}"; do
    tmux_usa "$l"
    echo "-- $l's screen:"
    schermo
    mostra_file "$cartella/$l.journal" "$cartella/disco-$l/err"
  done
}

# A process and all its descendants, whatever their group or session: the
# fetch runs in a session of its own.
albero() {  # PID
  local coda=("$1") p f figli
  while [ ${#coda[@]} -gt 0 ]; do
    p=${coda[0]}
    coda=("${coda[@]:1}")
    [ -d "/proc/$p" ] || continue
    echo "$p"
    for f in "/proc/$p/task/"*/children; do
      read -ra figli <"$f" 2>/dev/null || true
      coda+=("${figli[@]}")
    done
  done
}
# As systemd ends a unit's control group: all of it stopped at once, then
# SIGKILL.
uccidi_albero() {  # PID
  local tutti
  mapfile -t tutti < <(albero "$1")
  [ ${#tutti[@]} -gt 0 ] || return 0
  kill -STOP "${tutti[@]}" 2>/dev/null || true
  kill -KILL "${tutti[@]}" 2>/dev/null || true
}

# A line: two pty ends held to 9600 baud, whose numbers carry no lock of
# another run (a pair that does is kept open meanwhile, so that the next
# one gets other numbers).
linea_libera() {  # LABEL
  local d=$cartella/linea-$1 prova pid ok e b chi _
  for prova in $(seq 10); do
    rm -rf "$d"
    mkdir "$d"
    python3 "$sorgenti/bench/linea_seriale.py" 9600 "$d" &
    pid=$!
    for _ in $(seq 200); do [ -e "$d/pronta" ] && break; sleep 0.05; done
    [ -e "$d/pronta" ] || fallito "$1: the paced line never came up"
    ok=1
    for e in terminale ufficio; do
      b=$(blocco_di "$d/$e")
      [ -f "$b" ] || continue
      chi=$(pid_del_blocco "$d/$e")
      if { [[ $chi =~ ^[0-9]+$ ]] && [ -e "/proc/$((10#$chi))" ]; } || [ ! -O "$b" ]; then ok=0; else rm -f -- "$b"; fi
    done
    if [ $ok = 1 ]; then
      linea_py[$1]=$pid
      return 0
    fi
    tenute+=("$pid")
  done
  echo "SKIP: 10 paced lines in a row carry other runs' locks"
  exit 77
}

# The environment file as systemd reads it: KEY=VALUE lines, blanks around
# them and lines of # or ; left out, a value's enclosing quotes taken off,
# nothing expanded. Printed as KEY=VALUE, one a line.
ambiente_unita() {  # FILE
  local riga chiave valore
  while IFS= read -r riga || [ -n "$riga" ]; do
    riga=${riga#"${riga%%[![:space:]]*}"}
    case $riga in '' | '#'* | ';'*) continue ;; esac
    [[ $riga == *=* ]] || fallito "$1: '$riga' is no KEY=VALUE"
    chiave=${riga%%=*}
    chiave=${chiave%"${chiave##*[![:space:]]}"}
    valore=${riga#*=}
    valore=${valore#"${valore%%[![:space:]]*}"}
    valore=${valore%"${valore##*[![:space:]]}"}
    if [[ $valore =~ ^\"(.*)\"$ ]] || [[ $valore =~ ^\'(.*)\'$ ]]; then valore=${BASH_REMATCH[1]}; fi
    [[ $chiave =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || fallito "$1: '$chiave' is no variable's name"
    printf '%s=%s\n' "$chiave" "$valore"
  done <"$1"
}

# Each line's settings, as an office writes /etc/preleva-letture/INSTANCE.conf:
# none, a CSV, a CSV and a workbook (when python3-xlsxwriter is there),
# quoted and commented as people write them.
mkdir -p "$cartella/etc" "$cartella/dev/m90" "$cartella/lib"
: >"$cartella/etc/banco1.conf"
printf 'SPEED=9600\nOPTIONS=--csv\n' >"$cartella/etc/banco2.conf"
libro=--xlsx
python3 -c 'import xlsxwriter' 2>/dev/null || libro=
printf '# the counting room\n; its own workbook\n  OPTIONS="--csv %s"\n' "$libro" >"$cartella/etc/banco3.conf"
printf "SPEED = 9600\nOPTIONS='--csv'\n" >"$cartella/etc/banco4.conf"

# The unit's command line for INSTANCE, as words in ${comando_$l[@]}, and
# its environment in ${ambiente_$l[@]}: systemd's ${SPEED} is one word,
# $OPTIONS split at blanks.
declare -A opzioni_di=()
unita() {  # INSTANCE
  local l=$1 speed=9600 options= v
  local -a amb=() parole=()
  mapfile -t amb < <(ambiente_unita "$cartella/etc/$l.conf")
  for v in "${amb[@]}"; do
    case $v in SPEED=*) speed=${v#SPEED=} ;; OPTIONS=*) options=${v#OPTIONS=} ;; esac
  done
  read -ra parole <<<"$options"
  opzioni_di[$l]=" ${parole[*]} "
  eval "ambiente_$l=(SPEED=\"\$speed\" \"\${amb[@]}\")"
  eval "comando_$l=(\"\$preleva_letture\" --serve --speed \"\$speed\" \"\${parole[@]}\" --label \"\$l\" \"\$cartella/dev/m90/\$l\" \"\$cartella/lib/\$l\")"
}
servi() {  # INSTANCE: its service, started as the unit starts it
  local l=$1
  local -n amb=ambiente_$l com=comando_$l
  (
    cd / || exit 1
    exec setsid setpriv --reuid="$(id -u)" --regid="$(id -g)" --keep-groups --no-new-privs \
      env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin HOME=/nonexistent SHELL=/usr/sbin/nologin \
      USER=preleva-letture LOGNAME=preleva-letture "${amb[@]}" "${com[@]}"
  ) </dev/null >/dev/null 2>>"$cartella/$l.journal" &
  servizio[$l]=$!
}
# The program on line $1's terminal, as the form it is in.
forma_di() { case ${programma[$1]} in *.COM) echo dos ;; *) echo nativo ;; esac; }
comando_terminale() {
  case ${programma[$1]} in
    *.COM) printf '%q %q' "$build/M90" "$build/dos/${programma[$1]}" ;;
    *) printf '%q' "$build/${programma[$1]}" ;;
  esac
}
usa() { tmux_usa "$1"; M90_FORMA=$(forma_di "$1"); }

for l in "${linee[@]}"; do
  linea_libera "$l"
  ln -s "$(readlink -f "$cartella/linea-$l/ufficio")" "$cartella/dev/m90/$l"
  mkdir -m 750 "$cartella/lib/$l"
  mkdir "$cartella/disco-$l"
  cp "$build/LOGO2.MAT" "$cartella/disco-$l/"
  usa "$l"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $cartella/disco-$l && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_LINE=$cartella/linea-$l/terminale M90_KERMIT_SPEED=9600 M90_KERMIT_TIMEOUT=60 M90_AUDIO=none $(comando_terminale "$l") 2>err; echo \$? >rc; sleep 120"
  unita "$l"
  servi "$l"
done
for l in "${linee[@]}"; do
  usa "$l"
  aspetta "F3 - Trasmissione"
  addormentato
done

mescola() { printf '%s\n' "$@" | shuf; }
: >"$cartella/scansionati"
mkdir "$cartella/aggancio"
# Two services killed, at two docks of their lines (not the last, whose
# leftovers no later fetch would meet): one while its fetch's file arrives
# (nothing archived yet), one once its journal says "archived, removal not
# yet confirmed" (the terminal may still offer the same copy).
giri=5
declare -A giro_di=() punto_di=()
# The second is a line with a CSV, which its fetch writes after the removal.
secondo=$(mescola banco2 banco3 banco4 | head -n 1)
primo=$(for l in "${linee[@]}"; do [ "$l" = "$secondo" ] || echo "$l"; done | shuf | head -n 1)
g=$((2 + RANDOM % 3))
giro_di[$primo]=$g
punto_di[$primo]=file
giro_di[$secondo]=$((2 + (g - 2 + 1 + RANDOM % 2) % 3))
punto_di[$secondo]=journal
# In the background, from before F3: the service of line $1 killed at its
# point, what was seen there then written to $cartella/ucciso-$1.
sorveglia() {  # LINE
  local l=$1 visto= f j ultimo _
  j=$cartella/lib/$l/.preleva-letture-$l.journal
  for _ in $(seq 6000); do
    if [ "${punto_di[$l]}" = file ]; then
      for f in "$cartella/lib/$l"/.preleva-letture-"$l".??????/LETTURE.TXT; do [ -e "$f" ] && visto=$f; done
    elif [ -f "$j" ]; then
      ultimo=$(tail -n 1 -- "$j" 2>/dev/null) || ultimo=
      [[ $ultimo != *" archived "* ]] || visto="$j: $ultimo"
    fi
    [ -z "$visto" ] || break
    sleep 0.01
  done
  [ -n "$visto" ] || { echo never >"$cartella/ucciso-$l"; return; }
  uccidi_albero "${servizio[$l]}"
  echo "$visto" >"$cartella/ucciso-$l"
}
for k in $(seq $giri); do
  # Every terminal at its acquisition page.
  declare -A contati=()
  for l in $(mescola "${linee[@]}"); do
    usa "$l"
    tasti F1
    aspetta "Num.Rec.: [0000]"
    addormentato
    contati[$l]=0
  done
  # One to four readings each, typed a code at a time, the terminals'
  # codes interleaved.
  coda=()
  for l in "${linee[@]}"; do
    n=$((1 + RANDOM % 4))
    for i in $(seq $n); do coda+=("$l $(printf '%s%d%d%05d' "${l#banco}" "$k" "$i" $((RANDOM % 100000)))"); done
  done
  while read -r l c; do
    usa "$l"
    tasti -l "$c"
    tasti Enter
    contati[$l]=$((contati[$l] + 1))
    aspetta "Num.Rec.: [$(printf '%04d' "${contati[$l]}")]"
    addormentato
    echo "$c" >>"$cartella/scansionati"
    echo "$c" >>"$cartella/aggancio/$l-$k"
  done < <(printf '%s\n' "${coda[@]}" | shuf)
  # Back to the menu, then F3 on each, in a random order.
  for l in $(mescola "${linee[@]}"); do
    usa "$l"
    tasti F4
    aspetta "F3 - Trasmissione"
    addormentato
  done
  for v in "${!giro_di[@]}"; do
    [ "${giro_di[$v]}" != "$k" ] || sorveglia "$v" &
  done
  for l in $(mescola "${linee[@]}"); do
    usa "$l"
    tasti F3
    sleep "0.$((RANDOM % 5))"
  done
  for v in "${!giro_di[@]}"; do
    [ "${giro_di[$v]}" = "$k" ] || continue
    for _ in $(seq 1400); do [ -s "$cartella/ucciso-$v" ] && break; sleep 0.05; done
    visto=$(cat "$cartella/ucciso-$v" 2>/dev/null) || visto=
    [ -n "$visto" ] && [ "$visto" != never ] || fallito "$v, dock $k: never saw its fetch at ${punto_di[$v]}"
    wait "${servizio[$v]}" 2>/dev/null || true
    echo "-- killed here (SIGKILL, mid-fetch: $visto)" >>"$cartella/$v.journal"
    servi "$v"
  done
  # Each terminal's outcome; 1 at the deletion prompt once the PC took its
  # copy. A transfer the PC left before it took it ends with the copy left:
  # 0, and F3 again.
  for l in $(mescola "${linee[@]}"); do
    usa "$l"
    for prova in 1 2 3; do
      aspetta "cancellare"
      if sullo_schermo "copy removed" 1; then break; fi
      [ "${giro_di[$l]:-}" = "$k" ] || fallito "$l, dock $k: the PC did not take the copy"
      addormentato
      tasti 0
      aspetta "F3 - Trasmissione"
      addormentato
      tasti F3
    done
    n=$(wc -l <"$cartella/aggancio/$l-$k")
    parola=readings
    [ "$n" != 1 ] || parola=reading
    sullo_schermo "Kermit: PC fetched $n $parola, copy removed" 1 ||
      fallito "$l, dock $k: not the terminal's outcome of its readings fetched"
    addormentato
    tasti 1
    aspetta "Cancellati"
    addormentato
    tasti Escape
    aspetta "F3 - Trasmissione"
    addormentato
  done
done

# SIGTERM between fetches: each service ends at once, with status 0.
for l in "${linee[@]}"; do
  kill -TERM "${servizio[$l]}"
  esito=0
  wait "${servizio[$l]}" || esito=$?
  unset "servizio[$l]"
  [ $esito = 0 ] || fallito "$l: the service ended with status $esito on SIGTERM"
done

# The readings of an archive as the terminal wrote them: one a line, the
# fixed records' padding left out.
codici() { tr -d '\r' <"$1" | sed 's/ *$//'; }
: >"$cartella/archiviati"
declare -A archivio_di=()
for l in "${linee[@]}"; do
  dir=$cartella/lib/$l
  for f in "$dir"/* "$dir"/.[!.]*; do
    [ -e "$f" ] || continue
    nome=${f##*/}
    [[ $nome =~ ^LETTURE-$l-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.(TXT|csv|xlsx)$ ]] || fallito "$l: $nome in its folder"
    case $nome in
      *.TXT)
        base=${f%.TXT}
        codici "$f" >>"$cartella/archiviati"
        # Exactly one dock's readings, and that dock's only.
        codici "$f" | sort >"$cartella/questo"
        uno=
        for a in "$cartella/aggancio/$l"-*; do
          if sort "$a" | cmp -s - "$cartella/questo"; then uno=$a; break; fi
        done
        [ -n "$uno" ] || fallito "$nome is no dock's readings: $(tr '\n' ' ' <"$cartella/questo")"
        mv "$uno" "$uno.archiviato"
        archivio_di[${uno##*/}]=$f
        if [[ ${opzioni_di[$l]} == *" --csv "* ]]; then
          [ -f "$base.csv" ] || fallito "$nome: no CSV"
          { echo code; codici "$f"; } | sed 's/.*/"&"/' | cmp -s - <(tr -d '\r' <"$base.csv") ||
            fallito "$nome: its CSV is not its readings"
        else
          [ ! -e "$base.csv" ] || fallito "$nome: a CSV not asked for"
        fi
        if [[ ${opzioni_di[$l]} == *" --xlsx "* ]]; then
          python3 -c 'import sys, zipfile; sys.exit(not zipfile.is_zipfile(sys.argv[1]))' "$base.xlsx" ||
            fallito "$nome: no workbook"
        else
          [ ! -e "$base.xlsx" ] || fallito "$nome: a workbook not asked for"
        fi
        # Said once in the journal, unless it was the killed fetch's.
        n=$(wc -l <"$f")
        parola=readings
        [ "$n" != 1 ] || parola=reading
        n=$(grep -c -F ": $l ($cartella/dev/m90/$l): $n $parola in $f, " "$cartella/$l.journal") || true
        if [ "$n" != 1 ] && ! { [ "$n" = 0 ] && [ -n "${giro_di[$l]:-}" ]; }; then
          fallito "$nome: said $n times in the journal"
        fi
        ;;
    esac
  done
  rimasti=$(ls "$cartella/aggancio/$l"-* | grep -v '\.archiviato$') && fallito "$l: docks not archived: $rimasti"
done
sort "$cartella/scansionati" >"$cartella/attesi"
sort "$cartella/archiviati" >"$cartella/tenuti"
diff -u "$cartella/attesi" "$cartella/tenuti" >&2 || fallito "the readings archived are not those scanned, once each"

# Each terminal: nothing offered, nothing held aside, the readings deleted
# into the backups, newest first, as they were archived.
for l in "${linee[@]}"; do
  d=$cartella/disco-$l
  for f in LETTURE.TXT LETTURE.OK TMP.000; do
    [ ! -e "$d/$f" ] || fallito "$l: $f left on the terminal"
  done
  for g in 0 1 2; do
    k=$((giri - g))
    cmp -s "$d/LETTURE.00$g" "${archivio_di[$l-$k]}" || fallito "$l: LETTURE.00$g is not the readings of dock $k as archived"
  done
done
rimasti=$(for l in "${linee[@]}"; do senza_blocchi "$cartella/linea-$l/terminale" "$cartella/linea-$l/ufficio"; done) ||
  fallito "locks left: $rimasti"
uccisi=
for v in "${!giro_di[@]}"; do
  dopo=$(awk '/^-- killed/ { k = 1; next } k && / s$/ { sub(/^[^)]*\): /, ""); print; exit }' "$cartella/$v.journal")
  uccisi+="; $v killed at dock ${giro_di[$v]} (${punto_di[$v]}), then: $dopo"
done
riuscito "$(cat "$cartella/lib"/*/*.TXT | wc -l) readings in $(ls "$cartella/lib"/*/*.TXT | wc -l) archives$uccisi"
