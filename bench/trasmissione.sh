#!/usr/bin/env bash
# A readings file of 32,767 records fetched by a C-Kermit PC over TCP loopback
# and over a pty pair (socat): through the program (bench/trasmissione: the
# filtered copy, the locked server, the names put back) against two plain
# C-Kermit processes moving the same file with the same settings, in turns.
# Prints the median session time of each, their ratio and the throughput.
# Usage: bench/trasmissione.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "$1" && pwd)
giri=${2:-7}
programma=$build/bench/trasmissione
lavoro=$(mktemp -d /tmp/m90-bench-XXXXXX)
figli=()
pulisci() {
    for p in "${figli[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$lavoro"
}
trap pulisci EXIT

# 32,767 records of 14 characters, CR LF: no brackets, so the copy the
# program offers is the very file the plain server offers.
python3 - "$lavoro/LETTURE.TXT" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(32767):
        f.write(b"%014d\r\n" % (i * 7919))
PY
dimensione=$(stat -c %s "$lavoro/LETTURE.TXT")

in_ascolto() {  # PORT: a socket listens on it
    local esa
    esa=$(printf '%04X' "$1")
    for _ in $(seq 500); do
        grep -q ":$esa 00000000:0000 0A" /proc/net/tcp && return 0
        sleep 0.01
    done
    return 1
}

porta_libera() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# One fetch by the PC; prints the session's wall time in seconds.
preleva() {  # DIR CONNECTION-COMMANDS
    local inizio fine
    rm -f "$1/LETTURE.TXT"
    inizio=$(date +%s%N)
    (cd "$1" && timeout 60 kermit -Y -H -B -C "$2, set file type binary, set transfer mode manual, set file patterns off, set receive packet-length 9024, set window 32, get LETTURE.TXT, finish, exit" </dev/null >/dev/null 2>&1)
    fine=$(date +%s%N)
    cmp -s "$1/LETTURE.TXT" "$lavoro/LETTURE.TXT" || { echo "the PC's file differs" >&2; exit 1; }
    echo "scale=4; ($fine - $inizio) / 1000000000" | bc
}

mediana() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

misura() {  # KIND
    local tipo=$1 k porta a b pty pcdir=$lavoro/pc
    mkdir -p "$pcdir"
    : >"$lavoro/prog.txt"
    : >"$lavoro/base.txt"
    for k in $(seq "$giri"); do
        for chi in prog base; do
            local cartella=$lavoro/$chi
            rm -rf "$cartella"
            mkdir -p "$cartella"
            cp "$lavoro/LETTURE.TXT" "$cartella/"
            if [ "$tipo" = tcp ]; then
                porta=$(porta_libera)
                if [ $chi = prog ]; then
                    (cd "$cartella" && exec "$programma" tcp "$porta") &
                else
                    (cd "$cartella" && exec kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $porta /raw-socket, $("$programma" comandi)" </dev/null >/dev/null 2>&1) &
                fi
                figli+=($!)
                in_ascolto "$porta"
                preleva "$pcdir" "set host 127.0.0.1 $porta /raw-socket, set reliable on, set streaming on" >>"$lavoro/$chi.txt"
            else
                a=$lavoro/pty-a; b=$lavoro/pty-b
                rm -f "$a" "$b"
                socat pty,raw,echo=0,link="$a" pty,raw,echo=0,link="$b" &
                pty=$!
                figli+=($pty)
                for _ in $(seq 300); do [ -e "$a" ] && [ -e "$b" ] && break; sleep 0.01; done
                if [ $chi = prog ]; then
                    (cd "$cartella" && exec "$programma" linea "$a" 115200) &
                else
                    (cd "$cartella" && exec kermit -Y -H -B -C "$("$programma" comandi "$a" 115200)" </dev/null >/dev/null 2>&1) &
                fi
                figli+=($!)
                sleep 0.2  # the server opens its line
                preleva "$pcdir" "set modem type none, set line $b, set speed 115200, set carrier-watch off, set flow none" >>"$lavoro/$chi.txt"
            fi
            wait "${figli[-1]}" || true
            [ "$tipo" = tcp ] || { kill "$pty" 2>/dev/null || true; wait "$pty" 2>/dev/null || true; }
        done
    done
    local p q
    p=$(mediana <"$lavoro/prog.txt")
    q=$(mediana <"$lavoro/base.txt")
    printf '%-4s program %6.3f s  plain C-Kermit %6.3f s  ratio %.3f  throughput %.0f KB/s (program), %.0f KB/s (plain)\n' \
        "$tipo" "$p" "$q" "$(echo "$p / $q" | bc -l)" "$(echo "$dimensione / 1024 / $p" | bc -l)" "$(echo "$dimensione / 1024 / $q" | bc -l)"
}

echo "LETTURE.TXT: 32767 records, $dimensione bytes; median of $giri sessions (connect, GET, FINISH)"
misura tcp
misura pty
