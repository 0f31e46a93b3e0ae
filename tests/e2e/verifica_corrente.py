#!/usr/bin/env python3
"""The disk of one terminal after the power went, as corrente.sh sees it.

  verifica_corrente.py prima-rotazione    STATE DISK PC FIXED
  verifica_corrente.py prima-trasmissione STATE DISK PC FIXED
  verifica_corrente.py dopo STATE DISK PC FIXED KIND [SCREEN BURST START]
  verifica_corrente.py conteggio DISK

FIXED is 1 for records of 14 characters (MORVIKB), 0 for free ones.

STATE is a folder of the worker: `confermati` (the codes the screen has
acknowledged so far, one a line, each in some file or with the PC) and
`perdite` (codes that the programs drop by design: the oldest generation at
a rotation, LETTURE.OK at the next transmission).
"""
import os
import re
import sys

NOMI = ["LETTURE.TXT", "LETTURE.000", "LETTURE.001", "LETTURE.002", "LETTURE.003", "LETTURE.OK"]
CODICE = re.compile(rb"^W[0-9]+-[0-9]{6}$")


def righe(dati, fisso, dove):
    """The codes of a file made of whole records, or a complaint."""
    codici = []
    if dati and not dati.endswith(b"\r\n"):
        raise ValueError(f"{dove}: ends inside a record: {dati[-30:]!r}")
    for riga in dati.split(b"\r\n")[:-1] if dati else []:
        if fisso and len(riga) != 14:
            raise ValueError(f"{dove}: a record of {len(riga)} characters: {riga!r}")
        codice = riga.rstrip(b" ") if fisso else riga
        if not CODICE.match(codice):
            raise ValueError(f"{dove}: a line that is no record: {riga!r}")
        codici.append(codice.decode())
    return codici


def leggi(percorso):
    with open(percorso, "rb") as f:
        return f.read()


def sul_disco(disco, fisso):
    per_file = {}
    for nome in NOMI:
        p = os.path.join(disco, nome)
        if os.path.exists(p):
            per_file[nome] = righe(leggi(p), fisso, nome)
    return per_file


def dal_pc(pc, fisso):
    codici = set()
    for nome in sorted(os.listdir(pc)):
        # The office script's own: its line's journal and work folders.
        if nome.startswith("."):
            continue
        codici.update(righe(leggi(os.path.join(pc, nome)), fisso, "PC " + nome))
    return codici


def carica(stato, nome):
    p = os.path.join(stato, nome)
    if not os.path.exists(p):
        return []
    with open(p) as f:
        return [r for r in f.read().split() if r]


def salva(stato, nome, codici):
    with open(os.path.join(stato, nome), "w") as f:
        f.write("".join(c + "\n" for c in codici))


def togli(stato, via, motivo):
    """Codes the next step drops by design: no longer required anywhere."""
    if not via:
        return
    confermati = [c for c in carica(stato, "confermati") if c not in via]
    salva(stato, "confermati", confermati)
    with open(os.path.join(stato, "perdite"), "a") as f:
        f.write(f"{motivo} {len(via)}\n")


def main():
    modo = sys.argv[1]
    if modo == "conteggio":
        p = os.path.join(sys.argv[2], "LETTURE.TXT")
        print(leggi(p).count(b"\n") if os.path.exists(p) else 0)
        return 0
    stato, disco, pc = sys.argv[2:5]
    fisso = sys.argv[5] == "1"
    if modo in ("prima-rotazione", "prima-trasmissione"):
        per_file = sul_disco(disco, fisso)
        with open(os.path.join(stato, "nomi"), "w") as f:
            f.write(" ".join(sorted(per_file)))
        if modo == "prima-rotazione":
            togli(stato, set(per_file.get("LETTURE.003", [])), "oldest-generation")
        else:
            altrove = set(dal_pc(pc, fisso))
            for nome, codici in per_file.items():
                if nome != "LETTURE.OK":
                    altrove.update(codici)
            togli(stato, set(per_file.get("LETTURE.OK", [])) - altrove, "LETTURE.OK")
        return 0

    tipo = sys.argv[6]
    confermati = carica(stato, "confermati")
    nota = ""
    if tipo == "raffica":
        schermo, raffica, inizio = sys.argv[7], sys.argv[8], int(sys.argv[9])
        with open(schermo, encoding="utf-8", errors="replace") as f:
            linee = f.read().split("\n")
        lcd = [l[1:21] for l in linee[1:9]]
        if not lcd or not lcd[0].startswith("Inserimento DATI"):
            raise ValueError("the last capture shows no data-entry page: " + repr(lcd))
        mostrato = lcd[4].strip()
        conta = re.search(r"\[(\d+)\]", lcd[7])
        inviati = carica(os.path.dirname(raffica), os.path.basename(raffica))
        if not conta:
            raise ValueError("no count on the page: " + repr(lcd))
        # The page is redrawn a field at a time after each record, and the
        # capture may fall between two fields: the code shown and the count
        # are each a lower bound, one record apart at most.
        dal_conto = int(conta.group(1)) - inizio
        dal_codice = inviati.index(mostrato) + 1 if mostrato else 0
        if dal_conto < 0 or (mostrato and abs(dal_conto - dal_codice) > 1):
            raise ValueError(f"the page shows {lcd[4]!r} and {lcd[7]!r}, the burst started on {inizio}")
        presi = max(dal_conto, dal_codice)
        confermati += inviati[:presi]
        salva(stato, "confermati", confermati)
        nota = f"{presi}/{len(inviati)} acknowledged"

    per_file = sul_disco(disco, fisso)
    presenti = set(dal_pc(pc, fisso))
    for codici in per_file.values():
        presenti.update(codici)
    persi = [c for c in confermati if c not in presenti]
    if persi:
        raise ValueError(f"{len(persi)} acknowledged readings are in no file: {persi[:5]}")
    nomi = " ".join(n[-3:] for n in NOMI if n in per_file)
    if tipo == "rotazione":
        # Where the cut fell: the names as they were, as the rotation leaves
        # them, or some step in between.
        prima = set(carica(stato, "nomi"))
        dopo = {"LETTURE.OK"} & prima
        for k, nome in enumerate(NOMI[:4]):
            if nome in prima:
                dopo.add(NOMI[k + 1])
        nota = "before" if set(per_file) == prima else "done" if set(per_file) == dopo else "in the middle"
    elif tipo == "trasmissione":
        nota = f"PC holds {len(dal_pc(pc, fisso))} readings"
    print(f"{tipo} ok: {len(confermati)} readings kept; files {nomi}; {nota}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except ValueError as e:
        print("FAIL:", e)
        sys.exit(1)
