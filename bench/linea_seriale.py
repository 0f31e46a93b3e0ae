#!/usr/bin/env python3
"""A serial line between two pty ends, each direction held to the byte rate
of a real line at BAUD (8N1: BAUD/10 bytes a second), or unpaced with 0.

    linea_seriale.py BAUD FOLDER

FOLDER/terminale and FOLDER/ufficio become links to the two ends (the
terminal's M90_KERMIT_LINE and the office script's TERMINAL); FOLDER/pronta
appears once both are there. On SIGTERM or SIGINT it writes FOLDER/conti,
"BYTES-TERMINAL-TO-OFFICE BYTES-OFFICE-TO-TERMINAL", and ends. On SIGUSR1
it adds a line to FOLDER/segno, the same counts of the bytes taken from each
end so far, whether they have crossed yet or not: sent while the line is
quiet between two exchanges, each mark splits what crossed into before and
after.

A byte reaches the far end only when it has crossed: a run of n bytes that
starts on an idle wire arrives n/rate seconds later, and a wire that sat idle
lends nothing to the bytes after it (the schedule starts again at the moment
they come, never in the past). Like a UART's transmit buffer, at most a few
KB wait for the wire; the writer's own kernel buffer holds the rest.
"""
import os
import select
import signal
import sys
import time
import tty

ATTESA_MASSIMA = 4096  # bytes held for the wire before the writer is left to wait


class Senso:
    def __init__(self, da, verso, velocita):
        self.da, self.verso = da, verso
        self.velocita = velocita  # bytes a second, 0 for none
        # About 5 ms of the wire at a time: finer than any Kermit timer.
        self.blocco = max(1, int(velocita / 200)) if velocita else 65536
        self.coda = bytearray()
        self.libero = 0.0  # when the wire is free again
        self.in_volo = None  # (bytes, arrival time)
        self.da_scrivere = bytearray()  # crossed, not yet taken by the far end's pty
        self.conta = 0
        self.entrati = 0  # bytes taken from the writer, crossed or not

    def passo(self, adesso):
        """Moves what has crossed on; starts the next run. Returns the next
        moment something is due, or None."""
        if self.in_volo and adesso >= self.in_volo[1]:
            self.da_scrivere += self.in_volo[0]
            self.in_volo = None
        if self.da_scrivere:
            try:
                n = os.write(self.verso, self.da_scrivere)
                self.conta += n
                del self.da_scrivere[:n]
            except BlockingIOError:
                pass
        if self.in_volo is None and self.coda and not self.da_scrivere:
            n = min(len(self.coda), self.blocco)
            inizio = max(self.libero, adesso)
            self.libero = inizio + (n / self.velocita if self.velocita else 0)
            self.in_volo = (bytes(self.coda[:n]), self.libero)
            del self.coda[:n]
        if self.in_volo:
            return self.in_volo[1]
        return adesso + 0.01 if self.da_scrivere else None


def main():
    baud, cartella = int(sys.argv[1]), sys.argv[2]
    velocita = baud / 10
    capi = {}
    tenuti = []
    for nome in ("terminale", "ufficio"):
        master, slave = os.openpty()
        # Raw before anyone opens it: an echoing end would send back what
        # arrives while nobody listens there.
        tty.setraw(slave)
        os.set_blocking(master, False)
        tenuti.append(slave)  # held open, so that no end ever hangs up on us
        collegamento = os.path.join(cartella, nome)
        if os.path.lexists(collegamento):
            os.unlink(collegamento)
        os.symlink(os.ttyname(slave), collegamento)
        capi[nome] = master
    sensi = [Senso(capi["terminale"], capi["ufficio"], velocita), Senso(capi["ufficio"], capi["terminale"], velocita)]

    fine = []
    signal.signal(signal.SIGTERM, lambda *_: fine.append(1))
    signal.signal(signal.SIGINT, lambda *_: fine.append(1))

    def segna(*_):
        with open(os.path.join(cartella, "segno"), "a") as f:
            f.write("%d %d\n" % (sensi[0].entrati, sensi[1].entrati))

    signal.signal(signal.SIGUSR1, segna)
    with open(os.path.join(cartella, "pronta"), "w"):
        pass
    while not fine:
        adesso = time.monotonic()
        prossimi = [t for t in (s.passo(adesso) for s in sensi) if t is not None]
        attesa = max(0.0, min(prossimi) - time.monotonic()) if prossimi else 1.0
        leggibili = [s.da for s in sensi if len(s.coda) < ATTESA_MASSIMA]
        try:
            pronti, _, _ = select.select(leggibili, [], [], attesa)
        except InterruptedError:
            continue
        for s in sensi:
            if s.da in pronti:
                try:
                    dati = os.read(s.da, ATTESA_MASSIMA)
                except (BlockingIOError, OSError):
                    continue
                s.coda += dati
                s.entrati += len(dati)
    with open(os.path.join(cartella, "conti"), "w") as f:
        f.write("%d %d\n" % (sensi[0].conta, sensi[1].conta))


if __name__ == "__main__":
    main()
