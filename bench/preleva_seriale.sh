#!/usr/bin/env bash
# The office script fetching the readings over a serial line from the real
# MORVIKB's transmission (in tmux, F3, M90_KERMIT_LINE on the terminal's end
# of a pty pair held to the line's byte rate by bench/linea_seriale.py,
# 8N1: baud/10 bytes a second each way, no burst after idle time), with F3
# already waiting when the script starts. Random 13-digit codes in MORVIKB's
# records (14 characters and CR LF).
#   payload/wire: the file's bytes over the bytes that crossed from the
#     terminal to the office            target >= 0.95
#   the fetch: from the script's start to its exit, against the wire's limit
#     (the file's bytes at baud/10 a second)
#                                       target <= 1.1 x the limit + 1 s
# and, for reference, a plain C-Kermit client with its own defaults against
# the same terminal (set line, retrieve, finish), but for the end of packet
# that the terminal's bare CR calls for (set receive end-of-packet 30). M90_BENCH_GIRI (3) rounds
# at each speed, medians; M90_BENCH_VELOCITA ("9600:1000 115200:4000") the
# speeds and how many readings at each. Exits 1 when a target is missed.
#   bash bench/preleva_seriale.sh BUILD_DIR      (or: bench/run.sh preleva_seriale)
set -euo pipefail
command -v kermit >/dev/null || { echo "kermit is missing (scripts/dipendenze.sh installs ckermit)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, random, shutil, signal, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import Programma, mediana

build = os.environ["M90_BENCH_BUILD"]
linea_py = os.path.join(os.environ["M90_BENCH_DIR"], "linea_seriale.py")
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
velocita = [tuple(int(x) for x in v.split(":")) for v in os.environ.get("M90_BENCH_VELOCITA", "9600:1000 115200:4000").split()]
preleva = os.path.join(build, "preleva-letture")


class Linea:
    """The paced pty pair, in a folder of its own."""

    def __init__(self, baud):
        self.cartella = tempfile.mkdtemp(prefix="m90-bench-linea-")
        self.processo = subprocess.Popen([sys.executable, linea_py, str(baud), self.cartella])
        fine = time.monotonic() + 10
        while not os.path.exists(self.percorso("pronta")):
            if time.monotonic() > fine or self.processo.poll() is not None:
                raise RuntimeError("the line never came up")
            time.sleep(0.01)

    def percorso(self, nome):
        return os.path.join(self.cartella, nome)

    def conti(self):
        """Bytes terminal-to-office, office-to-terminal; the line ends."""
        self.processo.send_signal(signal.SIGTERM)
        self.processo.wait(10)
        with open(self.percorso("conti")) as f:
            avanti, indietro = (int(x) for x in f.read().split())
        shutil.rmtree(self.cartella, ignore_errors=True)
        return avanti, indietro


def server_sulla_linea(programma, linea, secondi=20):
    """Waits until the program's Kermit server holds the line open."""
    dispositivo = os.path.realpath(linea)
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        try:
            with open(f"/proc/{programma.pid}/task/{programma.pid}/children") as f:
                figli = f.read().split()
        except OSError:
            figli = []
        for figlio in figli:
            try:
                for fd in os.listdir(f"/proc/{figlio}/fd"):
                    if os.readlink(f"/proc/{figlio}/fd/{fd}") == dispositivo:
                        return
            except OSError:
                pass
        time.sleep(0.02)
    raise RuntimeError("the terminal's server never opened the line")


def blocco_di(linea):
    """C-Kermit's UUCP lock of a line: the device's last name, links followed."""
    return "/var/lock/LCK.." + os.path.basename(os.path.realpath(linea))


def un_prelievo(baud, letture, cliente):
    """One fetch over a fresh line from a fresh program: (seconds, bytes
    terminal-to-office, bytes office-to-terminal)."""
    linea = Linea(baud)
    blocchi = [blocco_di(linea.percorso(n)) for n in ("terminale", "ufficio")]
    p = Programma(build, "preleva_seriale", file={"LETTURE.TXT": letture},
                  ambiente={"M90_KERMIT_LINE": linea.percorso("terminale"), "M90_KERMIT_SPEED": str(baud),
                            "M90_AUDIO": os.environ.get("M90_AUDIO", "none")})
    ufficio = tempfile.mkdtemp(prefix="m90-bench-ufficio-")
    try:
        p.al_menu()
        p.tasti("F3")
        p.aspetta("Kermit: server on")
        server_sulla_linea(p, linea.percorso("terminale"))
        # The operator walks to the PC: the server is listening by then.
        time.sleep(0.5)
        if cliente == "script":
            comando = [preleva, "--quiet", "--speed", str(baud), linea.percorso("ufficio"), ufficio]
        else:
            comando = ["kermit", "-Y", "-H", "-B", "-C",
                       f"set modem type none, set line {linea.percorso('ufficio')}, set speed {baud}, "
                       "set carrier-watch off, set flow none, set file type binary, set receive end-of-packet 30, "
                       "retrieve LETTURE.TXT, finish, exit"]
        a = time.monotonic()
        r = subprocess.run(comando, cwd=ufficio, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        b = time.monotonic()
        if r.returncode != 0:
            raise RuntimeError(f"{cliente}: status {r.returncode}: {r.stdout}{r.stderr}")
        presi = [n for n in os.listdir(ufficio) if n.startswith("LETTURE")]
        if len(presi) != 1:
            raise RuntimeError(f"{cliente}: kept {presi}")
        with open(os.path.join(ufficio, presi[0]), "rb") as f:
            if f.read() != letture:
                raise RuntimeError(f"{cliente}: the file differs")
        p.aspetta("cancellare")
        # Neither end's Kermit leaves its line locked.
        rimasti = [b for b in blocchi if os.path.exists(b)]
        if rimasti:
            raise RuntimeError(f"{cliente}: locks left: {rimasti}")
        avanti, indietro = linea.conti()
        p.tasti("0")
        p.al_menu()
        p.esci()
        return b - a, avanti, indietro
    finally:
        if linea.processo.poll() is None:
            linea.processo.kill()
        p.chiudi()
        shutil.rmtree(ufficio, ignore_errors=True)


mancato = False
caso = random.Random(1649)
for baud, quante in velocita:
    letture = b"".join(b"%-14s\r\n" % (b"%013d" % caso.randrange(10**13)) for _ in range(quante))
    limite = len(letture) / (baud / 10)
    misure = {"script": [], "kermit": []}
    for _ in range(giri):
        for cliente in misure:
            misure[cliente].append(un_prelievo(baud, letture, cliente))
    print(f"{baud} baud, {quante} readings ({len(letture)} bytes): the wire's limit {limite:.1f} s; median of {giri} fetches")
    for cliente, nome in (("script", "preleva-letture"), ("kermit", "plain C-Kermit (defaults, RS)")):
        secondi = mediana([m[0] for m in misure[cliente]])
        avanti = mediana([m[1] for m in misure[cliente]])
        indietro = mediana([m[2] for m in misure[cliente]])
        print(f"  {nome:30s} {secondi:6.2f} s ({secondi / limite:.2f} x the limit)   payload/wire {len(letture) / avanti:.3f}"
              f"   bytes to the office {avanti}, to the terminal {indietro}")
    secondi = mediana([m[0] for m in misure["script"]])
    rapporto = len(letture) / mediana([m[1] for m in misure["script"]])
    obiettivo = 1.1 * limite + 1
    print(f"  target: payload/wire >= 0.95, the fetch <= {obiettivo:.1f} s")
    if rapporto < 0.95:
        print(f"missed: payload/wire {rapporto:.3f} at {baud} baud", file=sys.stderr)
        mancato = True
    if secondi > obiettivo:
        print(f"missed: the fetch takes {secondi:.2f} s at {baud} baud", file=sys.stderr)
        mancato = True
sys.exit(1 if mancato else 0)
PY
