# What the benchmarks of the real program share: MORVIKB started in a real
# terminal (tmux) in a fresh folder on the disk, with the shipped logo and a
# scanner FIFO, in either of its forms (the PC's own build/MORVIKB, or the
# terminal's build/dos/MORVIKB.COM run by the emulated terminal build/M90); its CPU read from /proc; writes and closes of files seen with
# inotify; the program's writes to its own terminal seen with strace.
# Imported by the bench/*.sh scripts (python3 - <<'PY' ... with bench/ on
# sys.path).
import ctypes
import os
import re
import select
import shlex
import shutil
import struct
import subprocess
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")
STRACE = ["strace", "-f", "--seccomp-bpf", "-ttt", "-e", "trace=write", "-s", "4096"]


def ticks(pid):
    """utime + stime of a process, in clock ticks (fields 14 and 15)."""
    with open(f"/proc/{pid}/stat") as f:
        campi = f.read().rsplit(")", 1)[1].split()
    return int(campi[11]) + int(campi[12])


def mediana(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def percentile(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))]


# The forms of the program: the PC's own, and the terminal's .COM in the
# emulated terminal, which serves it with the same host layer.
NATIVO, EMULATO = "nativo", "dos"
NOME_FORMA = {NATIVO: "MORVIKB", EMULATO: "MORVIKB.COM in M90"}


def comando_forma(build, forma):
    """The words that start MORVIKB in the form given."""
    build = os.path.abspath(build)
    if forma == EMULATO:
        return [os.path.join(build, "M90"), os.path.join(build, "dos", "MORVIKB.COM")]
    return [os.path.join(build, "MORVIKB")]


def emulato_assente(build):
    """Why the emulated form cannot be measured in this build, or None."""
    m90 = os.path.join(build, "M90")
    com = os.path.join(build, "dos", "MORVIKB.COM")
    if not os.access(m90, os.X_OK):
        return f"{m90} is not built"
    if not os.path.isfile(com):
        return f"{com} is not built"
    return None


def porta_libera():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Inotify:
    """Closes after writing in one folder: a record appended by open + write
    + fsync + close is on the disk when its close is seen."""
    IN_CLOSE_WRITE = 0x8

    def __init__(self, cartella):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(cartella), self.IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.poll = select.poll()
        self.poll.register(self.fd, select.POLLIN)

    def chiusi(self, nome, attesa):
        """Waits up to `attesa` seconds for events; returns how many closes
        after writing of `nome` came (0 when none came in time)."""
        if not self.poll.poll(int(attesa * 1000)):
            return 0
        quanti = 0
        try:
            dati = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return 0
        k = 0
        while k < len(dati):
            _, maschera, _, lunga = struct.unpack_from("iIII", dati, k)
            nome_evento = dati[k + 16:k + 16 + lunga].rstrip(b"\0").decode()
            if maschera & self.IN_CLOSE_WRITE and nome_evento == nome:
                quanti += 1
            k += 16 + lunga
        return quanti

    def chiudi(self):
        os.close(self.fd)


class Programma:
    """MORVIKB in a tmux session of its own, in a fresh folder in /tmp (a disk
    folder on this machine) holding LOGO2.MAT and the scanner FIFO SCANNER.
    `strace`: False, True (STRACE) or the strace words to run it under;
    `comando`: the words to run instead of the form's program (a floor)."""

    def __init__(self, build, nome, ambiente=None, strace=False, file=None, colonne=80, righe=24, forma=NATIVO,
                 comando=None):
        self.build = os.path.abspath(build)
        self.cartella = tempfile.mkdtemp(prefix=f"m90-bench-{nome}-")
        self.presa = f"m90-bench-{nome}-{os.getpid()}-{os.path.basename(self.cartella)[-6:]}"
        shutil.copy(os.path.join(self.build, "LOGO2.MAT"), self.cartella)
        os.mkfifo(self.percorso("SCANNER"))
        for nome_file, dati in (file or {}).items():
            with open(self.percorso(nome_file), "wb") as f:
                f.write(dati)
        self.traccia = self.percorso("traccia") if strace else None
        amb = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "M90_SCANNER": self.percorso("SCANNER")}
        # The sound device the program uses: the machine's own unless set.
        if "M90_AUDIO" in os.environ:
            amb["M90_AUDIO"] = os.environ["M90_AUDIO"]
        amb.update(ambiente or {})
        parole = comando or comando_forma(self.build, forma)
        comando = "env " + " ".join(shlex.quote(f"{k}={v}") for k, v in amb.items())
        comando += " " + " ".join(shlex.quote(a) for a in parole)
        # The shell's own pid is the program's after exec (in the emulated
        # form, the emulated terminal's).
        interno = "echo $$ >pid; exec " + comando
        esterno = ["sh", "-c", interno]
        if strace:
            esterno = (STRACE if strace is True else list(strace)) + ["-o", self.traccia] + esterno
        riga = "cd " + shlex.quote(self.cartella) + " && " + " ".join(shlex.quote(a) for a in esterno)
        riga += "; echo $? >stato"
        self.tmux("new-session", "-d", "-s", "m90", "-x", str(colonne), "-y", str(righe), riga)
        self.pid = None
        fine = time.monotonic() + 20
        while time.monotonic() < fine:
            try:
                with open(self.percorso("pid")) as f:
                    self.pid = int(f.read())
                break
            except (OSError, ValueError):
                time.sleep(0.02)
        if self.pid is None:
            raise RuntimeError("the program never started")

    def percorso(self, nome):
        return os.path.join(self.cartella, nome)

    def tmux(self, *argomenti):
        return subprocess.run(["tmux", "-L", self.presa, "-f", "/dev/null", *argomenti],
                              capture_output=True, text=True).stdout

    def schermo(self):
        return self.tmux("capture-pane", "-p", "-t", "m90")

    def aspetta(self, testo, secondi=20):
        fine = time.monotonic() + secondi
        while time.monotonic() < fine:
            if testo in self.schermo():
                return
            time.sleep(0.05)
        raise RuntimeError(f'"{testo}" never shown; the screen:\n{self.schermo()}')

    def tasti(self, *tasti):
        self.tmux("send-keys", "-t", "m90", *tasti)

    def al_menu(self):
        self.aspetta("F3 - Trasmissione")
        time.sleep(0.5)  # a key that comes while the menu is drawn is dropped

    def finito(self, secondi=20):
        fine = time.monotonic() + secondi
        while time.monotonic() < fine:
            if os.path.exists(self.percorso("stato")) and os.path.getsize(self.percorso("stato")):
                return True
            time.sleep(0.05)
        return False

    def esci(self):
        """Esc until the program has ended (at most three pages deep)."""
        for _ in range(4):
            if self.finito(0):
                break
            self.tasti("Escape")
            self.finito(3)
        return self.finito(10)

    def chiudi(self):
        subprocess.run(["tmux", "-L", self.presa, "-f", "/dev/null", "kill-server"], capture_output=True)
        # A server that ended with its last pane leaves its socket behind.
        presa = os.path.join(os.environ.get("TMUX_TMPDIR", "/tmp"), f"tmux-{os.getuid()}", self.presa)
        fine = time.monotonic() + 2
        while os.path.exists(presa) and time.monotonic() < fine:
            if subprocess.run(["tmux", "-L", self.presa, "-f", "/dev/null", "has-session"],
                              capture_output=True).returncode != 0:
                os.unlink(presa)
                break
            time.sleep(0.02)
        shutil.rmtree(self.cartella, ignore_errors=True)


def strace_in_tmux(presa_di, cartella, argomenti, traccia):
    """Runs argomenti under strace in a new window of the tmux server of
    presa_di (a Programma), in its terminal; waits for the end."""
    fatto = os.path.join(cartella, "fatto-" + os.path.basename(traccia))
    riga = "cd " + shlex.quote(cartella) + " && " + " ".join(
        shlex.quote(a) for a in STRACE + ["-o", traccia] + argomenti) + "; echo $? >" + shlex.quote(fatto)
    presa_di.tmux("new-window", "-d", "-t", "m90", riga)
    return fatto


def aspetta_file(percorso, secondi):
    fine = time.monotonic() + secondi
    while time.monotonic() < fine:
        if os.path.exists(percorso) and os.path.getsize(percorso):
            return True
        time.sleep(0.05)
    return False


# One line of `strace -f -ttt -e trace=write -o FILE`: the pid, the time,
# then the call or the exit.
RIGA_STRACE = re.compile(r'^(\d+)\s+(\d+\.\d+)\s+(.*)$')
SCRITTURA = re.compile(r'^write\((\d+), "(.*)"')
# A write that blocked is split in two lines; its start holds the data.
SCRITTURA_INIZIO = re.compile(r'^write\((\d+), "(.*)" <unfinished \.\.\.>')
ESECUZIONE = re.compile(r'^execve\("((?:[^"\\]|\\.)*)"')


def leggi_traccia(percorso):
    """[(pid, time, kind, fd, data)]: kind 'write', 'exit', or 'exec' (fd -1,
    data the program's path, when execve is traced)."""
    eventi = []
    with open(percorso, errors="replace") as f:
        for riga in f:
            m = RIGA_STRACE.match(riga.rstrip("\n"))
            if not m:
                continue
            pid, t, resto = int(m.group(1)), float(m.group(2)), m.group(3)
            if resto.startswith("+++ exited") or resto.startswith("+++ killed"):
                eventi.append((pid, t, "exit", -1, ""))
                continue
            e = ESECUZIONE.match(resto)
            if e:
                eventi.append((pid, t, "exec", -1, e.group(1)))
                continue
            w = SCRITTURA.match(resto)
            if w:
                eventi.append((pid, t, "write", int(w.group(1)), w.group(2)))
    return eventi


def libreria_cpu(build):
    """The CPU library build/M90 was built with: ((major, minor, patch), a
    line naming it), from the header the build found (its CMake cache) and,
    where dpkg knows the library's file, the package's own version."""
    voci = {}
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for riga in f:
            m = re.match(r"^(M90_UNICORN(?:_INCLUDE)?):[A-Z]+=(.*)$", riga.strip())
            if m:
                voci[m.group(1)] = m.group(2)
    with open(os.path.join(voci["M90_UNICORN_INCLUDE"], "unicorn", "unicorn.h")) as f:
        testo = f.read()
    versione = tuple(int(re.search(r"#define UC_API_%s (\d+)" % n, testo).group(1)) for n in ("MAJOR", "MINOR", "PATCH"))
    nome = "Unicorn %d.%d.%d" % versione
    libreria = voci.get("M90_UNICORN", "")
    try:
        pacchetto = subprocess.run(["dpkg-query", "-S", os.path.realpath(libreria)], capture_output=True, text=True,
                                   check=True).stdout.split(":")[0]
        pv = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", pacchetto], capture_output=True, text=True,
                            check=True).stdout
        nome += f" (Debian's {pacchetto} {pv})"
    except (OSError, subprocess.CalledProcessError, IndexError):
        nome += f" ({libreria})"
    return versione, nome


# Every Unicorn release after 2.0.1 has the change of May 2023 that stops
# the library's slow path on every guest store (Debian 12 ships 2.0.1).
UNICORN_SENZA_RIMEDIO = (2, 0, 1)
