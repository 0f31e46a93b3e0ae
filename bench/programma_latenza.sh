#!/usr/bin/env bash
# Scan to synced record in the real MORVIKB (in tmux, on the acquisition
# page, in a fresh disk folder): codes written to its scanner FIFO one at a
# time, each timed until its record is closed after the write (inotify
# IN_CLOSE_WRITE on LETTURE.TXT; the program syncs before it closes). The
# baseline is bench/floor_lettore, which sleeps in poll() on a FIFO of its
# own and appends each line with open + write + fsync + close, timed the same
# way; codes go to the two in turn, with a pause before each so that every
# code finds its reader waiting, as a scanner's do.
# The timing side runs at real-time priority while it measures (as root;
# M90_BENCH_OSSERVATORE=normale keeps it at the normal one): a close wakes
# it on the core of the process that closed, and at the normal priority it
# would wait there for the end of whatever that process does next. The
# floor reader does nothing next; the program draws the code it recorded,
# about 0.1 ms, which is no part of the time to the synced record.
# The p99 of a run is the disk's few worst stalls, which land on one side or
# the other by chance (one run of 2,000 codes: the program within 3 to 5 % of
# the floor from p50 to p98, and its p99 ratio 0.82). So there are
# M90_BENCH_GIRI (3) rounds of M90_BENCH_CODICI (1000) codes each, and the
# figure is the median of the rounds' ratios, as the burst's is.
#   median over the rounds of: p99 of the program / p99 of the floor reader
# Target: ratio <= 1.1. Every code must be recorded, in order.
# MORVIKB.COM in the emulated terminal build/M90 takes its turn too, in a
# tmux of its own, and is measured against the PC's own program of the same
# rounds (left out, with one line, when M90 is not built):
#   median over the rounds of: p99 of the emulated form / p99 of the program
# Target: ratio <= 1.2.
#   bash bench/programma_latenza.sh BUILD_DIR      (or: bench/run.sh programma_latenza)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, random, shutil, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import EMULATO, NATIVO, Inotify, Programma, emulato_assente, mediana, percentile

build = os.environ["M90_BENCH_BUILD"]
quanti = int(os.environ.get("M90_BENCH_CODICI", "1000"))
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
attesi = b"".join(b"L%-13d\r\n" % k for k in range(quanti * giri))

assente = emulato_assente(build)
forme = [NATIVO] if assente else [NATIVO, EMULATO]
programmi = []
base = tempfile.mkdtemp(prefix="m90-bench-latenza-base-")
lettore = None
try:
    os.mkfifo(os.path.join(base, "SCANNER"))
    lettore = subprocess.Popen([os.path.join(build, "bench", "floor_lettore"),
                                os.path.join(base, "SCANNER"), os.path.join(base, "LETTURE.TXT")])
    for forma in forme:
        p = Programma(build, "latenza", forma=forma)
        programmi.append(p)
        p.al_menu()
        p.tasti("F1")
        p.aspetta("[0000]")
        time.sleep(0.5)
    lati = []
    for cartella in [p.cartella for p in programmi] + [base]:
        ino = Inotify(cartella)
        linea = os.open(os.path.join(cartella, "SCANNER"), os.O_WRONLY | os.O_CLOEXEC)
        lati.append((ino, linea, [[] for _ in range(giri)]))

    # Only this process: the children it starts later (tmux at the end) run
    # at the normal priority.
    osservatore = "normal priority"
    if os.environ.get("M90_BENCH_OSSERVATORE", "") != "normale":
        try:
            os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(1))
            osservatore = "real-time priority"
        except PermissionError:
            osservatore = "normal priority (real-time refused)"

    for k in range(quanti * giri):
        for ino, linea, tempi in lati:
            time.sleep(random.uniform(0.010, 0.030))
            codice = b"L%d\n" % k
            t0 = time.monotonic()
            os.write(linea, codice)
            fine = t0 + 30
            while not ino.chiusi("LETTURE.TXT", 1.0):
                if time.monotonic() > fine:
                    raise RuntimeError(f"code {k} never recorded")
            tempi[k // quanti].append(time.monotonic() - t0)

    def in_ordine(cartella):
        with open(os.path.join(cartella, "LETTURE.TXT"), "rb") as f:
            return f.read() == attesi
    os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
    tutti = all(in_ordine(c) for c in [p.cartella for p in programmi] + [base])
    for ino, linea, _ in lati:
        os.close(linea)
        ino.chiudi()
    for p in programmi:
        p.esci()
finally:
    if lettore:
        lettore.kill()
        lettore.wait()
    for p in programmi:
        p.chiudi()
    shutil.rmtree(base, ignore_errors=True)

prog, floor = lati[0][2], lati[-1][2]
print(f"scan to synced record, {giri} rounds of {quanti} codes each, in turns, timed at {osservatore}: "
      f"{'all recorded in order' if tutti else 'RECORDS MISSING OR OUT OF ORDER'}")
rapporti = []
for g in range(giri):
    pp, pf = percentile(prog[g], 0.99), percentile(floor[g], 0.99)
    rapporti.append(pp / pf)
    print(f"  round {g + 1}: program p50 {percentile(prog[g], 0.5) * 1e3:.3f} ms, p99 {pp * 1e3:.3f} ms; "
          f"floor reader p50 {percentile(floor[g], 0.5) * 1e3:.3f} ms, p99 {pf * 1e3:.3f} ms; ratio {pp / pf:.2f}")


def tutti_i_giri(nome, giri_di):
    """The codes of every round together, with their p50, p90, p99 and max."""
    v = sum(giri_di, [])
    print(f"  {nome} all rounds: p50 {percentile(v, 0.5) * 1e3:.3f} ms, p90 {percentile(v, 0.9) * 1e3:.3f} ms, "
          f"p99 {percentile(v, 0.99) * 1e3:.3f} ms, max {max(v) * 1e3:.3f} ms")
    return v


tp, tf = tutti_i_giri("program:     ", prog), tutti_i_giri("floor reader:", floor)
ratio = mediana(rapporti)
print(f"  p99 ratio, median of the rounds {ratio:.2f} (target <= 1.1); of all the codes together "
      f"{percentile(tp, 0.99) / percentile(tf, 0.99):.2f}")
ok = tutti and ratio <= 1.1
if assente:
    print(f"  the emulated form: left out, {assente}")
else:
    emu = lati[1][2]
    rapporti_emu = []
    for g in range(giri):
        pe, pp = percentile(emu[g], 0.99), percentile(prog[g], 0.99)
        rapporti_emu.append(pe / pp)
        print(f"  round {g + 1}: MORVIKB.COM in M90 p50 {percentile(emu[g], 0.5) * 1e3:.3f} ms, p99 {pe * 1e3:.3f} ms; "
              f"against the program's p99 {pp * 1e3:.3f} ms: ratio {pe / pp:.2f}")
    te = tutti_i_giri("MORVIKB.COM in M90,", emu)
    ratio_emu = mediana(rapporti_emu)
    print(f"  emulated form against the program, p99 ratio, median of the rounds {ratio_emu:.2f} (target <= 1.2); "
          f"of all the codes together {percentile(te, 0.99) / percentile(tp, 0.99):.2f}")
    ok = ok and ratio_emu <= 1.2
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
