#!/usr/bin/env bash
# Power cuts: the real MORVIKB and MORVIK in tmux, SIGKILLed at random
# moments of a burst of scans (a scanner FIFO), of a backup rotation (F2 '1')
# and of a transmission (F3, the office script's C-Kermit on 127.0.0.1), then
# started again on the same disk. After every cut each readings file holds
# whole records only, every code the screen had acknowledged is in some file
# (or with the PC, which fetched it), and only the oldest generation goes.
# Usage: corrente.sh BUILD_DIR SOURCE_DIR
# M90_TAGLI sets the cuts per worker (8 workers, 4 per program; default 26).
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
sorgenti=$(cd "${2:?source folder}" && pwd)
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
for t in tmux kermit python3; do
  command -v "$t" >/dev/null || { echo "$t missing" >&2; exit 1; }
done
verifica="$sorgenti/tests/e2e/verifica_corrente.py"
preleva="$sorgenti/pc/preleva-letture"
tagli=${M90_TAGLI:-26}
lavoratori=8
base=$(mktemp -d /tmp/m90-e2e-corrente-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
. "$(dirname "$0")/aiuti/ascolto.sh"

# The workers' servers go by themselves (tmux_inizio); their other children here.
pulisci() {
  jobs -p | xargs -r kill -9 2>/dev/null
  rm -rf "$base"
}
tmux_inizio corrente pulisci

# One terminal with its own disk, cut `tagli` times.
lavora() {
  local id=$1 programma=$2 fisso=$3
  local cartella=$base/w$id disco=$base/w$id/disk pc=$base/w$id/pc
  local porta
  porta=$(porta_libera) || return 1
  local seq=0 k
  RANDOM=$(( ($$ * 31 + id * 7919) % 32768 ))
  mkdir -p "$disco" "$pc"
  mkfifo "$cartella/SCANNER"
  : >"$cartella/confermati"
  # This worker runs in a subshell of its own: its server, and its failure
  # report, which names it.
  tmux_usa "w$id"
  fallito() {
    echo "FAIL w$id: $*; the screen:"
    schermo
    return 1
  }
  for k in $(seq 1 "$tagli"); do
    tm new-session -d -s m90 -x 100 -y 40 \
      "cd '$disco' && LANG=C.UTF-8 M90_SCANNER='$cartella/SCANNER' M90_KERMIT_PORT=$porta M90_KERMIT_TIMEOUT=20 exec $(programma "$programma")"
    aspetta "F1 - Acquisizione" || return 1
    local pid
    pid=$(tm display -p -t m90 '#{pane_pid}')
    addormentato  # the start drops a key that waits as the menu comes up
    local tipo=raffica scelta=$((RANDOM % 4)) attesa
    if [ -e "$disco/LETTURE.TXT" ]; then
      [ $scelta -eq 2 ] && tipo=rotazione
      [ $scelta -eq 3 ] && tipo=trasmissione
    fi
    local argomenti=()
    case $tipo in
      raffica)
        local inizio n c
        inizio=$(python3 "$verifica" conteggio "$disco")
        n=$((200 + RANDOM % 600))
        : >"$cartella/raffica"
        for c in $(seq 1 $n); do printf 'W%d-%06d\n' "$id" $((seq + c)) >>"$cartella/raffica"; done
        seq=$((seq + n))
        tasti F1
        aspetta "[$(printf %04d "$inizio")]" || return 1
        timeout 5 cat "$cartella/raffica" >"$cartella/SCANNER"
        # Around a millisecond a record here: most cuts fall inside the burst.
        attesa=$(printf '0.%03d' $((RANDOM % n)))
        sleep "$attesa"
        schermo >"$cartella/schermo"
        kill -9 "$pid"
        argomenti=("$cartella/schermo" "$cartella/raffica" "$inizio")
        ;;
      rotazione)
        tasti F2
        aspetta "ELIMINAZIONE" || return 1
        python3 "$verifica" prima-rotazione "$cartella" "$disco" "$pc" "$fisso" || return 1
        # The five steps take about a millisecond: half the cuts come at once
        # behind the key, the rest within 6 ms.
        attesa=$(printf '0.%04d' $((RANDOM % 60)))
        if [ $((RANDOM % 2)) -eq 0 ]; then
          attesa=0
          tasti 1
          kill -9 "$pid"
        else
          tasti 1
          sleep "$attesa"
          kill -9 "$pid"
        fi
        ;;
      trasmissione)
        python3 "$verifica" prima-trasmissione "$cartella" "$disco" "$pc" "$fisso" || return 1
        tasti F3
        aspetta "Kermit: waiting" || return 1
        local tieni=()
        [ $((RANDOM % 2)) -eq 0 ] && tieni=(--keep)
        timeout -s KILL 20 bash "$preleva" "${tieni[@]}" "127.0.0.1:$porta" "$pc" >>"$cartella/pc.log" 2>&1 &
        local cliente=$!
        attesa=$(printf '0.%03d' $((RANDOM % 600)))
        sleep "$attesa"
        kill -9 "$pid"
        wait "$cliente" 2>/dev/null
        ;;
    esac
    # The pane goes with the program.
    aspetta_chiusa 5 || true
    tmux_fine "$M90_PRESA"
    local esito
    esito=$(python3 "$verifica" dopo "$cartella" "$disco" "$pc" "$fisso" "$tipo" "${argomenti[@]}") || {
      echo "w$id cut $k ($tipo after ${attesa}s): $esito"
      ls -l "$disco"
      return 1
    }
    echo "w$id cut $k ($tipo after ${attesa}s): $esito"
  done
}

pids=()
for w in $(seq 1 $lavoratori); do
  if [ $((w % 2)) -eq 1 ]; then
    lavora "$w" MORVIKB 1 >"$base/w$w.log" 2>&1 &
  else
    lavora "$w" MORVIK 0 >"$base/w$w.log" 2>&1 &
  fi
  pids+=($!)
done
falliti=0
for w in $(seq 1 $lavoratori); do
  wait "${pids[$((w - 1))]}" || falliti=$((falliti + 1))
done
cat "$base"/w*.log
tipi=$(cat "$base"/w*.log | grep -o '^w[0-9]* cut [0-9]* ([a-z]*' | awk '{print $4}' | sort | uniq -c | tr -d '(' | xargs)
totale=$(cat "$base"/w*.log | grep -c '^w[0-9]* cut [0-9]* .*ok:')
perdite=$(cat "$base"/w*/perdite 2>/dev/null | awk '{n[$1]+=$2} END {for (k in n) printf "%s %d; ", k, n[k]}')
echo "cuts: $totale whole ($tipi); dropped by design: ${perdite:-none}"
if [ $falliti -ne 0 ]; then
  fallito "$falliti of $lavoratori terminals lost or broke readings"
fi
riuscito
