#!/usr/bin/env bash
# A burst of 10,000 codes written to the scanner FIFO of the real MORVIKB
# (in tmux, on the acquisition page, in a fresh disk folder) as fast as it
# takes them, against a bare loop of open + write + fsync + close of the same
# records in the same kind of folder (bench/floor_accoda). Runs alternate,
# program and loop, M90_BENCH_GIRI times each (3); then the same for
# MORVIKB.COM in the emulated terminal build/M90, each of its runs followed
# by a loop run of its own (left out, with one line, when M90 is not built).
# Figures, medians:
#   rate: records synced per second, program / loop      target >= 0.9 natively;
#                                                        emulated: >= 0.7 on Unicorn 2.0.1
#                                                        (Debian 12's, every guest store
#                                                        through the library's slow path),
#                                                        >= 0.9 on a later one, which has
#                                                        the mend of May 2023; the library's
#                                                        version is printed beside the figure
#   CPU per code (utime + stime), program / loop         target <= 1.12, the PC's
#                                                        own (the emulated form's printed),
#                                                        and program - loop beside it
# (each the median over the pairs of a program run and the loop run after it)
# M90_BENCH_CODICI: codes a run (10000). M90_BENCH_CONFRONTO=BUILD_DIR:
# another build's native program too, each of its runs in the same rounds,
# right before this one's, with a loop run of its own (before and after a
# change, in the same run).
# Every run must record all codes, in order. Exits 1 when a target is missed.
#   bash bench/programma_raffica.sh BUILD_DIR      (or: bench/run.sh programma_raffica)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, resource, subprocess, sys, tempfile, threading, time, shutil
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import (EMULATO, HZ, NATIVO, NOME_FORMA, UNICORN_SENZA_RIMEDIO, Inotify, Programma, emulato_assente,
                   libreria_cpu, mediana, ticks)

build = os.environ["M90_BENCH_BUILD"]
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
quanti = int(os.environ.get("M90_BENCH_CODICI", "10000"))
attesi = b"".join(b"R%-13d\r\n" % k for k in range(quanti))
raffica = b"".join(b"R%d\r\n" % k for k in range(quanti))


def aspetta_record(ino, percorso, secondi=120):
    """Until the file holds every record, each seen closed after its write."""
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        if ino.chiusi(os.path.basename(percorso), 1.0) and os.path.getsize(percorso) >= len(attesi):
            return time.monotonic()
    raise RuntimeError(f"{percorso}: {os.path.getsize(percorso) if os.path.exists(percorso) else 0} bytes of {len(attesi)} after {secondi} s")


def giro_programma(forma, build=build):
    p = Programma(build, "raffica", forma=forma)
    try:
        p.al_menu()
        p.tasti("F1")
        p.aspetta("[0000]")
        time.sleep(0.5)
        ino = Inotify(p.cartella)
        linea = os.open(p.percorso("SCANNER"), os.O_WRONLY | os.O_CLOEXEC)
        scrittore = threading.Thread(target=_scrivi, args=(linea,))
        c0 = ticks(p.pid)
        t0 = time.monotonic()
        scrittore.start()
        t1 = aspetta_record(ino, p.percorso("LETTURE.TXT"))
        c1 = ticks(p.pid)
        scrittore.join()
        os.close(linea)
        ino.chiudi()
        with open(p.percorso("LETTURE.TXT"), "rb") as f:
            in_ordine = f.read() == attesi
        p.esci()
        return quanti / (t1 - t0), (c1 - c0) / HZ / quanti, in_ordine
    finally:
        p.chiudi()


def _scrivi(fd):
    fatto = 0
    while fatto < len(raffica):
        fatto += os.write(fd, raffica[fatto:])


def giro_base():
    cartella = tempfile.mkdtemp(prefix="m90-bench-raffica-base-")
    try:
        ino = Inotify(cartella)
        file = os.path.join(cartella, "LETTURE.TXT")
        t0 = time.monotonic()
        figlio = subprocess.Popen([os.path.join(build, "bench", "floor_accoda"), file, str(quanti)])
        t1 = aspetta_record(ino, file)
        _, stato, uso = os.wait4(figlio.pid, 0)
        figlio.returncode = os.waitstatus_to_exitcode(stato)
        ino.chiudi()
        with open(file, "rb") as f:
            in_ordine = f.read() == attesi and figlio.returncode == 0
        return quanti / (t1 - t0), (uso.ru_utime + uso.ru_stime) / quanti, in_ordine
    finally:
        shutil.rmtree(cartella, ignore_errors=True)


def misura(forma, obiettivo=0.9, libreria=""):
    """The runs of one form, each with the loop run after it; True when its
    targets are met (the rate's: `obiettivo`)."""
    nome = NOME_FORMA[forma]
    prog, base = [], []
    confronto = os.environ.get("M90_BENCH_CONFRONTO") if forma == NATIVO else None
    cprog, cbase = [], []
    for k in range(giri):
        if confronto:
            cprog.append(giro_programma(forma, confronto))
            cbase.append(giro_base())
            print(f"  run {k + 1}: {confronto}'s {nome} {cprog[-1][1] * 1e6:6.1f} us CPU/code;"
                  f"  loop {cbase[-1][1] * 1e6:6.1f} us CPU/record; ratio {cprog[-1][1] / cbase[-1][1]:.3f}", flush=True)
        prog.append(giro_programma(forma))
        base.append(giro_base())
        print(f"  run {k + 1}: {nome} {prog[-1][0]:7.0f} records/s, {prog[-1][1] * 1e6:6.1f} us CPU/code;"
              f"  loop {base[-1][0]:7.0f} records/s, {base[-1][1] * 1e6:6.1f} us CPU/record;"
              f" CPU ratio {prog[-1][1] / base[-1][1]:.3f}", flush=True)
    tutti = all(r[2] for r in prog + base)
    rp, rb = mediana([r[0] for r in prog]), mediana([r[0] for r in base])
    cp, cb = mediana([r[1] for r in prog]), mediana([r[1] for r in base])
    # Each run against the loop run just after it: the disk's pace changes
    # from one moment to the next on a shared machine.
    rapporto = mediana([a[0] / b[0] for a, b in zip(prog, base)])
    di_piu = mediana([a[1] - b[1] for a, b in zip(prog, base)]) * 1e6
    cpu = mediana([a[1] / b[1] for a, b in zip(prog, base)])
    print(f"burst of {quanti} codes, {nome}, medians of {giri} alternating runs (ratio and difference: of each pair): "
          f"{'all recorded in order' if tutti else 'RECORDS MISSING OR OUT OF ORDER'}")
    print(f"  rate: {nome} {rp:.0f} records/s, bare open+write+fsync+close loop {rb:.0f} records/s; "
          f"ratio {rapporto:.2f} (target >= {obiettivo}{libreria})")
    if forma == NATIVO:
        print(f"  CPU per code: program {cp * 1e6:.1f} us, loop {cb * 1e6:.1f} us; "
              f"ratio {cpu:.3f} (target <= 1.12), {di_piu:+.1f} us")
        if confronto:
            print(f"  CPU per code of {confronto}'s program in the same rounds: ratio "
                  f"{mediana([a[1] / b[1] for a, b in zip(cprog, cbase)]):.3f}, "
                  f"{mediana([a[1] - b[1] for a, b in zip(cprog, cbase)]) * 1e6:+.1f} us")
        return tutti and rapporto >= 0.9 and cpu <= 1.12
    print(f"  CPU per code: {nome} {cp * 1e6:.1f} us, loop {cb * 1e6:.1f} us; {di_piu:+.1f} us (no target)")
    return tutti and rapporto >= obiettivo


ok = misura(NATIVO)
assente = emulato_assente(build)
if assente:
    print(f"burst, the emulated form: left out, {assente}")
else:
    versione, libreria = libreria_cpu(build)
    senza = versione <= UNICORN_SENZA_RIMEDIO
    obiettivo = 0.7 if senza else 0.9
    print(f"burst, the emulated form: its CPU library {libreria}, "
          + ("without" if senza else "with") + f" the mend of its store path of May 2023: target >= {obiettivo}")
    ok = misura(EMULATO, obiettivo, f" on {libreria}") and ok
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
