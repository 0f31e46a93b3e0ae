#!/usr/bin/env bash
# The office's service: one `preleva-letture --serve` per cradle line, two
# lines (socat pty pairs at 9600 baud) into one folder, each with a terminal
# of its own that docks (F3) three times with readings of its own; the
# service of one line is killed with SIGKILL (its whole process group) while
# that terminal waits, and started again. Afterwards every reading scanned
# is in exactly one archive, named with its line's label, each archive
# whole, one line on standard error per fetch; SIGTERM between fetches ends
# a service at once with status 0.
# Usage: preleva_servizio.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux kermit socat setsid; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
preleva_letture=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-e2e-preleva_servizio-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/blocchi.sh"
pid_socat=()
declare -A servizio=()
pulisci() {
  for p in "${servizio[@]}"; do kill -KILL -- "-$p" 2>/dev/null || true; done
  for p in "${pid_socat[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$cartella"
}
tmux_inizio preleva_servizio pulisci
M90_ATTESA=60
da_mostrare() { mostra_file "$cartella"/*.log "$cartella"/disco-*/err "$cartella"/disco-*/rc; }
archivio=$cartella/archivio
mkdir "$archivio"

servi() {  # LABEL: the service of that line, in a process group of its own
  setsid "$preleva_letture" --serve --speed 9600 "$cartella/$1" "$archivio" 2>>"$cartella/$1.log" &
  servizio[$1]=$!
}
linee=(banco1 banco2)
for l in "${linee[@]}"; do
  coppia_libera "$cartella/$l-t" "$cartella/$l"
  pid_socat+=("$socat_coppia")
  mkdir "$cartella/disco-$l"
  cp "$build/LOGO2.MAT" "$cartella/disco-$l/"
  tmux_usa "$l"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $cartella/disco-$l && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_KERMIT_LINE=$cartella/$l-t M90_KERMIT_SPEED=9600 M90_AUDIO=none $(programma MORVIKB) 2>err; echo \$? >rc; sleep 60"
  aspetta "F3 - Trasmissione"
  addormentato
  servi "$l"
done

# The service holds its line locked as C-Kermit does; a line that another
# live process holds is not probed until that one lets go.
nel_log() {  # LABEL TEXT: TEXT in the line's log, within 30 s
  for _ in $(seq 600); do grep -qF -- "$2" "$cartella/$1.log" && return 0; sleep 0.05; done
  fallito "$1: '$2' never in its log: $(cat "$cartella/$1.log")"
}
for _ in $(seq 200); do
  chi=$(pid_del_blocco "$cartella/banco1")
  [ -n "$chi" ] && [ "$chi" = "${servizio[banco1]}" ] && break
  sleep 0.05
done
[ "$chi" = "${servizio[banco1]}" ] || fallito "banco1: the lock of its line names '$chi', not the service ${servizio[banco1]}"
kill -KILL -- "-${servizio[banco2]}"
wait "${servizio[banco2]}" 2>/dev/null || true
sleep 600 &
altro=$!
b=$(blocco_di "$cartella/banco2")
rm -f "$b"
printf '%10d\n' "$altro" >"$b"
servi banco2
nel_log banco2 "the line is in use by process $altro"
kill "$altro"
wait "$altro" 2>/dev/null || true
nel_log banco2 "the line is free again; serving"

: >"$cartella/scansionati"
aggancio() {  # LABEL ROUND: two readings scanned, F3, the service fetches, 1 deletes
  local l=$1 k=$2 c
  tmux_usa "$l"
  tasti F1
  aspetta "Num.Rec.: [0000]"
  addormentato
  for c in "$l$k"A "$l$k"B; do
    tasti -l "$c"
    tasti Enter
    echo "$c" >>"$cartella/scansionati"
  done
  aspetta "Num.Rec.: [0002]"
  tasti F4
  aspetta "F3 - Trasmissione"
  addormentato
  tasti F3
}
dopo_aggancio() {
  tmux_usa "$1"
  aspetta "Kermit: PC fetched 2 readings, copy removed"
  aspetta "cancellare"
  tasti 1
  aspetta "Cancellati"
  addormentato
  tasti Escape
  aspetta "F3 - Trasmissione"
  addormentato
}
for k in 1 2 3; do
  for l in "${linee[@]}"; do aggancio "$l" "$k"; done
  if [ $k = 2 ]; then
    # The service of banco1 dies while its terminal waits; started again,
    # it fetches what waits.
    kill -KILL -- "-${servizio[banco1]}"
    wait "${servizio[banco1]}" 2>/dev/null || true
    servi banco1
  fi
  for l in "${linee[@]}"; do dopo_aggancio "$l"; done
done

# SIGTERM between fetches: status 0, at once.
for l in "${linee[@]}"; do
  kill -TERM "${servizio[$l]}"
  esito=0
  wait "${servizio[$l]}" || esito=$?
  unset "servizio[$l]"
  [ $esito = 0 ] || fallito "$l: the service ended with status $esito on SIGTERM"
done

# Every reading in exactly one archive, each archive whole and named by its line.
for f in "$archivio"/*; do
  nome=${f##*/}
  [[ $nome =~ ^LETTURE-(banco[12])-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.TXT$ ]] || fallito "archive named $nome"
  l=${BASH_REMATCH[1]}
  [ "$(tr -d '\r' <"$f" | sed 's/ *$//' | grep -vc "^$l")" = 0 ] || fallito "$nome holds readings of another line"
  [ "$(wc -l <"$f")" = 2 ] || fallito "$nome holds $(wc -l <"$f") readings, not 2"
done
tr -d '\r' <<<"$(cat "$archivio"/*)" | sed 's/ *$//' | sort >"$cartella/archiviati"
sort "$cartella/scansionati" >"$cartella/attesi"
diff -u "$cartella/attesi" "$cartella/archiviati" >&2 || fallito "the readings archived are not those scanned, once each"
for l in "${linee[@]}"; do
  n=$(grep -c ": $l ($cartella/$l): 2 readings in $archivio/LETTURE-$l-" "$cartella/$l.log") || true
  [ "$n" = 3 ] || fallito "$l: $n outcome lines: $(cat "$cartella/$l.log")"
  [ ! -e "$cartella/disco-$l/LETTURE.TXT" ] || fallito "$l: the terminal still holds readings"
done

riuscito "$(ls "$archivio" | wc -l) archives"
