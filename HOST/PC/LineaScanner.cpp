#include "LineaScanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Scanner.h"

namespace {

speed_t Baud(long velocita) {
    switch (velocita) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
    }
}

bool FineRiga(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

LineaScanner::~LineaScanner() { Chiudi(); }

void LineaScanner::Chiudi() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool LineaScanner::Apri(const char* percorso, long velocita, char* errore, size_t spazio) {
    Chiudi();
    // Read and write on a FIFO: the line itself is a writer, so the last
    // scanner program closing it is no end of file, and the open never
    // waits for a writer to come.
    int fd = open(percorso, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(errore, spazio, "M90_SCANNER=%s: %s", percorso, std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode))) {
        std::snprintf(errore, spazio, "M90_SCANNER=%s: not a FIFO, pty or serial device", percorso);
        close(fd);
        return false;
    }
    if (S_ISCHR(st.st_mode)) {
        termios t;
        if (tcgetattr(fd, &t) != 0) {
            std::snprintf(errore, spazio, "M90_SCANNER=%s: not a serial line: %s", percorso, std::strerror(errno));
            close(fd);
            return false;
        }
        // Bytes as they come: no echo, no line editing, no translation of
        // CR or LF, nothing that a byte of a code could trigger.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, Baud(velocita));
        cfsetospeed(&t, Baud(velocita));
        if (tcsetattr(fd, TCSANOW, &t) != 0) {
            std::snprintf(errore, spazio, "M90_SCANNER=%s: %s", percorso, std::strerror(errno));
            close(fd);
            return false;
        }
    }
    fd_ = fd;
    quanti_ = cercati_ = 0;
    rigaCompleta_ = dopoCR_ = salta_ = lunga_ = false;
    return true;
}

void LineaScanner::Pronta(Macchina& m) {
    if (fd_ < 0) return;
    // A full buffer reads nothing more: the rest waits in the kernel until
    // the codes in front of it are taken.
    while (quanti_ < Capienza) {
        ssize_t n = read(fd_, dati_ + quanti_, Capienza - quanti_);
        if (n > 0) {
            quanti_ += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The device went away (a pty whose other end closed, a scanner
        // unplugged): it would wake every wait for nothing from now on.
        std::snprintf(m.stato.avviso, sizeof m.stato.avviso, "scanner line closed");
        Chiudi();
        break;
    }
    Consegna(m);
}

void LineaScanner::Consegna(Macchina& m) {
    size_t inizio = 0;
    rigaCompleta_ = false;
    for (;;) {
        if (dopoCR_ && inizio < quanti_) {
            dopoCR_ = false;
            if (dati_[inizio] == '\n') ++inizio;
        }
        size_t fine = cercati_ > inizio ? cercati_ : inizio;
        while (fine < quanti_ && !FineRiga(dati_[fine])) ++fine;
        if (fine == quanti_) {
            cercati_ = fine;
            break;
        }
        size_t lunghezza = fine - inizio;
        if (salta_) {
            if (lunga_) Scanner::TroppoLunga(m);
            salta_ = lunga_ = false;
        } else if (!m.scanner.Riga(m, dati_ + inizio, lunghezza)) {
            // The slot is taken: this line is the next code.
            cercati_ = fine;
            rigaCompleta_ = true;
            break;
        }
        dopoCR_ = dati_[fine] == '\r';
        inizio = fine + 1;
        cercati_ = inizio;
    }
    // A line in progress that is dropped, or longer than a code can be, will
    // never be a code: its bytes need not be kept.
    if (!rigaCompleta_ && (salta_ || quanti_ - inizio > Scanner::MaxCodice)) {
        if (!salta_) salta_ = lunga_ = true;
        inizio = quanti_;
    }
    if (inizio > 0) {
        std::memmove(dati_, dati_ + inizio, quanti_ - inizio);
        quanti_ -= inizio;
        cercati_ -= inizio;
    }
}

void LineaScanner::Scarta(Macchina&) {
    bool visto = quanti_ > 0;
    unsigned char ultimo = visto ? dati_[quanti_ - 1] : 0;
    quanti_ = cercati_ = 0;
    rigaCompleta_ = false;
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
    if (visto) {
        // A line cut by the switch goes with the part already dropped.
        salta_ = !FineRiga(ultimo);
        lunga_ = false;
        dopoCR_ = ultimo == '\r';
    } else if (salta_) {
        lunga_ = false;  // the rest of that line is no code either way
    }
}
