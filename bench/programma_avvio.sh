#!/usr/bin/env bash
# Start to the first drawn logo: the real MORVIKB started in tmux (a fresh
# folder with the shipped LOGO2.MAT), from the start of its process (its
# execve) to the first write to its terminal that holds a cell of the logo
# (a quadrant block, U+2580 to U+259F), both seen by
# `strace -f --seccomp-bpf -ttt -e trace=execve,write` (only those calls
# stop the traced process). M90_BENCH_GIRI (3) rounds, each of the PC's own
# program and then of MORVIKB.COM in the emulated terminal build/M90 (whose
# process starts with its own execve; left out, with one line, when M90 is
# not built), under the same strace in the same kind of tmux. Figures,
# medians of the rounds:
#   the PC's own program: start to logo, in ms                   printed
#   the emulated form / the PC's own program                     target <= 1.5
# Exits 1 when the target is missed or a logo never came.
#   bash bench/programma_avvio.sh BUILD_DIR      (or: bench/run.sh programma_avvio)
set -euo pipefail
command -v strace >/dev/null || { echo "strace is missing (scripts/dipendenze.sh installs it)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, re, sys
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import EMULATO, NATIVO, NOME_FORMA, Programma, comando_forma, emulato_assente, leggi_traccia, mediana

build = os.environ["M90_BENCH_BUILD"]
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
# Large enough a string limit that a whole picture's write is in the trace.
STRACE_AVVIO = ["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=execve,write", "-s", "1048576"]
# A quadrant block in UTF-8 (E2 96 80 to E2 96 9F), as strace escapes it.
BLOCCO = re.compile(r'\\342\\226\\2[0-3][0-7]')


def avvio_logo(traccia, eseguibile):
    """Seconds from the execve of `eseguibile` to the first write to the
    terminal (fd 1) by that process that holds a cell of the logo."""
    inizio = chi = None
    for pid, t, tipo, fd, dati in leggi_traccia(traccia):
        if tipo == "exec" and inizio is None and dati == eseguibile:
            inizio, chi = t, pid
        elif tipo == "write" and inizio is not None and pid == chi and fd == 1 and BLOCCO.search(dati):
            return t - inizio
    raise RuntimeError(f"{traccia}: no execve of {eseguibile} followed by a logo on the terminal")


def giro(forma):
    p = Programma(build, "avvio", strace=STRACE_AVVIO, forma=forma)
    try:
        p.al_menu()
        if not p.esci():
            raise RuntimeError("the program did not end")
        return avvio_logo(p.traccia, comando_forma(build, forma)[0])
    finally:
        p.chiudi()


assente = emulato_assente(build)
forme = [NATIVO] if assente else [NATIVO, EMULATO]
tempi = {forma: [] for forma in forme}
for k in range(giri):
    for forma in forme:
        tempi[forma].append(giro(forma))
    print(f"  round {k + 1}: " + "; ".join(f"{NOME_FORMA[f]} {tempi[f][-1] * 1e3:.2f} ms" for f in forme), flush=True)
nativo = mediana(tempi[NATIVO])
print(f"start of the process to the first logo on the terminal, medians of {giri} rounds:")
print(f"  {NOME_FORMA[NATIVO]}: {nativo * 1e3:.2f} ms (the baseline of the emulated form)")
ok = True
if assente:
    print(f"  the emulated form: left out, {assente}")
else:
    emulato = mediana(tempi[EMULATO])
    rapporto = emulato / nativo
    print(f"  {NOME_FORMA[EMULATO]}: {emulato * 1e3:.2f} ms; ratio {rapporto:.2f} (target <= 1.5)")
    ok = rapporto <= 1.5
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
