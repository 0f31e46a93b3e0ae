#!/usr/bin/env bash
# What a line served with no terminal costs: the CPU (user and system, the
# whole process tree, as the kernel counts it for a parent's waited
# children, in microseconds) of `preleva-letture --serve` over
# M90_BENCH_SECONDI (30) seconds of its wait (its start left out: a run that
# long and 2 s, less one of 2 s), against today's `--wait` on the same line
# for as long, over TCP (a port nobody listens on) and over a serial line (a
# socat pty pair with nothing at the other end). The `--wait` measured is
# the loop that a C-Kermit every try made, before a serial line was probed
# with the service's own I packet: the script as it was then, taken from
# git (commit 6f7852b's parent); without git history, today's `--wait`,
# which probes a serial line as --serve does and is said so. Both notice a
# terminal within 3 s: --serve looks every 2 s, --wait tries again every
# 0.5 s after each C-Kermit it starts.
#                                       target: --serve <= 0.1 x --wait
#   bash bench/preleva_attesa.sh BUILD_DIR      (or: bench/run.sh preleva_attesa)
set -euo pipefail
command -v kermit >/dev/null || { echo "kermit is missing (scripts/dipendenze.sh installs ckermit)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
secondi=${M90_BENCH_SECONDI:-30}
preleva=$build/preleva-letture
cartella=$(mktemp -d /tmp/m90-bench-preleva_attesa-XXXXXX)
socat_pid=
trap '[ -z "$socat_pid" ] || kill "$socat_pid" 2>/dev/null; rm -rf "$cartella"' EXIT
. "$(dirname "$0")/../tests/e2e/aiuti/ascolto.sh"
porta=$(porta_libera)
socat pty,raw,echo=0,link="$cartella/terminale" pty,raw,echo=0,link="$cartella/ufficio" &
socat_pid=$!
for _ in $(seq 200); do [ -e "$cartella/ufficio" ] && break; sleep 0.05; done
mkdir "$cartella/a"
radice=$(cd "$(dirname "$0")/.." && pwd)
attesa=$cartella/preleva-letture-prima
if git -C "$radice" show 6f7852b^:pc/preleva-letture 2>/dev/null | sed 's/@PROJECT_VERSION@/prima/' >"$attesa" &&
  [ -s "$attesa" ]; then
  chmod 755 "$attesa"
  echo "--wait: the loop of a C-Kermit every try (pc/preleva-letture of 6f7852b^)"
else
  attesa=$preleva
  echo "--wait: today's (no git history here: its serial probe is --serve's own)"
fi
cpu() {  # COMMAND...: CPU seconds of its tree over $secondi s
  /usr/bin/python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.4f" % (r.ru_utime + r.ru_stime))' timeout -s TERM "$secondi" "$@"
}
mancato=0
for linea in "127.0.0.1:$porta" "$cartella/ufficio"; do
  oggi=$(cpu "$attesa" --wait $((secondi + 5)) "$linea" "$cartella/a")
  # A service runs all day: what its start costs (bash, a few programs) is
  # paid once; so its cost is that of a run $secondi s longer than another.
  corto=$(secondi=2 cpu "$preleva" --serve "$linea" "$cartella/a")
  lungo=$(secondi=$((secondi + 2)) cpu "$preleva" --serve "$linea" "$cartella/a")
  nuovo=$(awk -v a="$lungo" -v b="$corto" 'BEGIN { d = a - b; printf "%.4f", (d > 0 ? d : 0) }')
  rapporto=$(awk -v a="$nuovo" -v b="$oggi" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
  case $linea in *:*) cosa=TCP ;; *) cosa=serial ;; esac
  echo "$cosa, ${secondi} s with no terminal: --wait $oggi s of CPU, --serve $nuovo s ($rapporto x)   target <= 0.1 x"
  awk -v r="$rapporto" 'BEGIN { exit !(r > 0.1) }' && { echo "missed: $cosa" >&2; mancato=1; }
done
exit $mancato
