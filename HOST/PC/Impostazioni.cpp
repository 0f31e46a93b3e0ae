#include "Impostazioni.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>


speed_t VelocitaSeriale(long baud) {
    static const struct {
        long baud;
        speed_t codice;
    } velocita[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
                    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto& v : velocita)
        if (v.baud == baud) return v.codice;
    return B0;
}

namespace {
void Zitto(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void SilenziaAlsa() { snd_lib_error_set_handler(Zitto); }

bool PercorsoSemplice(const char* percorso) {
    size_t n = 0;
    for (const char* p = percorso; *p; ++p, ++n) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool ammesso = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::strchr("/._-+:@", c) != nullptr;
        if (!ammesso || n >= 200) return false;
    }
    return n > 0;
}

void Mostra(const char* valore, char* verso, size_t spazio) {
    const size_t massimo = spazio - 4;  // room for "..." and the zero byte
    size_t n = 0;
    for (const char* p = valore; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        char pezzo[5];
        switch (c) {
        case '\n': std::strcpy(pezzo, "\\n"); break;
        case '\r': std::strcpy(pezzo, "\\r"); break;
        case '\t': std::strcpy(pezzo, "\\t"); break;
        case '\\': std::strcpy(pezzo, "\\\\"); break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                pezzo[0] = char(c);
                pezzo[1] = 0;
            } else {
                std::snprintf(pezzo, sizeof pezzo, "\\x%02x", c);
            }
        }
        const size_t lungo = std::strlen(pezzo);
        if (n + lungo > massimo) {
            std::strcpy(verso + n, "...");
            return;
        }
        std::memcpy(verso + n, pezzo, lungo);
        n += lungo;
    }
    verso[n] = 0;
}

Mostrato::Mostrato(const char* valore) { Mostra(valore, testo_, sizeof testo_); }

namespace {

const char* const Proprio = "the program's own terminal, which is the keypad";

// Whether a session other than this one holds the terminal open on `fd` as
// its controlling terminal. The terminal tells its session (TIOCGSID) only
// to the session that holds it; anyone else is asked the kernel's own rule:
// a child that leads a session of its own may make the terminal its
// controlling terminal only while no session has it. The child gives it up
// at once with TIOCNOTTY, which leaves the terminal as it was (ending while
// holding it would hang a serial line up), and says what it found by its
// exit status.
bool DiUnAltraSessione(int fd) {
    pid_t sessione = 0;
    if (ioctl(fd, TIOCGSID, &sessione) == 0) return sessione > 0 && sessione != getsid(0);
    pid_t figlio = fork();
    if (figlio < 0) return false;
    if (figlio == 0) {
        signal(SIGHUP, SIG_IGN);  // TIOCNOTTY sends it to the child's own group
        if (setsid() < 0) _exit(2);
        if (ioctl(fd, TIOCSCTTY, 0) != 0) _exit(errno == EPERM ? 1 : 2);
        ioctl(fd, TIOCNOTTY);
        _exit(0);
    }
    int stato = 0;
    while (waitpid(figlio, &stato, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(stato) && WEXITSTATUS(stato) == 1;
}

}  // namespace

bool TerminaleProprio(dev_t dispositivo) {
    if (dispositivo == makedev(5, 0)) return true;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && isatty(fd) && st.st_rdev == dispositivo) return true;
    }
    return false;
}

const char* TerminaleOccupato(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) return nullptr;
    if (TerminaleProprio(st.st_rdev)) return Proprio;
    if (DiUnAltraSessione(fd)) return "another session's terminal";
    return nullptr;
}

const char* LineaOccupata(const char* percorso) {
    int fd = open(percorso, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const char* perche = TerminaleOccupato(fd);
    close(fd);
    return perche;
}

namespace {

bool Numero(const char* nome, long minimo, long massimo, long& valore, char* errore, size_t spazio) {
    const char* testo = std::getenv(nome);
    if (!testo) return true;
    char* fine = nullptr;
    errno = 0;
    long v = std::strtol(testo, &fine, 10);
    if (!*testo || *fine || errno || v < minimo || v > massimo) {
        std::snprintf(errore, spazio, "%s=%s: not a number from %ld to %ld", nome, Mostrato(testo).c_str(), minimo,
                      massimo);
        return false;
    }
    valore = v;
    return true;
}

bool Velocita(const char* nome, long& valore, char* errore, size_t spazio) {
    if (!Numero(nome, 1, 4000000, valore, errore, spazio)) return false;
    if (VelocitaSeriale(valore) == B0) {
        std::snprintf(errore, spazio, "%s=%ld: not a serial speed (1200 to 230400 baud)", nome, valore);
        return false;
    }
    return true;
}

bool Percorso(const char* nome, const char*& valore, struct stat& st, char* errore, size_t spazio) {
    const char* testo = std::getenv(nome);
    if (!testo) return true;
    if (!*testo || stat(testo, &st) != 0) {
        const char* perche = *testo ? std::strerror(errno) : "empty path";
        std::snprintf(errore, spazio, "%s=%s: %s", nome, Mostrato(testo).c_str(), perche);
        return false;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
        std::snprintf(errore, spazio, "%s=%s: not a FIFO, pty or serial device", nome, Mostrato(testo).c_str());
        return false;
    }
    valore = testo;
    return true;
}

// Its keys are the keypad: read as a scanner line too, each key would go to
// one of the two at random, and the line's raw mode would be the screen's.
// Another session's terminal likewise. Said here, before the screen is
// taken; the line's own open asks again.
bool LineaDelloScanner(const char*& valore, char* errore, size_t spazio) {
    struct stat st;
    if (!Percorso("M90_SCANNER", valore, st, errore, spazio)) return false;
    if (!valore || !S_ISCHR(st.st_mode)) return true;
    const char* perche = TerminaleProprio(st.st_rdev) ? Proprio : LineaOccupata(valore);
    if (perche) {
        std::snprintf(errore, spazio, "M90_SCANNER=%s: %s", Mostrato(valore).c_str(), perche);
        valore = nullptr;
        return false;
    }
    return true;
}

// The server opens the line itself and names it in its commands: it must be
// a terminal device, under a name those commands carry unchanged.
bool LineaKermit(const char*& valore, char* errore, size_t spazio) {
    const char* nome = "M90_KERMIT_LINE";
    const char* testo = std::getenv(nome);
    if (!testo) return true;
    if (!PercorsoSemplice(testo)) {
        std::snprintf(errore, spazio, "%s=%s: not a path of at most 200 bytes of A-Z a-z 0-9 / . _ - + : @", nome,
                      Mostrato(testo).c_str());
        return false;
    }
    int fd = open(testo, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* perche = std::strerror(errno);
        std::snprintf(errore, spazio, "%s=%s: %s", nome, Mostrato(testo).c_str(), perche);
        return false;
    }
    termios t;
    bool terminale = isatty(fd) && tcgetattr(fd, &t) == 0;
    // The server would take the keypad's terminal, or another session's,
    // for its packets, and Esc and Ctrl-C with it.
    const char* perche = terminale ? TerminaleOccupato(fd) : nullptr;
    close(fd);
    if (!terminale) {
        std::snprintf(errore, spazio, "%s=%s: not a terminal device (a serial line or a pty)", nome,
                      Mostrato(testo).c_str());
        return false;
    }
    if (perche) {
        std::snprintf(errore, spazio, "%s=%s: %s", nome, Mostrato(testo).c_str(), perche);
        return false;
    }
    valore = testo;
    return true;
}

// The M90_AUDIO setting: `valore` keeps its default when the variable is not
// set. A name that ALSA's configuration does not define (the part before any
// ':' looked up as pcm.NAME) or an empty one is refused.
bool Audio(const char* variabile, const char*& valore, char* errore, size_t spazio) {
    const char* testo = std::getenv(variabile);
    if (!testo) return true;
    if (!*testo) {
        std::snprintf(errore, spazio, "%s=: empty device name (none: no sound)", variabile);
        return false;
    }
    if (std::strcmp(testo, "none") != 0) {
        // A device is a PCM of ALSA's configuration, its arguments after ':'.
        size_t lungo = std::strcspn(testo, ":");
        char chiave[160];
        SilenziaAlsa();
        snd_config_t* radice = nullptr;
        int e = snd_config_update_ref(&radice);
        if (e < 0) {
            std::snprintf(errore, spazio, "%s=%s: ALSA's configuration cannot be read: %s", variabile,
                          Mostrato(testo).c_str(), snd_strerror(e));
            return false;
        }
        snd_config_t* nodo = nullptr;
        bool definito = lungo > 0 && lungo < sizeof chiave - 8 &&
                        std::snprintf(chiave, sizeof chiave, "pcm.%.*s", int(lungo), testo) > 0 &&
                        snd_config_search(radice, chiave, &nodo) >= 0;
        snd_config_unref(radice);
        if (!definito) {
            std::snprintf(errore, spazio, "%s=%s: no such sound device in ALSA's configuration (none: no sound)",
                          variabile, Mostrato(testo).c_str());
            return false;
        }
    }
    valore = testo;
    return true;
}

}  // namespace

const char* const UsoImpostazioni =
    "Settings (environment variables, each optional):\n"
    "  M90_SCANNER         scanner line: a FIFO, a pty or a serial device (default: none)\n"
    "  M90_SCANNER_SPEED   baud rate of a serial scanner line (default: 9600)\n"
    "  M90_KERMIT_LINE     serial device or pty of the Kermit transfer (default: TCP)\n"
    "  M90_KERMIT_SPEED    baud rate of M90_KERMIT_LINE (default: 9600)\n"
    "  M90_KERMIT_PORT     TCP port on 127.0.0.1 of the transfer (default: 1649)\n"
    "  M90_KERMIT_TIMEOUT  seconds the transfer waits without a packet (default: 300)\n"
    "  M90_AUDIO           ALSA device of the beeper, or none (default: default)\n";

bool LeggiImpostazioni(Impostazioni& i, char* errore, size_t spazio) {
    return LineaDelloScanner(i.scanner, errore, spazio) &&
           Velocita("M90_SCANNER_SPEED", i.velocitaScanner, errore, spazio) &&
           LineaKermit(i.lineaKermit, errore, spazio) &&
           Velocita("M90_KERMIT_SPEED", i.velocitaKermit, errore, spazio) &&
           Numero("M90_KERMIT_PORT", 1, 65535, i.portaKermit, errore, spazio) &&
           Numero("M90_KERMIT_TIMEOUT", 1, 86400, i.timeoutKermit, errore, spazio) &&
           Audio("M90_AUDIO", i.audio, errore, spazio);
}
