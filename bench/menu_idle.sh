#!/usr/bin/env bash
# At the menu, with no key pressed, MORVIKB sleeps in the kernel: CPU time
# over 10 s beside a `sleep` process measured over the same 10 s, and the
# resident memory. Then the same on the acquisition page (F1), which polls
# the keypad and a scanner FIFO. Fails above 1% CPU or at 16 MB resident and
# more.
#   bash bench/menu_idle.sh BUILD_DIR      (or: bench/run.sh menu_idle)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SECONDI=${M90_BENCH_SECONDI:-10}
T=$(mktemp -d /tmp/m90-bench-idle-XXXXXX)
S="tmux -L m90-bench-idle-$$ -f /dev/null"
riferimento=
cleanup() {
  [ -n "$riferimento" ] && kill "$riferimento" 2>/dev/null || true
  $S kill-server 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

cp "$BUILD/LOGO2.MAT" "$T/"
mkfifo "$T/SCANNER"
$S new-session -d -s m90 -x 80 -y 24 "cd $T && sh -c 'echo \$\$ >pid; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_SCANNER=$T/SCANNER $BUILD/MORVIKB'; sleep 60"
for k in $(seq 200); do
  $S capture-pane -p -t m90 | grep -qF "F3 - Trasmissione" && break
  sleep 0.05
done
$S capture-pane -p -t m90 | grep -qF "F3 - Trasmissione" || { echo "FAIL: the menu never came"; exit 1; }
pid=$(cat "$T/pid")
sleep 1000 &
riferimento=$!

# utime + stime, in clock ticks (field 14 and 15 of /proc/PID/stat).
tick() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
hz=$(getconf CLK_TCK)
esito=0
misura() {
  local p0 r0 t0 p1 r1 t1 rss hwm
  p0=$(tick "$pid"); r0=$(tick "$riferimento"); t0=$(date +%s%N)
  sleep "$SECONDI"
  p1=$(tick "$pid"); r1=$(tick "$riferimento"); t1=$(date +%s%N)
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  awk -v pagina="$1" -v p=$((p1 - p0)) -v r=$((r1 - r0)) -v hz="$hz" -v ns=$((t1 - t0)) -v rss="$rss" -v hwm="$hwm" 'BEGIN {
    s = ns / 1e9
    cpu = 100 * p / hz / s
    printf "%s idle over %.1f s: MORVIKB %d ticks (%.2f%% CPU), sleep baseline %d ticks (%.2f%% CPU), %d ticks/s\n", pagina, s, p, cpu, r, 100 * r / hz / s, hz
    printf "memory: VmRSS %.1f MB, VmHWM %.1f MB (limit 16 MB)\n", rss / 1024, hwm / 1024
    bad = 0
    if (cpu > 1) { print "FAIL: over 1% CPU while idle"; bad = 1 }
    if (hwm >= 16 * 1024 || rss >= 16 * 1024) { print "FAIL: 16 MB resident or more"; bad = 1 }
    exit bad
  }' || esito=1
}

misura menu
$S send-keys -t m90 F1
for k in $(seq 200); do
  $S capture-pane -p -t m90 | grep -qF "Inserimento DATI" && break
  sleep 0.05
done
$S capture-pane -p -t m90 | grep -qF "Scanner on" || { echo "FAIL: acquisition never came"; exit 1; }
misura acquisition
exit $esito
