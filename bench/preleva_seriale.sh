#!/usr/bin/env bash
# Fetches over a serial line from the real MORVIKB's transmission (in tmux,
# F3, M90_KERMIT_LINE on the terminal's end of a pty pair held to the line's
# byte rate by bench/linea_seriale.py, 8N1: baud/10 bytes a second each way,
# no burst after idle time), with F3 already waiting when the client starts:
# 1,000 random 13-digit codes in MORVIKB's records (14 characters and CR LF,
# 16,000 bytes). Three clients, each in every round:
#   two plain C-Kermits with the same packets: a plain C-Kermit server with
#     the terminal's own settings (build/tests/comandi_kermit) and a plain
#     C-Kermit client with its defaults (set line, set speed, set
#     carrier-watch off, set flow none, set file type binary, retrieve,
#     finish): the bound of what standard Kermit allows over that line;
#   the same plain client against the terminal;
#   preleva-letture, whose session is its probe of the terminal (a Kermit I
#     packet, answered by a Y packet), then the fetch, then the DELETE of the
#     terminal's copy and FINISH: the line's count is split while it is
#     quiet, when the fetch's Kermit starts and when the script's ./archivia
#     starts (the file has arrived whole then, and the DELETE waits for it).
# payload/wire is the file's bytes over the bytes that crossed from the
# terminal to the office. Targets:
#   the plain client from the terminal      payload/wire >= 0.92
#   preleva-letture's data phase (the file's transfer, from the GET's
#     first packet to its last)              >= 0.99 x the two plain C-Kermits'
#   preleva-letture's whole session (probe, transfer, DELETE, FINISH)
#                                           payload/wire >= 0.91
#   preleva-letture's fetch, start to exit  <= 1.1 x the standard's limit + 1 s
#     (the wire's limit is the file's bytes at baud/10 a second; the
#     standard's, the bytes the two plain C-Kermits moved to the office)
# The probe's cost and the DELETE's (with FINISH) are printed on lines of
# their own. M90_BENCH_GIRI (3)
# rounds at each speed, medians; M90_BENCH_VELOCITA ("9600:1000
# 115200:1000") the speeds and how many readings at each. Exits 1 when a
# target is missed.
#   bash bench/preleva_seriale.sh BUILD_DIR      (or: bench/run.sh preleva_seriale)
set -euo pipefail
command -v kermit >/dev/null || { echo "kermit is missing (scripts/dipendenze.sh installs ckermit)"; exit 1; }
build=$(cd "${1:-build}" && pwd)
[ -x "$build/tests/comandi_kermit" ] || { echo "$build/tests/comandi_kermit is not built (configure with -DBUILD_TESTING=ON)"; exit 1; }
export M90_BENCH_BUILD=$build M90_BENCH_DIR=$(cd "$(dirname "$0")" && pwd) PYTHONDONTWRITEBYTECODE=1
exec python3 - <<'PY'
import os, random, shutil, signal, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ["M90_BENCH_DIR"])
from reale import Programma, mediana

build = os.environ["M90_BENCH_BUILD"]
linea_py = os.path.join(os.environ["M90_BENCH_DIR"], "linea_seriale.py")
giri = int(os.environ.get("M90_BENCH_GIRI", "3"))
velocita = [tuple(int(x) for x in v.split(":")) for v in os.environ.get("M90_BENCH_VELOCITA", "9600:1000 115200:1000").split()]
preleva = os.path.join(build, "preleva-letture")
comandi_kermit = os.path.join(build, "tests", "comandi_kermit")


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

    def segna(self):
        """The counts so far, kept aside by the line itself."""
        self.processo.send_signal(signal.SIGUSR1)

    def conti(self):
        """Bytes terminal-to-office, office-to-terminal, and the same at each
        mark, in order; the line ends."""
        self.processo.send_signal(signal.SIGTERM)
        self.processo.wait(10)
        with open(self.percorso("conti")) as f:
            avanti, indietro = (int(x) for x in f.read().split())
        segni = []
        if os.path.exists(self.percorso("segno")):
            with open(self.percorso("segno")) as f:
                segni = [tuple(int(x) for x in r.split()) for r in f if r.strip()]
        shutil.rmtree(self.cartella, ignore_errors=True)
        return avanti, indietro, segni


def figli(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


def discendenti(pid):
    coda, visti = [pid], []
    while coda:
        p = coda.pop()
        for f in figli(p):
            visti.append(f)
            coda.append(f)
    return visti


def sulla_linea(pids, linea, secondi=20):
    """Waits until one of the processes pids() names holds the line open."""
    dispositivo = os.path.realpath(linea)
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        for p in pids():
            try:
                for fd in os.listdir(f"/proc/{p}/fd"):
                    if os.readlink(f"/proc/{p}/fd/{fd}") == dispositivo:
                        return
            except OSError:
                pass
        time.sleep(0.02)
    raise RuntimeError("the server never opened the line")


def aspetta_processo(script, e_lui, che):
    """The first of the script's descendants for which e_lui(argv) holds."""
    fine = time.monotonic() + 120
    while script.poll() is None and time.monotonic() < fine:
        for p in discendenti(script.pid):
            try:
                with open(f"/proc/{p}/cmdline", "rb") as f:
                    argomenti = f.read().split(b"\0")
            except OSError:
                continue
            if e_lui(argomenti):
                return p
        time.sleep(0.001)
    raise RuntimeError(f"{che} was never seen")


def segna_le_fasi(script, linea):
    """Marks the line's count once the script's probe (its I packet, written
    by bash itself, with the line closed again) has ended, as the fetch's
    Kermit (the one that takes its commands from the file comandi) starts,
    before it opens the line, and again when that Kermit runs ./archivia,
    which it does only once the file's transfer has ended and before the
    DELETE: the line is quiet both times. Returns when the probe ended and
    the transfer ended."""
    aspetta_processo(script, lambda a: os.path.basename(a[0]) == b"kermit" and b"take comandi" in a,
                     "the fetch's Kermit")
    linea.segna()
    fine_sonda = time.monotonic()
    aspetta_processo(script, lambda a: any(b"archivia" in x for x in a), "the script's ./archivia")
    linea.segna()
    return fine_sonda, time.monotonic()


CLIENTE_SEMPLICE = ("set line {linea}, set speed {baud}, set carrier-watch off, set flow none, "
                    "set file type binary, retrieve LETTURE.TXT, finish, exit")


def blocco_di(linea):
    """C-Kermit's UUCP lock of a line: the device's last name, links followed."""
    return "/var/lock/LCK.." + os.path.basename(os.path.realpath(linea))


def togli_se_di(blocco, pid):
    """Removes the lock `blocco` when it names process `pid`."""
    try:
        with open(blocco) as f:
            if int(f.read().split()[0]) == pid:
                os.unlink(blocco)
    except (OSError, ValueError, IndexError):
        pass


def un_prelievo(baud, letture, cliente):
    """One fetch over a fresh line: (seconds, bytes terminal-to-office,
    office-to-terminal, and for the script the phases: the probe's (bytes to
    the office, to the terminal, seconds), the transfer's and the DELETE's
    with FINISH; None for the plain clients)."""
    linea = Linea(baud)
    blocchi = [blocco_di(linea.percorso(n)) for n in ("terminale", "ufficio")]
    ufficio = tempfile.mkdtemp(prefix="m90-bench-ufficio-")
    p = server = None
    try:
        if cliente == "base":
            cartella_server = os.path.join(ufficio, ".server")
            os.mkdir(cartella_server)
            with open(os.path.join(cartella_server, "LETTURE.TXT"), "wb") as f:
                f.write(letture)
            testo = subprocess.run([comandi_kermit, linea.percorso("terminale"), str(baud)], check=True,
                                   capture_output=True, text=True).stdout.strip()
            testo = testo.split(", ", 1)[1]  # its log is the terminal's business
            server = subprocess.Popen(["kermit", "-Y", "-H", "-B", "-C", testo], cwd=cartella_server,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sulla_linea(lambda: [server.pid], linea.percorso("terminale"))
        else:
            p = Programma(build, "preleva_seriale", file={"LETTURE.TXT": letture},
                          ambiente={"M90_KERMIT_LINE": linea.percorso("terminale"), "M90_KERMIT_SPEED": str(baud),
                                    "M90_AUDIO": os.environ.get("M90_AUDIO", "none")})
            p.al_menu()
            p.tasti("F3")
            p.aspetta("Kermit: server on")
            sulla_linea(lambda: figli(p.pid), linea.percorso("terminale"))
        # The operator walks to the PC: the server is listening by then.
        time.sleep(0.5)
        if cliente == "script":
            comando = [preleva, "--quiet", "--speed", str(baud), linea.percorso("ufficio"), ufficio]
        else:
            comando = ["kermit", "-Y", "-H", "-B", "-C", CLIENTE_SEMPLICE.format(linea=linea.percorso("ufficio"), baud=baud)]
        a = time.monotonic()
        c = subprocess.Popen(comando, cwd=ufficio, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        tempi = segna_le_fasi(c, linea) if cliente == "script" else None
        uscita = c.communicate(timeout=300)[0].decode(errors="replace")
        b = time.monotonic()
        if c.returncode != 0:
            raise RuntimeError(f"{cliente}: status {c.returncode}: {uscita}")
        presi = [n for n in os.listdir(ufficio) if n.startswith("LETTURE")]
        if len(presi) != 1:
            raise RuntimeError(f"{cliente}: kept {presi}")
        with open(os.path.join(ufficio, presi[0]), "rb") as f:
            if f.read() != letture:
                raise RuntimeError(f"{cliente}: the file differs")
        if server:
            server.wait(30)
            # A plain server under SET ROOT cannot read its own lock back,
            # so it leaves it: the bound's own lock is not the terminal's.
            togli_se_di(blocchi[0], server.pid)
        else:
            p.aspetta("cancellare")
        # Neither end's Kermit leaves its line locked.
        rimasti = [b for b in blocchi if os.path.exists(b)]
        if rimasti:
            raise RuntimeError(f"{cliente}: locks left: {rimasti}")
        avanti, indietro, segni = linea.conti()
        if p:
            p.tasti("0")
            p.al_menu()
            p.esci()
        if not tempi:
            return b - a, avanti, indietro, None
        if len(segni) != 2:
            raise RuntimeError(f"{cliente}: {len(segni)} marks of the line")
        (s1, r1), (s2, r2) = segni
        return b - a, avanti, indietro, ((s1, r1, tempi[0] - a), (s2 - s1, r2 - r1, tempi[1] - tempi[0]),
                                         (avanti - s2, indietro - r2, b - tempi[1]))
    finally:
        if linea.processo.poll() is None:
            linea.processo.kill()
        if server and server.poll() is None:
            server.kill()
            server.wait()
        if p:
            p.chiudi()
        shutil.rmtree(ufficio, ignore_errors=True)


mancato = False


def manca(testo):
    global mancato
    print(f"missed: {testo}", file=sys.stderr)
    mancato = True


caso = random.Random(1649)
for baud, quante in velocita:
    letture = b"".join(b"%-14s\r\n" % (b"%013d" % caso.randrange(10**13)) for _ in range(quante))
    limite = len(letture) / (baud / 10)
    misure = {"base": [], "kermit": [], "script": []}
    for _ in range(giri):
        for cliente in misure:
            misure[cliente].append(un_prelievo(baud, letture, cliente))
    standard = mediana([m[1] for m in misure["base"]]) / (baud / 10)
    print(f"{baud} baud, {quante} readings ({len(letture)} bytes): the wire's limit {limite:.1f} s, the standard's "
          f"{standard:.1f} s; median of {giri} fetches")

    def riga(nome, secondi, avanti, indietro, altro=""):
        print(f"  {nome:38s} {secondi:6.2f} s ({secondi / limite:.2f} x the limit)   payload/wire {len(letture) / avanti:.3f}"
              f"{altro}   bytes to the office {avanti}, to the terminal {indietro}")

    def mediane(cliente, k):
        return mediana([m[k] for m in misure[cliente]])

    base = len(letture) / mediane("base", 1)
    riga("two plain C-Kermits, the same packets", mediane("base", 0), mediane("base", 1), mediane("base", 2))
    kermit = len(letture) / mediane("kermit", 1)
    riga("plain C-Kermit from the terminal", mediane("kermit", 0), mediane("kermit", 1), mediane("kermit", 2),
         f" ({kermit / base:.3f} of the two)")
    def fase(n, k):
        return mediana([m[3][n][k] for m in misure["script"]])

    sonda_avanti, sonda_indietro, sonda_secondi = (fase(0, k) for k in range(3))
    dati_avanti, dati_indietro, dati_secondi = (fase(1, k) for k in range(3))
    via_avanti, via_indietro, via_secondi = (fase(2, k) for k in range(3))
    dati = len(letture) / dati_avanti
    riga("preleva-letture, its data phase", dati_secondi, dati_avanti, dati_indietro, f" ({dati / base:.3f} of the two)")
    secondi = mediane("script", 0)
    intera = len(letture) / mediane("script", 1)
    riga("preleva-letture, the whole session", secondi, mediane("script", 1), mediane("script", 2))
    senza_sonda = len(letture) / (dati_avanti + via_avanti)
    print(f"  the probe first: {sonda_secondi:.2f} s, {sonda_avanti} bytes to the office and {sonda_indietro} to the "
          f"terminal: it costs {senza_sonda - len(letture) / (sonda_avanti + dati_avanti + via_avanti):.3f} of payload/wire")
    print(f"  the DELETE and FINISH last: {via_secondi:.2f} s, {via_avanti} bytes to the office and {via_indietro} to the "
          f"terminal: they cost {dati - senza_sonda:.3f} of payload/wire")
    obiettivo = 1.1 * standard + 1
    print(f"  target: the plain client >= 0.92; the script's data phase >= 0.99 of the two plain C-Kermits, "
          f"its whole session >= 0.91, its fetch <= {obiettivo:.1f} s")
    if kermit < 0.92:
        manca(f"the plain client's payload/wire {kermit:.3f} at {baud} baud")
    if dati < 0.99 * base:
        manca(f"the script's data phase {dati:.3f}, {dati / base:.3f} of the two plain C-Kermits' at {baud} baud")
    if intera < 0.91:
        manca(f"the script's whole session {intera:.3f} at {baud} baud")
    if secondi > obiettivo:
        manca(f"the script's fetch takes {secondi:.2f} s at {baud} baud")
sys.exit(1 if mancato else 0)
PY
