#include "Kermit.h"

#include "BloccoLinea.h"
#include "Console.h"
#include "Custodia.h"
#include "FileDosPosix.h"
#include "UtentePari.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using std::chrono::steady_clock;

// The connection a server is handed: the descriptor it finds it on.
constexpr int DescrittoreConnessione = 3;

const char* NomeSemplice(const char* percorso) {
    const char* barra = std::strrchr(percorso, '/');
    return barra ? barra + 1 : percorso;
}

// What the PC may fetch are the offered names of the custody; C-Kermit
// cannot tell one file's DELETE from another's, so the server sees second
// names of these alone, in a folder of its own: what it removes there is
// only that second name.
constexpr char PrefissoAppoggio[] = ".kermit-";
// C-Kermit opens a log only where it could create a file, so /dev/stdout is
// refused to every user but root: the log is a FIFO in a private folder of
// the PC's temporary files. Not in the disk, which may be a FAT one that
// has no FIFO, and out of the server's root, out of the PC's reach.
constexpr char Registro[] = "registro";

bool Punti(const char* nome) { return !std::strcmp(nome, ".") || !std::strcmp(nome, ".."); }

// What a transfer's folder may hold: second names (or copies) of the
// offered files, plain files, nothing else. A folder of that name holding
// anything else is not one the program made, and stays.
bool SoloOfferti(int cartella) {
    int copia = dup(cartella);
    DIR* d = copia >= 0 ? fdopendir(copia) : nullptr;
    if (!d) {
        if (copia >= 0) close(copia);
        return false;
    }
    bool solo = true;
    while (dirent* voce = readdir(d)) {
        if (Punti(voce->d_name)) continue;
        struct stat st;
        if (!Custodia::Offerto(voce->d_name) || fstatat(dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            solo = false;
            break;
        }
    }
    closedir(d);
    return solo;
}

// Removes a transfer's folder with its second names: each file keeps its
// own name in the program's folder, so nothing goes with them.
void TogliAppoggio(const char* nome) {
    int cartella = openat(AT_FDCWD, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cartella < 0) return;
    if (SoloOfferti(cartella)) {
        for (const char* o : Custodia::Offerti) unlinkat(cartella, o, 0);
        unlinkat(AT_FDCWD, nome, AT_REMOVEDIR);
    }
    close(cartella);
}

// A power cut during a transfer leaves its folder behind: the next one
// removes it, when it is plainly one the program made.
void TogliAppoggiRimasti() {
    DIR* d = opendir(".");
    if (!d) return;
    std::vector<std::string> rimasti;
    while (dirent* voce = readdir(d)) {
        struct stat st;
        if (!std::strncmp(voce->d_name, PrefissoAppoggio, sizeof PrefissoAppoggio - 1) &&
            fstatat(dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            rimasti.push_back(voce->d_name);
    }
    closedir(d);
    for (const auto& r : rimasti) TogliAppoggio(r.c_str());
}

// Where no second name can be had (a FAT disk has no hard links), the
// server is given a copy of the file `prima` is, under the same name.
bool CopiaNellAppoggio(int cartella, const char* nome, const struct stat& prima) {
    int da = open(nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (da < 0) return false;
    struct stat st;
    int verso = -1;
    bool fatto = fstat(da, &st) == 0 && st.st_dev == prima.st_dev && st.st_ino == prima.st_ino &&
                 (verso = openat(cartella, nome, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) >= 0;
    char blocco[1 << 16];
    for (ssize_t n; fatto && (n = read(da, blocco, sizeof blocco)) != 0;) {
        if (n < 0) {
            fatto = errno == EINTR;
            continue;
        }
        for (ssize_t scritti = 0; fatto && scritti < n;) {
            ssize_t w = write(verso, blocco + scritti, size_t(n - scritti));
            if (w > 0)
                scritti += w;
            else
                fatto = w < 0 && errno == EINTR;
        }
    }
    if (verso >= 0 && close(verso) != 0) fatto = false;
    close(da);
    if (!fatto && verso >= 0) unlinkat(cartella, nome, 0);
    return fatto;
}

// The readings in the copy: one a line, each ended by LF.
long ContaLetture(int cartella, const char* nome) {
    int fd = openat(cartella, nome, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    long conta = 0;
    char blocco[1 << 14];
    for (ssize_t n; (n = read(fd, blocco, sizeof blocco)) > 0;)
        for (ssize_t k = 0; k < n; ++k) conta += blocco[k] == '\n';
    close(fd);
    return conta;
}

// C-Kermit's server tells nothing of a file while it sends it: its
// transaction log has a line when a file starts and one when it ends. How
// far it has got is read from the kernel instead: the offset of the
// server's descriptor on the file, in /proc/PID/fdinfo/FD, looked at a few
// times a second while a file is on its way (and never otherwise). It runs
// ahead of the line by what the server has read and not yet sent (its
// buffer and its window), so 100% may show for a moment before the end.
constexpr long long PassoAvanzamento = 1000000000LL / 4;

// The descriptor of process `pid` open on the file dev/ino, or -1.
int DescrittoreSulFile(pid_t pid, dev_t dispositivo, ino_t inode) {
    char cartella[40];
    std::snprintf(cartella, sizeof cartella, "/proc/%d/fd", int(pid));
    DIR* d = opendir(cartella);
    if (!d) return -1;
    int trovato = -1;
    while (dirent* voce = readdir(d)) {
        if (Punti(voce->d_name)) continue;
        struct stat st;
        // fstatat through the magic link reaches the open file itself.
        if (fstatat(dirfd(d), voce->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_dev == dispositivo &&
            st.st_ino == inode) {
            trovato = std::atoi(voce->d_name);
            break;
        }
    }
    closedir(d);
    return trovato;
}

// The offset of descriptor `fd` of process `pid`, or -1.
long long Posizione(pid_t pid, int fd) {
    char percorso[48];
    std::snprintf(percorso, sizeof percorso, "/proc/%d/fdinfo/%d", int(pid), fd);
    int f = open(percorso, O_RDONLY | O_CLOEXEC);
    if (f < 0) return -1;
    char testo[256];
    ssize_t n = read(f, testo, sizeof testo - 1);
    close(f);
    if (n <= 0) return -1;
    testo[n] = 0;
    long long pos = -1;
    if (std::sscanf(testo, "pos: %lld", &pos) != 1) return -1;
    return pos;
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

// The private folder of the server's log, in the PC's temporary files: the
// name goes into the server's commands, so a TMPDIR they could not carry
// unchanged is passed over for /tmp.
bool KermitPC::PreparaRegistro() {
    const char* temporanei = std::getenv("TMPDIR");
    if (!temporanei || !*temporanei || std::strlen(temporanei) > 100 || !PercorsoSemplice(temporanei))
        temporanei = "/tmp";
    std::snprintf(cartellaRegistro_, sizeof cartellaRegistro_, "%s/m90-kermit-XXXXXX", temporanei);
    if (!mkdtemp(cartellaRegistro_)) {
        cartellaRegistro_[0] = 0;
        return false;
    }
    std::snprintf(registro_, sizeof registro_, "%s/%s", cartellaRegistro_, Registro);
    // The FIFO's read end is open before the server starts, so that the
    // server's opening of it never waits.
    struct stat st;
    return mkfifo(registro_, 0600) == 0 &&
           (resocontoPronto_ = open(registro_, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) >= 0 &&
           fstat(resocontoPronto_, &st) == 0 && S_ISFIFO(st.st_mode);
}

void KermitPC::TogliRegistro() {
    if (resocontoPronto_ >= 0) close(resocontoPronto_);
    resocontoPronto_ = -1;
    if (registro_[0]) unlink(registro_);
    if (cartellaRegistro_[0]) rmdir(cartellaRegistro_);
    registro_[0] = cartellaRegistro_[0] = 0;
}

// The folder the server is given: made afresh (mode 0700) inside the
// program's folder, so on the same file system, with a second name of each
// offered file that is a plain file, or a copy of it where the disk has no
// second names. The PC's DELETE and RETRIEVE remove only a name in it, and
// a link planted in the program's folder is never reached: there are none
// in this one.
bool KermitPC::Prepara(const Macchina& m) {
    TogliAppoggiRimasti();
    if (!PreparaRegistro()) {
        Concludi();
        return false;
    }
    std::snprintf(appoggio_, sizeof appoggio_, "%sXXXXXX", PrefissoAppoggio);
    if (!mkdtemp(appoggio_)) {
        appoggio_[0] = 0;
        Concludi();
        return false;
    }
    cartellaAppoggio_ = open(appoggio_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cartellaAppoggio_ < 0) {
        Concludi();
        return false;
    }
    copiaOfferta_ = false;
    const char* const letture = Custodia::Offerti[0];  // the table's own entry: compared as a pointer
    for (const char* nome : Custodia::Offerti) {
        struct stat prima, dopo;
        if (fstatat(AT_FDCWD, nome, &prima, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(prima.st_mode)) continue;
        // linkat without AT_SYMLINK_FOLLOW gives a link a name of its own,
        // never its target's; what was linked is looked at once more, in the
        // folder that only this program can change.
        bool offerto = (linkat(AT_FDCWD, nome, cartellaAppoggio_, nome, 0) == 0 ||
                        CopiaNellAppoggio(cartellaAppoggio_, nome, prima)) &&
                       fstatat(cartellaAppoggio_, nome, &dopo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(dopo.st_mode);
        if (!offerto) {
            unlinkat(cartellaAppoggio_, nome, 0);
            // Without the copy there is nothing to transfer.
            if (nome == letture) {
                Concludi();
                return false;
            }
            continue;
        }
        if (nome == letture) {
            copiaOfferta_ = true;
            // The PC may take it away only when it is the copy; the readings
            // themselves, offered as they stand, stay.
            puoTogliere_ = m.custodia.PuoTogliere(nome);
            dispositivoCopia_ = prima.st_dev;
            inodeCopia_ = prima.st_ino;
            letture_ = ContaLetture(cartellaAppoggio_, nome);
        }
    }
    return true;
}

// After the server: a copy the PC took away (RETRIEVE or DELETE) goes from
// the program's folder too, when that name still holds the same file; then
// the transfer's folder goes. A cut before the removal leaves the copy where
// it was, as after a GET; one after it leaves what a RETRIEVE leaves.
void KermitPC::Concludi() {
    if (cartellaAppoggio_ >= 0) {
        const char* letture = Custodia::Letture;
        struct stat st;
        if (copiaOfferta_ && fstatat(cartellaAppoggio_, letture, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            pcTolse_ = true;
            if (puoTogliere_ && fstatat(AT_FDCWD, letture, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                st.st_dev == dispositivoCopia_ && st.st_ino == inodeCopia_ && unlink(letture) == 0) {
                copiaTolta_ = true;
                SincronizzaCartella();
            }
        }
        close(cartellaAppoggio_);
        cartellaAppoggio_ = -1;
    }
    TogliRegistro();
    if (appoggio_[0]) TogliAppoggio(appoggio_);
    appoggio_[0] = 0;
    copiaOfferta_ = puoTogliere_ = false;
}

void KermitPC::Chiudi() {
    if (ascolto_ >= 0) close(ascolto_);
    if (resoconto_ >= 0) close(resoconto_);
    ascolto_ = resoconto_ = -1;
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
    if (!Comandi(comandi, registro_, linea_, velocita_, timeout_)) return false;
    // The server's own messages go where its log goes: one stream, in the
    // order it wrote them. Its end is the end of the last writer.
    int scrittura = resocontoPronto_ >= 0 ? open(registro_, O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (scrittura < 0) return false;
    pid_t padre = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        close(scrittura);
        return false;
    }
    if (pid == 0) {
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
        if (fchdir(cartellaAppoggio_) != 0) _exit(126);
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
    close(scrittura);
    resoconto_ = resocontoPronto_;
    resocontoPronto_ = -1;
    figlio_ = pid;
    // The server's end wakes the wait at once. A pidfd is always
    // close-on-exec; without one the end would be heard only by a look
    // again and again: no server runs then.
    fineFiglio_ = int(syscall(SYS_pidfd_open, pid, 0));
    if (fineFiglio_ < 0) {
        kill(pid, SIGKILL);
        Finito(true);
        close(resoconto_);
        resoconto_ = -1;
        return false;
    }
    lunghezza_ = 0;
    file_[0] = 0;
    if (connessione >= 0)
        m.avvisi.Attivita("Kermit: PC connected");
    else
        m.avvisi.Attivita("Kermit: server on %s", linea_);
    return true;
}

void KermitPC::Aspetta(Attesa& a) const {
    a.Su(ascolto_);
    if (ascolto_ >= 0) a.Entro(limiteAttesa_);
    a.Su(resoconto_);
    if (figlio_ > 0) a.Su(fineFiglio_);
    if (inviando_) a.Entro(prossimoPasso_);
}

void KermitPC::Pronto(Macchina& m, const Attesa& a, bool) {
    // Each as the kernel said of it when the wait woke: a server started
    // here reports at the next wait.
    const bool pc = a.Eventi(ascolto_) != 0, resoconto = a.Eventi(resoconto_) != 0,
               fine = figlio_ > 0 && a.Eventi(fineFiglio_) != 0;
    if (resoconto) Leggi(m);
    if (fine) Finito();
    if (pc && ascolto_ >= 0) Accetta(m);
}

void KermitPC::Leggi(Macchina& m) {
    if (resoconto_ < 0) return;  // a PC knocks: the wait loop takes it
    char blocco[512];
    for (;;) {
        ssize_t n = read(resoconto_, blocco, sizeof blocco);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            close(resoconto_);  // the server has ended: nothing more to poll
            resoconto_ = -1;
            return;
        }
        if (n < 0) return;
        for (ssize_t k = 0; k < n; ++k) {
            char c = blocco[k];
            if (c == '\n' || c == '\r') {
                riga_[lunghezza_] = 0;
                if (lunghezza_) Riga(m, riga_);
                lunghezza_ = 0;
            } else if (lunghezza_ + 1 < sizeof riga_) {
                riga_[lunghezza_++] = c;
            }
        }
    }
}

// One line of the server's transaction log, told on the status line.
void KermitPC::Riga(Macchina& m, char* riga) {
    if (!std::strncmp(riga, "Transaction begins", 18)) {
        connesso_ = true;
    } else if (!std::strncmp(riga, "Sending ", 8)) {
        connesso_ = true;
        std::snprintf(file_, sizeof file_, "%s", NomeSemplice(riga + 8));
        m.avvisi.Attivita("Kermit: sending %s", file_);
        // Whether the copy went out is told by the log alone: by the time the
        // log is read, a RETRIEVE may have removed the second name already.
        inviaCopia_ = !std::strcmp(file_, Custodia::Letture);
        // The file the server sends is one of the second names in its folder.
        struct stat st;
        inviando_ = cartellaAppoggio_ >= 0 && fstatat(cartellaAppoggio_, file_, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(st.st_mode);
        if (inviando_) {
            dimensione_ = st.st_size;
            dispositivoInvio_ = st.st_dev;
            inodeInvio_ = st.st_ino;
            descrittoreInvio_ = -1;
            inviati_ = -1;
        }
    } else if (!std::strncmp(riga, "Receiving ", 10)) {
        connesso_ = true;
        inviando_ = inviaCopia_ = false;
        std::snprintf(file_, sizeof file_, "%s", NomeSemplice(riga + 10));
        m.avvisi.Attivita("Kermit: receiving %s", file_);
    } else if (!std::strncmp(riga, " complete", 9)) {
        if (inviaCopia_) {
            copiaPresa_ = true;
        } else if (Custodia::Offerto(file_)) {
            // A backup or the readings held aside: it stays, and the
            // operator is told which went and how much it held.
            std::snprintf(altroPreso_, sizeof altroPreso_, "%s", file_);
            lettureAltro_ = cartellaAppoggio_ >= 0 ? ContaLetture(cartellaAppoggio_, file_) : 0;
        }
        inviando_ = inviaCopia_ = false;
        m.avvisi.Attivita("Kermit: %s done", file_);
    } else if (!std::strncmp(riga, " failed", 7) || !std::strncmp(riga, " interrupted", 12) ||
               !std::strncmp(riga, "Transaction complete", 20)) {
        inviando_ = inviaCopia_ = false;
    } else if (!std::strncmp(riga, " deleted ", 9)) {
        m.avvisi.Attivita("Kermit: %s removed", NomeSemplice(riga + 9));
    } else if (!std::strncmp(riga, "Locked by process ", 18)) {
        // Taken by another process between the look at its lock and the
        // server's open.
        occupataDa_ = std::atol(riga + 18);
    } else if (!std::strncmp(riga, "Protocol Error: ", 16)) {
        inviando_ = false;
        m.avvisi.Attivita("Kermit: %s", riga + 16);
    }
}

void KermitPC::Avanzamento(Macchina& m) {
    if (!inviando_ || figlio_ <= 0) return;
    if (descrittoreInvio_ < 0) descrittoreInvio_ = DescrittoreSulFile(figlio_, dispositivoInvio_, inodeInvio_);
    if (descrittoreInvio_ < 0) return;  // not open yet, or already closed: the last figure stays
    long long pos = Posizione(figlio_, descrittoreInvio_);
    if (pos < 0) {
        descrittoreInvio_ = -1;
        return;
    }
    if (pos > dimensione_) pos = dimensione_;
    if (pos == inviati_) return;
    inviati_ = pos;
    Custodia::Avanzamento(m, file_, pos, dimensione_);
}

void KermitPC::Esito(Macchina& m, bool interrotto) {
    Custodia::Esito e;
    e.nonTrovato = uscita_ == 127;
    e.interrotto = interrotto;
    e.nonAvviato = fallito_;
    e.connesso = connesso_;
    e.copiaPresa = copiaPresa_;
    e.pcTolse = pcTolse_;
    e.copiaTolta = copiaTolta_;
    e.letture = letture_;
    e.altro = altroPreso_;
    e.lettureAltro = lettureAltro_;
    e.programma = NomeSemplice(programma_);
    e.attesa = timeout_;
    e.occupataDa = occupataDa_;
    e.utenteBlocco = utenteBlocco_;
    m.custodia.Concluso(m, e);
}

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
    uscita_ = atteso == figlio_ && WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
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
    occupataDa_ = b.pid;
    if (!b.vivo) utenteBlocco_ = long(b.utente);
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
        const int resoconto = resoconto_;
        resoconto_ = -1;
        inviando_ = false;
        const long long limite = Macchina::Adesso() + 1000000000LL;
        while (!Finito() && Macchina::Adesso() < limite) m->AttendiSolo(*this, limite);
        resoconto_ = resoconto;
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
    connesso_ = true;
    fallito_ = !Avvia(m, connessione);
    close(connessione);
}

void KermitPC::Trasferisci(Macchina& m) {
    // The program is about to end: nothing is started that would delay it.
    if (m.terminale.SegnaleRicevuto()) return;
    uscita_ = 0;
    fallito_ = false;
    connesso_ = copiaPresa_ = pcTolse_ = copiaTolta_ = inviando_ = inviaCopia_ = false;
    letture_ = lettureAltro_ = 0;
    altroPreso_[0] = 0;
    blocco_[0] = 0;
    occupataDa_ = 0;
    utenteBlocco_ = -1;
    // The line named at start may have become another session's terminal
    // since (a reused pty): its keys would be the server's packets, and the
    // server's raw mode that window's.
    if (linea_) {
        if (const char* perche = LineaOccupata(linea_)) {
            m.custodia.NonOfferta(m);
            m.avvisi.Evento("Kermit: %s: %s", linea_, perche);
            return;
        }
        // Another process's lock: C-Kermit would refuse the line only after
        // its start, in words the status line does not show.
        if (!LineaLibera()) {
            m.custodia.NonOfferta(m);
            Esito(m, false);
            return;
        }
    }
    if (!Prepara(m)) {
        // What LETTURE.TXT holds reached no PC: a copy goes, so that the
        // readings get their name back and nothing is left swapped.
        m.custodia.NonOfferta(m);
        m.avvisi.Evento("Kermit: cannot offer the readings");
        return;
    }
    if (linea_ ? !Avvia(m, -1) : !Ascolta(m)) {
        Concludi();
        if (linea_) m.avvisi.Evento("Kermit: cannot start");
        m.avvisi.FineAttivita();
        return;
    }
    m.Aggiungi(this);
    // Until a PC connects the timeout is ours; then the server keeps it.
    const long long limite = Macchina::Adesso() + static_cast<long long>(timeout_) * 1000000000LL;
    limiteAttesa_ = limite;
    bool interrotto = false;
    for (;;) {
        if (m.terminale.SegnaleRicevuto()) {
            interrotto = true;
            break;
        }
        // The keypad belongs to the transfer: only Esc means something.
        while (!m.tasti.Vuota() && !interrotto) interrotto = m.PrendiTasto() == TASTO_ESC;
        if (interrotto || fallito_) break;
        if (ascolto_ >= 0 && Macchina::Adesso() >= limite) break;
        if (ascolto_ < 0 && resoconto_ < 0 && Finito()) break;
        // A file on its way: its progress is looked at a few times a second.
        if (inviando_) prossimoPasso_ = Macchina::Adesso() + PassoAvanzamento;
        m.Attendi();
        Avanzamento(m);
    }
    m.Togli(this);
    Ferma(&m);
    if (resoconto_ >= 0) Leggi(m);
    Chiudi();
    inviando_ = false;
    Concludi();
    Esito(m, interrotto);
    m.avvisi.FineAttivita();
}
