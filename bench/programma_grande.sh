#!/usr/bin/env bash
# A large readings file in the real MORVIKB (in tmux, in a fresh disk
# folder): LETTURE.TXT of M90_BENCH_LETTURE (1,000,000) readings of 16
# bytes, counted by F1 (the key to the page showing the count) and copied
# by F3 (the key to the status line's "Kermit: waiting", the copy written
# and renamed), in M90_BENCH_GIRI (3) rounds. In each round, first the
# floor: a bare guest loop in the emulated terminal (bench/dos/Scorri.cpp)
# over the same file, which loads every byte of it and stores one byte for
# it (the key to its FATTO); then MORVIKB.COM in build/M90, then the native
# MORVIKB for comparison. Figures, medians of the rounds' ratios:
#   the count, MORVIKB.COM in M90 / the floor       target <= 1.5
#   the copy, MORVIKB.COM in M90 / the floor        target <= 2
# (the native form's times printed beside them). Every copy must be the
# readings less their brackets. Left out, with one line, when M90 is not
# built. Exits 1 when a target is missed.
#   bash bench/programma_grande.sh BUILD_DIR      (or: bench/run.sh programma_grande)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, sys, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import EMULATO, NATIVO, NOME_FORMA, Programma, emulato_assente, mediana, porta_libera

build = os.environ["M90_BENCH_BUILD"]
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
quante = int(os.environ.get("M90_BENCH_LETTURE", "1000000"))
# One reading in 200 holds brackets, for the copy to drop.
letture = b"".join((b"[R%-11d]\r\n" if k % 200 == 0 else b"R%-13d\r\n") % k for k in range(quante))
copia = letture.replace(b"[", b"").replace(b"]", b"")


def quando(p, testo, secondi=300):
    """The moment `testo` is first seen on the program's screen."""
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        if testo in p.schermo():
            return time.monotonic()
        time.sleep(0.005)
    raise RuntimeError(f'"{testo}" never shown; the screen:\n{p.schermo()}')


def giro_floor():
    m90, com = os.path.join(build, "M90"), os.path.join(build, "dos", "SCORRI.COM")
    p = Programma(build, "grande-floor", file={"LETTURE.TXT": letture}, comando=[m90, com])
    try:
        p.aspetta("PRONTO")
        time.sleep(0.3)
        t0 = time.monotonic()
        p.tasti("x")
        t1 = quando(p, "FATTO")
        if "FATTO %08d" % len(letture) not in p.schermo():
            raise RuntimeError("the floor did not read the whole file:\n" + p.schermo())
        p.tasti("x")
        if not p.finito():
            raise RuntimeError("the floor did not end")
        return t1 - t0
    finally:
        p.chiudi()


def giro_programma(forma):
    p = Programma(build, "grande", file={"LETTURE.TXT": letture}, forma=forma,
                  ambiente={"M90_KERMIT_PORT": str(porta_libera()), "M90_AUDIO": "none"})
    try:
        p.al_menu()
        t0 = time.monotonic()
        p.tasti("F1")
        t1 = quando(p, "[%d]" % quante)
        p.tasti("Escape")
        p.al_menu()
        t2 = time.monotonic()
        p.tasti("F3")
        t3 = quando(p, "Kermit: waiting")
        with open(p.percorso("LETTURE.TXT"), "rb") as f:
            if f.read() != copia:
                raise RuntimeError("the copy is not the readings less their brackets")
        p.tasti("Escape")
        p.aspetta("ELIMINAZIONE")
        p.tasti("0")
        p.al_menu()
        if not p.esci():
            raise RuntimeError("the program did not end")
        return t1 - t0, t3 - t2
    finally:
        p.chiudi()


assente = emulato_assente(build)
if assente or not os.path.isfile(os.path.join(build, "dos", "SCORRI.COM")):
    print(f"large files, the emulated form: left out, {assente or 'the floor SCORRI.COM is not built'}")
    sys.exit(0)
righe = []
for k in range(giri):
    floor = giro_floor()
    conta, copia_t = giro_programma(EMULATO)
    nat_conta, nat_copia = giro_programma(NATIVO)
    righe.append((floor, conta, copia_t, nat_conta, nat_copia))
    print(f"  round {k + 1}: floor {floor:6.3f} s; {NOME_FORMA[EMULATO]}: count {conta:6.3f} s, copy {copia_t:6.3f} s;"
          f" {NOME_FORMA[NATIVO]}: count {nat_conta:6.3f} s, copy {nat_copia:6.3f} s", flush=True)
r_conta = mediana([r[1] / r[0] for r in righe])
r_copia = mediana([r[2] / r[0] for r in righe])
print(f"{quante} readings ({len(letture):,} bytes), medians of {giri} rounds (ratios: each round's own):")
print(f"  floor, a bare guest loop loading each byte and storing one: {mediana([r[0] for r in righe]):.3f} s")
print(f"  count (F1): {NOME_FORMA[EMULATO]} {mediana([r[1] for r in righe]):.3f} s, ratio {r_conta:.2f} (target <= 1.5);"
      f" {NOME_FORMA[NATIVO]} {mediana([r[3] for r in righe]):.3f} s")
print(f"  copy (F3): {NOME_FORMA[EMULATO]} {mediana([r[2] for r in righe]):.3f} s, ratio {r_copia:.2f} (target <= 2);"
      f" {NOME_FORMA[NATIVO]} {mediana([r[4] for r in righe]):.3f} s")
ok = r_conta <= 1.5 and r_copia <= 2
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
