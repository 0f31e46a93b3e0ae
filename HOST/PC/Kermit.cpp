#include "Kermit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "BloccoLinea.h"
#include "Console.h"
#include "UtentePari.h"

namespace {

// The connection a server is handed: the descriptor it finds it on.
constexpr int DescrittoreConnessione = 3;

const char* NomeSemplice(const char* percorso) {
    const char* barra = std::strrchr(percorso, '/');
    return barra ? barra + 1 : percorso;
}

// The packets on a serial line, sized to it: it carries baud/10 bytes a
// second (8N1). The office script sizes its end by the same rule.
// - A packet of about two seconds of the line, 200 to 9024 bytes: its
//   framing costs under 1%, and one that is lost costs little to send again.
// - Four in flight, so that the next one is on the wire while each
//   acknowledgement comes back.
// - The wait for an acknowledgement outlasts the whole window's crossing by
//   half, and the PC is asked to wait twice a packet's time: a shorter wait
//   sends again a packet that is only queued or still crossing, and the line
//   carries it twice. Two seconds more for the ends' own delays.
// - Standard Kermit, so that any client takes the packets with its own
//   defaults. LF, one of every reading's bytes, goes bare: the line is raw
//   with no flow control, 8-bit clean, and plain C-Kermit and G-Kermit both
//   take it. CR stays prefixed: every client ends its packets with CR
//   unless told otherwise, and a bare one would cut them short; what goes
//   bare is fixed here, before any client's Send-Init is seen. The packets
//   end as the client asks.
std::string PacchettiSeriali(long velocita) {
    const long long baud = velocita < 1200 ? 1200 : velocita > 230400 ? 230400 : velocita;
    const long long byte = baud / 10, finestra = 4;
    const long long lunghezza = 2 * byte < 200 ? 200 : 2 * byte > 9024 ? 9024 : 2 * byte;
    const long long attesaAck = (3 * finestra * lunghezza + 2 * byte - 1) / (2 * byte) + 2;
    const long long attesaPC = (2 * lunghezza + byte - 1) / byte + 2;
    return "set send packet-length " + std::to_string(lunghezza) + ", set window " + std::to_string(finestra) +
           ", set send timeout " + std::to_string(attesaAck) + " fixed, set receive timeout " +
           std::to_string(attesaPC) + ", set control unprefixed 10, ";
}

}  // namespace

KermitPC::KermitPC(const Impostazioni& i, const char* programma)
    : linea_(i.lineaKermit), velocita_(i.velocitaKermit), porta_(i.portaKermit), timeout_(i.timeoutKermit),
      programma_(programma) {}

KermitPC::~KermitPC() {
    if (figlio_ > 0) Ferma(nullptr);
    Chiudi();
    Concludi();
}

bool KermitPC::Comandi(std::string& testo, const char* registro, const char* linea, long velocita, long timeout) {
    testo.clear();
    if (!PercorsoSemplice(registro) || (linea && !PercorsoSemplice(linea))) return false;
    // What the server tells of each file goes to its log, which the status
    // line reads; it has to be opened before the lock.
    testo = "log transactions " + std::string(registro) + ", ";
    if (linea)
        // The line lies outside the folder: it is opened before the lock too.
        testo += "set modem type none, set line " + std::string(linea) + ", set speed " + std::to_string(velocita) +
                 ", set carrier-watch off, set flow none, ";
    else
        // A TCP connection is reliable: no acknowledgement waits for each window.
        testo += "set reliable on, set streaming on, ";
    testo +=
        // The folder is the whole world: no path outside it, no shell, no
        // external program, and no way to undo it.
        "set root ., "
        // Nothing the PC sends is ever taken: the terminal gives readings
        // and has no use for a file, and one could fill the disk that the
        // readings need. SEND stays disabled, and with it RESEND, a recovery
        // and MAIL, which C-Kermit answers with an error packet.
        "disable all, enable get, enable retrieve, enable delete, enable directory, enable finish, enable bye, "
        // Byte for byte, whatever the name of a file suggests.
        "set file type binary, set transfer mode manual, set file patterns off, ";
    testo += linea ? PacchettiSeriali(velocita) : "set receive packet-length 9024, set window 32, ";
    testo += "set server idle-timeout " + std::to_string(timeout) + ", server, exit";
    return true;
}

bool KermitPC::Prepara(Macchina& m) {
    AppoggioKermit::TogliRimasti();
    if (!registro_.Prepara() || !appoggio_.Prepara(m.custodia, esito_)) {
        Concludi();
        return false;
    }
    return true;
}

void KermitPC::Concludi() {
    appoggio_.Concludi(esito_);
    registro_.Togli();
}

void KermitPC::Chiudi() {
    if (ascolto_ >= 0) close(ascolto_);
    ascolto_ = -1;
    registro_.Chiudi();
}

bool KermitPC::Ascolta(Macchina& m) {
    ascolto_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (ascolto_ < 0) return false;
    int si = 1;
    setsockopt(ascolto_, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in indirizzo{};
    indirizzo.sin_family = AF_INET;
    indirizzo.sin_port = htons(uint16_t(porta_));
    indirizzo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this PC only, never the network
    if (bind(ascolto_, reinterpret_cast<sockaddr*>(&indirizzo), sizeof indirizzo) != 0 || listen(ascolto_, 1) != 0) {
        m.avvisi.Evento("Kermit: 127.0.0.1:%ld %s", porta_, errno == EADDRINUSE ? "in use" : "refused");
        Chiudi();
        return false;
    }
    m.avvisi.Attivita("Kermit: waiting on 127.0.0.1:%ld", porta_);
    return true;
}

bool KermitPC::Avvia(Macchina& m, int connessione) {
    std::string comandi;
    if (!Comandi(comandi, registro_.Percorso(), linea_, velocita_, timeout_)) return false;
    // The server's own messages go where its log goes: one stream, in the
    // order it wrote them. Its end is the end of the last writer.
    int scrittura = registro_.ApriScrittura();
    if (scrittura < 0) return false;
    pid_t padre = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(scrittura);
        return false;
    }
    if (pid == 0) Server(padre, scrittura, connessione, comandi);
    close(scrittura);
    registro_.Avviato();
    figlio_ = pid;
    // The server's end wakes the wait at once. A pidfd is always
    // close-on-exec; without one the end would be heard only by a look
    // again and again: no server runs then.
    fineFiglio_ = int(syscall(SYS_pidfd_open, pid, 0));
    if (fineFiglio_ < 0) {
        kill(pid, SIGKILL);
        Finito(true);
        registro_.Chiudi();
        return false;
    }
    if (connessione >= 0)
        m.avvisi.Attivita("Kermit: PC connected");
    else
        m.avvisi.Attivita("Kermit: server on %s", linea_);
    return true;
}

void KermitPC::Server(pid_t padre, int scrittura, int connessione, const std::string& comandi) const {
    // A session of its own: no controlling terminal, so nothing it does
    // reaches the PC's screen or reads its keys, and the terminal's
    // Ctrl-C is the program's to handle. It goes when the program goes.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != padre) _exit(126);
    sigset_t nessuno;
    sigemptyset(&nessuno);
    sigprocmask(SIG_SETMASK, &nessuno, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) signal(s, SIG_DFL);
    if (fchdir(appoggio_.Cartella()) != 0) _exit(126);
    int nulla = open("/dev/null", O_RDWR);
    if (nulla < 0) _exit(126);
    dup2(nulla, 0);
    dup2(scrittura, 1);
    dup2(scrittura, 2);
    if (connessione >= 0) dup2(connessione, DescrittoreConnessione);
    // Nothing else of the program's reaches the server, whatever the
    // descriptor's number.
    const int primo = connessione >= 0 ? DescrittoreConnessione + 1 : 3;
    if (syscall(SYS_close_range, primo, ~0U, 0) != 0) {
        const long massimo = sysconf(_SC_OPEN_MAX);
        for (long fd = primo; fd < massimo; ++fd) close(int(fd));
    }
    char descrittore[8];
    std::snprintf(descrittore, sizeof descrittore, "%d", DescrittoreConnessione);
    const char* argomenti[10];
    int a = 0;
    argomenti[a++] = programma_;
    argomenti[a++] = "-Y";  // no init file: nothing but these commands
    argomenti[a++] = "-H";
    argomenti[a++] = "-B";
    if (connessione >= 0) {
        argomenti[a++] = "-F";
        argomenti[a++] = descrittore;
    }
    argomenti[a++] = "-C";
    argomenti[a++] = comandi.c_str();
    argomenti[a] = nullptr;
    execvp(programma_, const_cast<char* const*>(argomenti));
    _exit(127);
}

void KermitPC::Aspetta(Attesa& a) const {
    a.Su(ascolto_);
    if (ascolto_ >= 0) a.Entro(limiteAttesa_);
    if (!fermando_) a.Su(registro_.Descrittore());
    if (figlio_ > 0) a.Su(fineFiglio_);
    if (registro_.Inviando()) a.Entro(prossimoPasso_);
}

void KermitPC::Pronto(Macchina& m, const Attesa& a, bool) {
    // Each as the kernel said of it when the wait woke: a server started
    // here reports at the next wait.
    const bool pc = a.Eventi(ascolto_) != 0, resoconto = a.Eventi(registro_.Descrittore()) != 0,
               fine = figlio_ > 0 && a.Eventi(fineFiglio_) != 0;
    if (resoconto) Leggi(m);
    if (fine) Finito();
    if (pc && ascolto_ >= 0) Accetta(m);
}

void KermitPC::Leggi(Macchina& m) { registro_.Leggi(m.avvisi, appoggio_, esito_); }

bool KermitPC::Finito(bool aspetta) {
    if (figlio_ <= 0) return true;
    // Ended but not yet waited for, the server keeps its pid: the lock that
    // names it is the server's own, and goes now.
    siginfo_t fine{};
    int r;
    while ((r = waitid(P_PID, id_t(figlio_), &fine, WEXITED | WNOWAIT | (aspetta ? 0 : WNOHANG))) != 0 &&
           errno == EINTR) {
    }
    if (r == 0 && fine.si_pid == 0) return false;
    if (r == 0) TogliBlocco(blocco_, figlio_);
    int stato = 0;
    pid_t atteso;
    while ((atteso = waitpid(figlio_, &stato, 0)) < 0 && errno == EINTR) {
    }
    // 127: the shell's word for a program that could not be run.
    esito_.nonTrovato = atteso == figlio_ && WIFEXITED(stato) && WEXITSTATUS(stato) == 127;
    Dimentica();
    return true;
}

bool KermitPC::LineaLibera() {
    if (!PercorsoBlocco(linea_, blocco_, sizeof blocco_)) return true;  // the server's open says why
    Blocco b = LeggiBlocco(blocco_);
    if (!b.presente || !b.pid) return true;
    if (!b.vivo && b.utente == geteuid()) {
        // Left by a server that had no time to end (the program was killed).
        TogliBlocco(blocco_, b.pid);
        return true;
    }
    esito_.occupataDa = b.pid;
    if (!b.vivo) esito_.utenteBlocco = long(b.utente);
    return false;
}

void KermitPC::Dimentica() {
    figlio_ = -1;
    if (fineFiglio_ >= 0) close(fineFiglio_);
    fineFiglio_ = -1;
}

void KermitPC::Ferma(Macchina* m) {
    if (figlio_ <= 0) return;
    kill(figlio_, SIGTERM);
    if (m) {
        // Only its end is waited for now: no PC is taken any more, and its
        // report is read after it.
        if (ascolto_ >= 0) close(ascolto_);
        ascolto_ = -1;
        fermando_ = true;
        registro_.FineInvio();
        const long long limite = Macchina::Adesso() + 1000000000LL;
        while (!Finito() && Macchina::Adesso() < limite) m->AttendiSolo(*this, limite);
        fermando_ = false;
        if (figlio_ <= 0) return;
    }
    kill(figlio_, SIGKILL);
    Finito(true);
}

void KermitPC::Accetta(Macchina& m) {
    int connessione = accept4(ascolto_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connessione < 0) return;
    // 127.0.0.1 is open to every user of this PC: only our own user's
    // client may have the readings. Another one is sent away and the wait
    // goes on, within the same time.
    long utente = UtenteDelPari(connessione);
    if (utente < 0 || uid_t(utente) != geteuid()) {
        close(connessione);
        if (utente < 0)
            m.avvisi.Evento("Kermit: refused a PC of unknown user");
        else
            m.avvisi.Evento("Kermit: refused a PC of user %u", unsigned(utente));
        return;
    }
    close(ascolto_);  // one PC: the next one is refused
    ascolto_ = -1;
    esito_.connesso = true;
    esito_.nonAvviato = !Avvia(m, connessione);
    close(connessione);
}

void KermitPC::Esito(Macchina& m, bool interrotto) {
    esito_.interrotto = interrotto;
    esito_.programma = NomeSemplice(programma_);
    esito_.attesa = timeout_;
    AvvisaEsito(m.avvisi, esito_, m.custodia.ComeStanno());
}

bool KermitPC::Offri(Macchina& m) {
    // The line named at start may have become another session's terminal
    // since (a reused pty): its keys would be the server's packets, and the
    // server's raw mode that window's.
    if (linea_) {
        if (const char* perche = LineaOccupata(linea_)) {
            m.custodia.NonOfferta();
            m.avvisi.Evento("Kermit: %s: %s", linea_, perche);
            return false;
        }
        // Another process's lock: C-Kermit would refuse the line only after
        // its start, in words the status line does not show.
        if (!LineaLibera()) {
            m.custodia.NonOfferta();
            Esito(m, false);
            return false;
        }
    }
    if (!Prepara(m)) {
        // What LETTURE.TXT holds reached no PC: a copy goes, so that the
        // readings get their name back and nothing is left swapped.
        m.custodia.NonOfferta();
        m.avvisi.Evento("Kermit: cannot offer the readings");
        return false;
    }
    return true;
}

bool KermitPC::Servi(Macchina& m) {
    // Until a PC connects the timeout is ours; then the server keeps it.
    const long long limite = Macchina::Adesso() + static_cast<long long>(timeout_) * 1000000000LL;
    limiteAttesa_ = limite;
    bool interrotto = false;
    for (;;) {
        if (m.terminale.SegnaleRicevuto()) return true;
        // The keypad belongs to the transfer: only Esc means something.
        while (!m.tasti.Vuota() && !interrotto) interrotto = m.PrendiTasto() == TASTO_ESC;
        if (interrotto || esito_.nonAvviato) return interrotto;
        if (ascolto_ >= 0 && Macchina::Adesso() >= limite) return false;
        if (ascolto_ < 0 && registro_.Descrittore() < 0 && Finito()) return false;
        // A file on its way: its progress is looked at a few times a second.
        if (registro_.Inviando()) prossimoPasso_ = Macchina::Adesso() + RegistroKermit::PassoAvanzamento;
        m.Attendi();
        registro_.Avanzamento(m, figlio_);
    }
}

void KermitPC::Trasferisci(Macchina& m) {
    // The program is about to end: nothing is started that would delay it.
    if (m.terminale.SegnaleRicevuto()) return;
    esito_ = EsitoKermit{};
    registro_.Azzera();
    blocco_[0] = 0;
    if (!Offri(m)) return;
    if (linea_ ? !Avvia(m, -1) : !Ascolta(m)) {
        Concludi();
        if (linea_) m.avvisi.Evento("Kermit: cannot start");
        m.avvisi.FineAttivita();
        return;
    }
    m.Aggiungi(this);
    const bool interrotto = Servi(m);
    m.Togli(this);
    Ferma(&m);
    Leggi(m);
    Chiudi();
    registro_.FineInvio();
    Concludi();
    Esito(m, interrotto);
    m.avvisi.FineAttivita();
}
