#!/usr/bin/env bash
# How soon a line served all day notices a terminal's F3: the real
# `preleva-letture --serve` on a serial line held to 9600 baud (a pty pair
# paced to 960 bytes a second each way by bench/linea_seriale.py), the real
# MORVIKB on the other end in tmux with 20 readings, F3 pressed at a random
# moment of the service's wait (it asks every 2 s), what waits unread at the
# terminal's end thrown away first, as a real line loses it. Measured from F3 (the
# moment tmux is told to send it) to the service's fetch starting (its
# answer to the I packet came: the fetch's work folder appears) and to the
# archive (named in the folder, before the terminal is told to remove its
# copy). The baseline, in the same run and on the same line: a plain
# C-Kermit client (set line, set speed, set carrier-watch off, set flow
# none, set file type binary, retrieve, finish) started with F3, F3 to its
# end. Medians of M90_BENCH_GIRI (5) rounds each; the notice's worst round
# too.
#                                       target: F3 noticed <= 3 s, every round
#   bash bench/preleva_f3.sh BUILD_DIR      (or: bench/run.sh preleva_f3)
set -euo pipefail
command -v kermit >/dev/null || { echo "kermit is missing (scripts/dipendenze.sh installs ckermit)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
giri=${M90_BENCH_GIRI:-5}
preleva=$build/preleva-letture
lavoro=$(mktemp -d /tmp/m90-bench-preleva_f3-XXXXXX)
presa=m90-bench-f3-$$
linea=
servizio=
pulisci() {
    tmux -L "$presa" kill-server 2>/dev/null || true
    [ -z "$servizio" ] || { kill "$servizio" 2>/dev/null; wait "$servizio" 2>/dev/null; }
    [ -z "$linea" ] || { kill "$linea" 2>/dev/null; wait "$linea" 2>/dev/null; }
    rm -rf "$lavoro"
}
trap pulisci EXIT
mkdir "$lavoro/linea"
python3 "$(dirname "$0")/linea_seriale.py" 9600 "$lavoro/linea" &
linea=$!
for _ in $(seq 200); do [ -e "$lavoro/linea/pronta" ] && break; sleep 0.05; done
[ -e "$lavoro/linea/pronta" ] || { echo "the paced line never came up"; exit 1; }
disco=$lavoro/disco
mkdir "$disco" "$lavoro/servito" "$lavoro/a_mano"
cp "$build/LOGO2.MAT" "$disco/"

secondi() { awk -v u="$1" 'BEGIN { printf "%.2f", u / 1e6 }'; }
schermo() { tmux -L "$presa" capture-pane -p -t t 2>/dev/null || true; }
aspetta() {  # TEXT
    local _
    for _ in $(seq 1500); do schermo | grep -qF -- "$1" && return 0; sleep 0.02; done
    echo "never shown: $1"
    schermo
    exit 1
}
# The program at its menu with 20 readings, a fresh one each round.
terminale() {
    local i
    tmux -L "$presa" kill-server 2>/dev/null || true
    for i in $(seq 20); do printf '%014d\r\n' $((i * 7919 + RANDOM)); done >"$disco/LETTURE.TXT"
    tmux -L "$presa" -f /dev/null new-session -d -s t -x 80 -y 24 \
        "cd '$disco' && exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none M90_KERMIT_LINE='$lavoro/linea/terminale' M90_KERMIT_SPEED=9600 '$build/MORVIKB'"
    aspetta "F3 - Trasmissione"
}
# What waits at the terminal's end, unread, thrown away, as a real line
# loses what comes while nothing listens at the far end: the pty pair would
# otherwise keep every probe written meanwhile, and the terminal's server
# would answer a stale one at once.
svuota() {
    python3 -c 'import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
termios.tcflush(fd, termios.TCIFLUSH)' "$lavoro/linea/terminale"
}
# After a fetch: the deletion prompt answered, the program ended.
dopo() {
    aspetta "cancellare"
    tmux -L "$presa" send-keys -t t 1
    aspetta "Cancellati"
}
# The archives in FOLDER, counted into $quanti (no program started).
conta() {  # FOLDER
    local f
    quanti=0
    for f in "$1"/LETTURE-*.TXT; do [ -e "$f" ] && quanti=$((quanti + 1)); done
    return 0
}
# Polls (every 2 ms, no program started) until FOLDER holds more than N
# archives, noting when the work folder PATTERN first appears: $avviso and
# $archivio, in microseconds from $t0.
misura() {  # FOLDER N PATTERN
    local f ora _
    avviso=0
    for _ in $(seq 30000); do
        ora=${EPOCHREALTIME/[.,]/}
        if [ $avviso = 0 ] && [ -n "$3" ]; then
            for f in $3; do [ -d "$f" ] && avviso=$((ora - t0)); done
        fi
        conta "$1"
        if [ $quanti -gt "$2" ]; then
            archivio=$((ora - t0))
            return 0
        fi
        read -r -t 0.002 -u "$fermo" _ || :
    done
    echo "no archive within 60 s"
    exit 1
}
mkfifo "$lavoro/fermo"
exec {fermo}<>"$lavoro/fermo"
mediana() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The service's rounds.
setsid "$preleva" --serve --speed 9600 "$lavoro/linea/ufficio" "$lavoro/servito" 2>"$lavoro/servizio.log" &
servizio=$!
: >"$lavoro/avvisi"
: >"$lavoro/archivi"
for _ in $(seq "$giri"); do
    terminale
    # A random moment of the service's wait, which asks every 2 s.
    sleep "$((RANDOM % 2)).$((RANDOM % 10))"
    conta "$lavoro/servito"
    n=$quanti
    svuota
    t0=${EPOCHREALTIME/[.,]/}
    tmux -L "$presa" send-keys -t t F3
    misura "$lavoro/servito" "$n" "$lavoro/servito/.preleva-letture-ufficio.??????"
    echo "$avviso" >>"$lavoro/avvisi"
    echo "$archivio" >>"$lavoro/archivi"
    dopo
done
kill -TERM "$servizio"
wait "$servizio" || { echo "the service ended with status $?"; exit 1; }
servizio=

# A plain C-Kermit client started with F3, as a clerk would who is at the
# PC when the operator docks: it sends its first packet at once, and the
# terminal's server finds it waiting as it starts, so that F3 is "noticed"
# as soon as the terminal can answer. F3 to its end (RETRIEVE and FINISH
# done).
: >"$lavoro/semplice.t"
for _ in $(seq "$giri"); do
    terminale
    sleep "$((RANDOM % 2)).$((RANDOM % 10))"
    rm -f "$lavoro/a_mano/LETTURE.TXT"
    svuota
    t0=${EPOCHREALTIME/[.,]/}
    tmux -L "$presa" send-keys -t t F3
    (cd "$lavoro/a_mano" && exec kermit -Y -H -B -C "set line $lavoro/linea/ufficio, set speed 9600, set carrier-watch off, set flow none, set file type binary, retrieve LETTURE.TXT, finish, exit" \
        </dev/null >"$lavoro/semplice.log" 2>&1) || { echo "the plain client failed: $(cat "$lavoro/semplice.log")"; exit 1; }
    echo $((${EPOCHREALTIME/[.,]/} - t0)) >>"$lavoro/semplice.t"
    [ "$(wc -l <"$lavoro/a_mano/LETTURE.TXT")" = 20 ] || { echo "the plain client fetched $(wc -l <"$lavoro/a_mano/LETTURE.TXT") readings"; exit 1; }
    dopo
done

peggiore=$(sort -n "$lavoro/avvisi" | tail -n 1)
avviso=$(mediana <"$lavoro/avvisi")
archivio=$(mediana <"$lavoro/archivi")
semplice=$(mediana <"$lavoro/semplice.t")
elenco() { sort -n "$1" | while read -r v; do printf '%s ' "$(secondi "$v")"; done | sed 's/ $//'; }
echo "9600 baud, $giri rounds: F3 to the service's fetch started (its probe answered): median $(secondi "$avviso") s, worst $(secondi "$peggiore") s ($(elenco "$lavoro/avvisi"))   target <= 3 s"
echo "F3 to the archive named: --serve median $(secondi "$archivio") s ($(elenco "$lavoro/archivi")); a plain C-Kermit client started with F3, to its RETRIEVE and FINISH done: median $(secondi "$semplice") s ($(elenco "$lavoro/semplice.t")); --serve - client: $(secondi $((archivio - semplice))) s"
[ "$peggiore" -le 3000000 ] || { echo "missed: F3 noticed after $(secondi "$peggiore") s" >&2; exit 1; }
