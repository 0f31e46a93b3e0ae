#!/usr/bin/env bash
# The clock of the setup page of the real MORVIKB (in tmux, key 9): how long
# after the change of the wall-clock second the program writes the new time
# to its own terminal, over M90_BENCH_SECONDI (30) seconds. The program runs
# under `strace -f -ttt -e trace=write` (seccomp-filtered: only writes stop);
# each second's first write to the terminal of the new seconds digit
# counts. The baseline is
# bench/floor_secondo, which sleeps to each change of the second and writes
# the time, run at the same time in a window of the same tmux, under the same
# strace, timed the same way.
#   p99 of the program - p99 of the floor      target <= 2 ms
# A second with no write counts as missed. Exits 1 when the target is missed.
#   bash bench/programma_orologio.sh BUILD_DIR      (or: bench/run.sh programma_orologio)
set -euo pipefail
command -v strace >/dev/null || { echo "strace is missing (scripts/dipendenze.sh installs it)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import math, os, re, sys, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import Programma, aspetta_file, leggi_traccia, percentile, strace_in_tmux

build = os.environ["M90_BENCH_BUILD"]
secondi = int(os.environ.get("M90_BENCH_SECONDI", "30"))


def ritardi(eventi, pid, dal, al):
    """Per whole second in [dal, al): the delay of the first write to the
    terminal (fd 1) by pid that holds the second's last digit outside an
    escape sequence (the drawing of a changed clock starts with a cursor
    move), or None when it has none."""
    primo = {}
    for chi, t, tipo, fd, dati in eventi:
        if chi == pid and tipo == "write" and fd == 1 and dal <= t < al:
            testo = re.sub(r"\\33(\[[0-9;?]*[@-~]|.)|\\[0-7]{1,3}|\\.", "", dati)
            if str(math.floor(t) % 10) in testo:
                primo.setdefault(math.floor(t), t - math.floor(t))
    return [primo.get(s) for s in range(math.ceil(dal), math.floor(al))]


p = Programma(build, "orologio", strace=True)
try:
    p.al_menu()
    p.tasti("9")
    p.aspetta("Setup  M90")
    time.sleep(1)
    traccia_base = p.percorso("traccia-floor")
    fatto = strace_in_tmux(p, p.cartella, [os.path.join(build, "bench", "floor_secondo"), str(secondi + 2)], traccia_base)
    dal = time.time() + 1
    time.sleep(secondi + 1.5)
    al = dal + secondi
    if not aspetta_file(fatto, 20):
        raise RuntimeError("the floor program did not end")
    p.tasti("Escape")
    p.al_menu()
    if not p.esci():
        raise RuntimeError("the program did not end")
    prog = ritardi(leggi_traccia(p.traccia), p.pid, dal, al)
    floor_eventi = leggi_traccia(traccia_base)
    floor_pid = next(chi for chi, _, tipo, fd, _ in floor_eventi if tipo == "write" and fd == 1)
    floor = ritardi(floor_eventi, floor_pid, dal, al)
finally:
    p.chiudi()

mancati = sum(d is None for d in prog) + sum(d is None for d in floor)
prog = [d for d in prog if d is not None]
floor = [d for d in floor if d is not None]
pp, pf = percentile(prog, 0.99), percentile(floor, 0.99)
print(f"setup clock, change of the second to the write to the terminal, {secondi} seconds:")
print(f"  program: p50 {percentile(prog, 0.5) * 1e3:.2f} ms, p99 {pp * 1e3:.2f} ms, max {max(prog) * 1e3:.2f} ms")
print(f"  floor (sleep to the second, write): p50 {percentile(floor, 0.5) * 1e3:.2f} ms, p99 {pf * 1e3:.2f} ms")
print(f"  seconds with no write: {mancati}")
print(f"  p99 difference {(pp - pf) * 1e3:+.2f} ms (target <= +2 ms)")
ok = mancati == 0 and pp - pf <= 0.002
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
