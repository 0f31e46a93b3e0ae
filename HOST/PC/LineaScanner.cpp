#include "LineaScanner.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Impostazioni.h"

namespace {

// One line as every setting's message has it: the variable, the path as
// the operator gave it (shown), the reason.
[[gnu::format(printf, 4, 5)]] void Rifiuto(char* errore, size_t spazio, const char* percorso, const char* formato,
                                           ...) {
    int n = std::snprintf(errore, spazio, "M90_SCANNER=%s: ", Mostrato(percorso).c_str());
    if (n < 0 || size_t(n) >= spazio) return;
    va_list argomenti;
    va_start(argomenti, formato);
    std::vsnprintf(errore + n, spazio - size_t(n), formato, argomenti);
    va_end(argomenti);
}

// What in the folder can change what the path names: the name made,
// removed, moved in or out, its owner or mode changed (a device node is
// often made first and opened to its users a moment later), the folder
// itself removed or moved.
constexpr uint32_t Cambi = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                           IN_MOVE_SELF | IN_ONLYDIR;

// What on the line's own node (and on the link at its path) says that the
// path may name something else: a link count that changes (its name
// removed, another file renamed over it), the node moved away, its owner
// or mode changed. Nothing that the rest of the folder does, nor the bytes
// that go through the line, touches it.
constexpr uint32_t CambiPropri = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

constexpr long long UnSecondo = 1000000000LL;

// The mode of the terminal device the line set raw, given back when the
// line closes and, for one still open, on any way out of the program: the
// program's end is an exit, which runs no destructor. One line at a time
// has it; one set raw after it closes on its own.
struct ModoDaRendere {
    int fd = -1;
    termios modo{};
};
ModoDaRendere daRendere;

void RendiModo() {
    if (daRendere.fd >= 0) tcsetattr(daRendere.fd, TCSANOW, &daRendere.modo);
    daRendere.fd = -1;
}

// Raw from now on: `prima` is given back at the line's close.
void Conserva(int fd, const termios& prima) {
    static bool registrato = false;
    if (!registrato) std::atexit(RendiModo);
    registrato = true;
    if (daRendere.fd < 0) daRendere = {fd, prima};
}

}  // namespace

LineaScanner::~LineaScanner() { Chiudi(); }

void LineaScanner::NonOsservare() {
    for (int* w : {&propria_, &collegamento_}) {
        if (*w >= 0) inotify_rm_watch(notifiche_, *w);
        *w = -1;
    }
    osservata_ = false;
}

void LineaScanner::ChiudiLinea() {
    NonOsservare();
    if (fd_ < 0) return;
    if (modoSalvato_) tcsetattr(fd_, TCSANOW, &modoPrima_);
    if (daRendere.fd == fd_) daRendere.fd = -1;
    modoSalvato_ = false;
    close(fd_);
    fd_ = -1;
}

void LineaScanner::Chiudi() {
    ChiudiLinea();
    if (notifiche_ >= 0) close(notifiche_);
    notifiche_ = -1;
    guardia_ = -1;
    rondaAccesa_ = false;
}

bool LineaScanner::ApriLinea(const char* mostrato, char* errore, size_t spazio) {
    // Read and write on a FIFO: the line itself is a writer, so the last
    // scanner program closing it is no end of file, and the open never
    // waits for a writer to come.
    int fd = open(percorso_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Rifiuto(errore, spazio, mostrato, "%s", std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))) {
        Rifiuto(errore, spazio, mostrato, "not a FIFO, pty or serial device");
        close(fd);
        return false;
    }
    // Taken up again, the line is of the kind it was at start: a terminal
    // device where a FIFO was may be anybody's terminal, a FIFO where a
    // device was is some other program's.
    if (tipo_ && (st.st_mode & S_IFMT) != tipo_) {
        Rifiuto(errore, spazio, mostrato, tipo_ == S_IFIFO ? "no longer a FIFO" : "no longer a terminal device");
        close(fd);
        return false;
    }
    if (S_ISCHR(st.st_mode) && !Grezza(fd, mostrato, errore, spazio)) {
        close(fd);
        return false;
    }
    fd_ = fd;
    dispositivo_ = st.st_dev;
    inode_ = st.st_ino;
    tipo_ = st.st_mode & S_IFMT;
    rinvio_ = false;
    // Watched from now on on its own node: a change after this is said
    // there, one before it shows in what the path names now.
    Osserva();
    struct stat ora;
    if (stat(percorso_, &ora) != 0 || ora.st_dev != st.st_dev || ora.st_ino != st.st_ino) {
        ChiudiLinea();
        Rifiuto(errore, spazio, mostrato, "changed while it was opened");
        return false;
    }
    Sorveglia();
    return true;
}

bool LineaScanner::Grezza(int fd, const char* mostrato, char* errore, size_t spazio) {
    termios t;
    if (tcgetattr(fd, &t) != 0) {
        Rifiuto(errore, spazio, mostrato, "not a serial line: %s", std::strerror(errno));
        return false;
    }
    // Asked before its mode is touched: a terminal that is the keypad or
    // another session's is left as it is.
    if (const char* perche = TerminaleOccupato(fd)) {
        Rifiuto(errore, spazio, mostrato, "%s", perche);
        return false;
    }
    const termios prima = t;
    // Bytes as they come: no echo, no line editing, no translation of
    // CR or LF, nothing that a byte of a code could trigger. A read
    // with no bytes at the moment returns 0 at once: that is no
    // hang-up, which the wait learns from the line's poll.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, VelocitaSeriale(velocita_));
    cfsetospeed(&t, VelocitaSeriale(velocita_));
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        Rifiuto(errore, spazio, mostrato, "%s", std::strerror(errno));
        return false;
    }
    modoPrima_ = prima;
    modoSalvato_ = true;
    Conserva(fd, prima);
    return true;
}

void LineaScanner::Osserva() {
    if (notifiche_ < 0) return;
    propria_ = inotify_add_watch(notifiche_, percorso_, CambiPropri);
    struct stat st;
    const bool collegata = lstat(percorso_, &st) == 0 && S_ISLNK(st.st_mode);
    if (collegata) collegamento_ = inotify_add_watch(notifiche_, percorso_, CambiPropri | IN_DONT_FOLLOW);
    osservata_ = propria_ >= 0 && (!collegata || collegamento_ >= 0);
}

bool LineaScanner::Apri(const char* percorso, long velocita, char* errore, size_t spazio) {
    Chiudi();
    if (VelocitaSeriale(velocita) == B0) {
        Rifiuto(errore, spazio, percorso, "%ld baud: not a serial speed", velocita);
        return false;
    }
    // Taken up again later from the same place, whatever the current
    // folder is by then.
    int scritti = -1;
    if (percorso[0] == '/') {
        scritti = std::snprintf(percorso_, sizeof percorso_, "%s", percorso);
    } else {
        char qui[PATH_MAX];
        if (!getcwd(qui, sizeof qui)) {
            Rifiuto(errore, spazio, percorso, "current folder: %s", std::strerror(errno));
            return false;
        }
        scritti = std::snprintf(percorso_, sizeof percorso_, "%s/%s", qui, percorso);
    }
    if (scritti < 0 || size_t(scritti) >= sizeof percorso_) {
        Rifiuto(errore, spazio, percorso, "path too long");
        return false;
    }
    const char* barra = std::strrchr(percorso_, '/');
    nome_ = barra + 1;
    size_t lungo = barra == percorso_ ? 1 : size_t(barra - percorso_);
    std::memcpy(cartella_, percorso_, lungo);
    cartella_[lungo] = 0;
    velocita_ = velocita;
    tipo_ = 0;  // whatever the first open finds

    // Without inotify the line is still read; it is only looked for once a
    // second if it goes.
    notifiche_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);

    if (!ApriLinea(percorso, errore, spazio)) {
        Chiudi();
        return false;
    }
    righe_.Azzera();
    return true;
}

bool LineaScanner::Sorveglia() {
    if (notifiche_ < 0) return false;
    // The folder while the line is gone, where its return shows; while it
    // is up only where its own node cannot be watched, since every file
    // made or removed beside it would wake the wait.
    const bool serve = fd_ < 0 || !osservata_;
    if (serve && guardia_ < 0) {
        guardia_ = inotify_add_watch(notifiche_, cartella_, Cambi);
        return guardia_ >= 0;
    }
    if (!serve && guardia_ >= 0) {
        inotify_rm_watch(notifiche_, guardia_);
        guardia_ = -1;
    }
    return false;
}

void LineaScanner::Ronda(bool accesa, bool daCapo) {
    if (accesa == rondaAccesa_ && !daCapo) return;
    rondaAccesa_ = accesa;
    if (accesa) prossimaRonda_ = Macchina::Adesso() + UnSecondo;
}

void LineaScanner::Aspetta(Attesa& a) const {
    if (righe_.InAttesa()) return;
    a.Su(fd_);
    a.Su(notifiche_);
    if (rondaAccesa_) a.Entro(prossimaRonda_);
}

void LineaScanner::Pronto(Macchina& m, const Attesa& a, bool scaduto) {
    const short eventi = a.Eventi(fd_);
    const bool linea = eventi != 0, riattaccata = eventi & (POLLHUP | POLLERR);
    const bool cartella = a.Eventi(notifiche_) != 0;
    const bool ronda = scaduto && rondaAccesa_;
    // The line first: what it still holds was sent while it was up.
    if (linea && fd_ >= 0) Leggi(m, riattaccata);
    if (cartella) Eventi(m);
    if (ronda) {
        // The next look a second after the one due, as a steady tick; one
        // long overdue starts afresh from now.
        prossimaRonda_ += UnSecondo;
        const long long ora = Macchina::Adesso();
        if (prossimaRonda_ <= ora) prossimaRonda_ = ora + UnSecondo;
        Sorveglia();
        if (fd_ < 0 && rinvio_) {
            rinvio_ = false;
            Riprova(m);
        } else if (fd_ < 0) {
            Cerca(m);
        }
    }
    // The look once a second only while there is nothing else to learn
    // from, or a terminal device waits for its moment.
    Ronda(fd_ < 0 && (guardia_ < 0 || rinvio_));
    Consegna(m);
}

void LineaScanner::Leggi(Macchina& m, bool riattaccata) {
    bool finita = riattaccata;
    // A full buffer reads nothing more: the rest waits in the kernel until
    // the codes in front of it are taken.
    while (righe_.Libero() > 0) {
        const size_t spazio = righe_.Libero();
        ssize_t n = read(fd_, righe_.Coda(), spazio);
        if (n > 0) {
            righe_.Aggiunti(size_t(n));
            // A FIFO or a tty gives all it holds up to the space asked for:
            // a shorter read left it empty, and what comes after it wakes
            // the wait again. No second read to hear so.
            if (size_t(n) < spazio) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) finita = true;
        // 0 from a tty is only "no bytes now"; on a FIFO this process holds
        // open for writing too it never comes.
        break;
    }
    // A hang-up with the buffer full waits until the codes are taken: the
    // kernel may still hold some.
    if (finita && righe_.Libero() > 0) {
        Persa(m);
        Cerca(m);
    }
}

void LineaScanner::Persa(Macchina& m) {
    // Whole lines read before the end are codes; the line in progress was
    // cut and the device that comes back starts afresh.
    Consegna(m);
    ChiudiLinea();
    righe_.Taglia();
    m.avvisi.Imposta(Avvisi::LineaScanner, "scanner line gone");
    Sorveglia();
}

void LineaScanner::Cerca(Macchina& m) {
    struct stat st;
    if (stat(percorso_, &st) == 0 && S_ISCHR(st.st_mode)) {
        // A terminal device is taken a second after its path last changed:
        // a terminal window's pty appears before its shell makes it its
        // own, and meanwhile it would pass for a free line.
        rinvio_ = true;
        Ronda(true, true);
        return;
    }
    rinvio_ = false;
    Riprova(m);
}

void LineaScanner::Riprova(Macchina& m) {
    char scarto[PATH_MAX + 64];
    if (!ApriLinea(percorso_, scarto, sizeof scarto)) return;
    m.avvisi.Imposta(Avvisi::LineaScanner, nullptr);
    m.avvisi.Evento("scanner line back");
}

void LineaScanner::Verifica(Macchina& m) {
    if (fd_ >= 0) {
        struct stat st;
        if (stat(percorso_, &st) == 0 && st.st_dev == dispositivo_ && st.st_ino == inode_) return;
        // Nothing, or another file, stands at the path now: this line is
        // gone, even a FIFO that never hangs up. What it still holds was
        // written while it was the line.
        Leggi(m, false);
        if (fd_ >= 0) Persa(m);
    }
    Cerca(m);
}

void LineaScanner::Eventi(Macchina& m) {
    alignas(inotify_event) char eventi[4096];
    bool nostro = false, senzaGuardia = false;
    for (;;) {
        ssize_t n = read(notifiche_, eventi, sizeof eventi);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t k = 0; k + ssize_t(sizeof(inotify_event)) <= n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(eventi + k);
            if (e->mask & IN_Q_OVERFLOW) {
                nostro = true;  // some change went unsaid: look
            } else if (e->wd == guardia_) {
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    senzaGuardia = nostro = true;
                } else if (e->len && std::strcmp(e->name, nome_) == 0) {
                    nostro = true;
                }
            } else if (e->wd >= 0 && (e->wd == propria_ || e->wd == collegamento_)) {
                if (e->mask & IN_IGNORED) {
                    // The kernel dropped that watch (the node it watched is
                    // gone): put again below, on what the path names now.
                    (e->wd == propria_ ? propria_ : collegamento_) = -1;
                    osservata_ = false;
                }
                nostro = true;
            }
            k += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    if (senzaGuardia) {
        // The folder went or moved: what stands at its path now is watched,
        // when there is one.
        inotify_rm_watch(notifiche_, guardia_);
        guardia_ = -1;
    }
    if (fd_ >= 0 && !osservata_) {
        // A watch of the line's own went (the link at the path removed or
        // made anew): they are put again, and the path looked at.
        NonOsservare();
        Osserva();
        nostro = true;
    }
    // A watch put only now has not seen what came before it: look.
    if (Sorveglia() && fd_ < 0) nostro = true;
    if (nostro) Verifica(m);
}

void LineaScanner::Scarta() {
    bool visto = !righe_.Vuota();
    unsigned char ultimo = righe_.Ultimo();
    if (fd_ >= 0) {
        unsigned char gettati[4096];
        for (;;) {
            ssize_t n = read(fd_, gettati, sizeof gettati);
            if (n > 0) {
                visto = true;
                ultimo = gettati[n - 1];
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    righe_.Scarta(visto, ultimo);
}
