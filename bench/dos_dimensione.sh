#!/usr/bin/env bash
# The size of the terminal's programs, build/dos/MORVIKB.COM and
# build/dos/MORVIK.COM. A .COM is one 64 KiB segment: the program segment
# prefix (256 bytes), code and data as the file holds them, the zeroed data
# that the start code clears, the streams' buffers that no one clears, and
# the stack, from the segment's top down (DOS/com.ld). The linker's map beside each .COM gives where each part
# ends.
#   code, data and a 1 KiB stack fit one segment     target: fits
# (the link itself refuses less than 4 KiB of stack.) Left out, with one
# line, when a .COM is not built. Exits 1 when one does not fit.
#   bash bench/dos_dimensione.sh BUILD_DIR      (or: bench/run.sh dos_dimensione)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build
exec python3 - <<'PY'
import os, re, sys

build = os.environ["M90_BENCH_BUILD"]
PILA_MINIMA = 1024
ok = True
for nome in ("MORVIKB", "MORVIK"):
    com = os.path.join(build, "dos", nome + ".COM")
    mappa = os.path.join(build, "dos", nome + ".map")
    if not os.path.isfile(com) or not os.path.isfile(mappa):
        print(f"{nome}.COM: left out, {com} (and its .map) is not built")
        continue
    testo = open(mappa).read()
    def simbolo(s):
        m = re.search(r"^\s+0x([0-9a-f]+)\s+" + s + r" = ", testo, re.M)
        return int(m.group(1), 16)
    def sezione(s):
        m = re.search(r"^\." + s + r"\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", testo, re.M)
        return int(m.group(2), 16) if m else 0
    codice = sezione("text")
    dati = sezione("rodata") + sezione("data")
    fine_file, inizio_bss, fine_bss, fine_dati, pila_fine = (
        simbolo(s) for s in ("__fine_file", "__bss_inizio", "__bss_fine", "__dati_fine", "__pila_fine"))
    kib = simbolo("__kib_necessari")
    dimensione = os.path.getsize(com)
    assert dimensione == fine_file - 0x100, f"{nome}.COM: {dimensione} bytes, the map says {fine_file - 0x100}"
    pila = pila_fine - fine_dati
    entra = pila >= PILA_MINIMA
    print(f"{nome}.COM: {dimensione:,} bytes (code {codice:,}, data {dati:,}), zeroed data {fine_bss - inizio_bss:,} bytes, "
          f"buffers {fine_dati - fine_bss:,} bytes; they end at {fine_dati:04X}h, leaving {pila:,} bytes for the stack "
          f"below {pila_fine:04X}h; {kib} KiB needed from DOS: " + ("fits" if entra else "DOES NOT FIT"))
    ok = ok and entra
print("targets met" if ok else "TARGET MISSED")
sys.exit(0 if ok else 1)
PY
