#!/usr/bin/env bash
# The transfer of the real MORVIKB (in tmux, F3, on a random M90_KERMIT_PORT),
# M90_BENCH_GIRI (3) rounds, medians:
#   CPU while it waits for a PC that does not come, M90_BENCH_SECONDI (20) s:
#     the program's utime + stime in ticks, less a `sleep` beside it
#     target 0 ticks, as at the idle menu
#   end of the transfer: a real C-Kermit PC does RETRIEVE + FINISH; the time
#     from the exit of the program's Kermit server child to the deletion
#     prompt written to the program's terminal, both seen by
#     `strace -f -ttt -e trace=write` on the program; less the same time of
#     bench/floor_figlio (a child that exits, a parent that waits for it and
#     writes), under the same strace in the same tmux
#     target <= 5 ms more
# Exits 1 when a target is missed.
#   bash bench/programma_kermit.sh BUILD_DIR      (or: bench/run.sh programma_kermit)
set -euo pipefail
command -v strace >/dev/null || { echo "strace is missing (scripts/dipendenze.sh installs it)"; exit 1; }
command -v kermit >/dev/null || { echo "kermit is missing (scripts/dipendenze.sh installs ckermit)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, shutil, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import HZ, Programma, aspetta_file, leggi_traccia, mediana, porta_libera, strace_in_tmux, ticks

build = os.environ["M90_BENCH_BUILD"]
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
secondi = float(os.environ.get("M90_BENCH_SECONDI", "20"))
letture = b"".join(b"K%-13d\r\n" % k for k in range(100))


def fine_figlio(eventi, pid, testo):
    """Seconds from the last exit of a child of pid before pid writes `testo`
    to the terminal, to that write."""
    uscita = None
    for chi, t, tipo, fd, dati in eventi:
        if tipo == "exit" and chi != pid:
            uscita = t
        elif tipo == "write" and chi == pid and fd == 1 and testo in dati and uscita is not None:
            return t - uscita
    raise RuntimeError(f"no child exit followed by {testo!r} in the trace")


def giro():
    porta = porta_libera()
    p = Programma(build, "kermit", strace=True, file={"LETTURE.TXT": letture},
                  ambiente={"M90_KERMIT_PORT": str(porta)})
    pc = tempfile.mkdtemp(prefix="m90-bench-kermit-pc-")
    riferimento = subprocess.Popen(["sleep", "1000"])
    try:
        p.al_menu()
        p.tasti("F3")
        p.aspetta("Kermit: waiting")
        time.sleep(0.5)
        c0, r0 = ticks(p.pid), ticks(riferimento.pid)
        time.sleep(secondi)
        c1, r1 = ticks(p.pid), ticks(riferimento.pid)
        subprocess.run(["kermit", "-Y", "-H", "-B", "-C",
                        f"set host 127.0.0.1 {porta} /raw-socket, set file type binary, "
                        "retrieve LETTURE.TXT, finish, exit"],
                       cwd=pc, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        with open(os.path.join(pc, "LETTURE.TXT"), "rb") as f:
            if f.read() != letture:
                raise RuntimeError("the PC's copy differs")
        p.aspetta("ELIMINAZIONE")
        p.tasti("0")
        p.al_menu()
        traccia_base = p.percorso("traccia-floor")
        fatto = strace_in_tmux(p, p.cartella, [os.path.join(build, "bench", "floor_figlio"), "300"], traccia_base)
        if not aspetta_file(fatto, 20):
            raise RuntimeError("the floor program did not end")
        if not p.esci():
            raise RuntimeError("the program did not end")
        prog = fine_figlio(leggi_traccia(p.traccia), p.pid, "ELIMINAZIONE")
        eventi = leggi_traccia(traccia_base)
        padre = next(chi for chi, _, tipo, _, dati in eventi if tipo == "write" and "ELIMINAZIONE" in dati)
        floor = fine_figlio(eventi, padre, "ELIMINAZIONE")
        return (c1 - c0) - (r1 - r0), prog, floor
    finally:
        riferimento.kill()
        riferimento.wait()
        p.chiudi()
        shutil.rmtree(pc, ignore_errors=True)


risultati = []
for k in range(giri):
    risultati.append(giro())
    c, pr, fl = risultati[-1]
    print(f"  round {k + 1}: waiting {c:+d} ticks; child exit to deletion prompt {pr * 1e3:.2f} ms, floor {fl * 1e3:.2f} ms",
          flush=True)
cpu = mediana([r[0] for r in risultati])
prog = mediana([r[1] for r in risultati])
floor = mediana([r[2] for r in risultati])
print(f"transfer, medians of {giri} rounds:")
print(f"  CPU waiting {secondi:.0f} s for a PC that does not come: {cpu:+g} ticks beside a sleep (target 0; {HZ} ticks a second)")
print(f"  Kermit child's exit to the deletion prompt on the terminal: program {prog * 1e3:.2f} ms, "
      f"floor {floor * 1e3:.2f} ms; {(prog - floor) * 1e3:+.2f} ms (target <= +5 ms)")
ok = cpu <= 0 and prog - floor <= 0.005
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
