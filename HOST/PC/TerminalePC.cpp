#include "TerminalePC.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "Caratteri.h"
#include "Cicalino.h"

// ---------------------------------------------------------------------------
// The PC's terminal: taken and given back here and nowhere else.

namespace {

bool schermoPreso = false;

void RestituisciSchermo() {
    if (!schermoPreso) return;
    schermoPreso = false;
    curs_set(1);
    endwin();
}

bool PrendiSchermo(char* errore, size_t spazio) {
    const char* tipo = std::getenv("TERM");
    SCREEN* s = newterm(nullptr, stdout, stdin);
    if (!s) {
        std::snprintf(errore, spazio, "M90: cannot drive a terminal of type '%s' (TERM)", tipo ? tipo : "");
        return false;
    }
    set_term(s);
    schermoPreso = true;
    static bool registrato = false;
    if (!registrato) std::atexit(RestituisciSchermo);  // an exit from anywhere still gives it back
    registrato = true;
    cbreak();  // Ctrl-C stays a signal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);  // waiting is poll's job, never the library's
    intrflush(stdscr, FALSE);
    set_escdelay(25);  // a lone Esc is a key within 50 ms
    return true;
}

// ---------------------------------------------------------------------------
// Signals. The handler only records what came and wakes the wait through a
// pipe: the program ends at a safe point, never inside a file operation.

volatile sig_atomic_t segnale = 0;
volatile sig_atomic_t ridimensionato = 0;
int tubo[2] = {-1, -1};

void AllArrivo(int s) {
    int errnoPrima = errno;
    if (s == SIGWINCH)
        ridimensionato = 1;
    else if (!segnale)
        segnale = s;
    char c = 0;
    ssize_t scritti = write(tubo[1], &c, 1);  // a full pipe already wakes the wait
    (void)scritti;
    errno = errnoPrima;
}

bool InstallaSegnali(char* errore, size_t spazio) {
    if (tubo[0] < 0 && pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::snprintf(errore, spazio, "M90: pipe: %s", std::strerror(errno));
        return false;
    }
    // Installed before the terminal library starts, which then leaves
    // these signals to us.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = AllArrivo;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaction(s, &sa, nullptr);
    return true;
}

void SvuotaTubo() {
    char scarto[64];
    while (read(tubo[0], scarto, sizeof scarto) > 0) {
    }
}

long Millisecondi() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr int LineeSotto = 2;  // the status line and the legend
const char InvitoScansione[] = "Scan (Enter: decode, Esc: close): ";
constexpr int LargoInvito = int(sizeof InvitoScansione) - 1;

}  // namespace

// ---------------------------------------------------------------------------
// Start and end.

bool TerminalePC::Avvia(char* errore, size_t spazio) {
    const char* codifica = nl_langinfo(CODESET);
    utf8_ = codifica && std::strcmp(codifica, "UTF-8") == 0;
    return InstallaSegnali(errore, spazio) && PrendiSchermo(errore, spazio);
}

int TerminalePC::SegnaleRicevuto() const { return segnale; }

void TerminalePC::Termina(const Macchina& m, int stato) {
    RestituisciSchermo();
    // The last picture stays readable in the PC's terminal.
    for (int r = 1; r <= Schermo::Righe; ++r) {
        const unsigned char* linea = m.schermo.Linea(r);
        for (int c = 0; c < Schermo::Colonne; ++c) {
            if (utf8_)
                std::fputs(Cp437Utf8(linea[c]), stdout);
            else
                std::fputc(Cp437Ascii(linea[c]), stdout);
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    std::exit(stato);
}

void TerminalePC::Tono(Macchina& m, int passo, int durata) {
    static Cicalino muto;  // never opened: the length in silence
    Cicalino& c = cicalino_ ? *cicalino_ : muto;
    c.Tono(passo, durata, m.stato.volume);
    c.Avviso(m.stato.suono, sizeof m.stato.suono);
}

void TerminalePC::Bip(Macchina& m) {
    if (cicalino_) cicalino_->Bip(m.stato.volume);
}

// ---------------------------------------------------------------------------
// Drawing: the LCD or the logo in a frame, the status line, the legend.

void TerminalePC::Carattere(int riga, int colonna, unsigned char c) {
    if (utf8_)
        mvaddstr(riga, colonna, Cp437Utf8(c));
    else
        mvaddch(riga, colonna, chtype(Cp437Ascii(c)));
}

void TerminalePC::Testo(int riga, int colonna, const char* testo, int massimo) {
    for (int k = 0; testo[k] && k < massimo && colonna + k < COLS; ++k)
        Carattere(riga, colonna + k, static_cast<unsigned char>(testo[k]));
}

void TerminalePC::Cornice(int righe, int colonne) {
    const char* angoli[4] = {"┌", "┐", "└", "┘"};
    for (int c = 1; c < colonne - 1; ++c) {
        mvaddstr(0, c, utf8_ ? "─" : "-");
        mvaddstr(righe - 1, c, utf8_ ? "─" : "-");
    }
    for (int r = 1; r < righe - 1; ++r) {
        mvaddstr(r, 0, utf8_ ? "│" : "|");
        mvaddstr(r, colonne - 1, utf8_ ? "│" : "|");
    }
    mvaddstr(0, 0, utf8_ ? angoli[0] : "+");
    mvaddstr(0, colonne - 1, utf8_ ? angoli[1] : "+");
    mvaddstr(righe - 1, 0, utf8_ ? angoli[2] : "+");
    mvaddstr(righe - 1, colonne - 1, utf8_ ? angoli[3] : "+");
}

void TerminalePC::DisegnaTesto(const Macchina& m) {
    for (int r = 1; r <= Schermo::Righe; ++r)
        for (int c = 1; c <= Schermo::Colonne; ++c) Carattere(r, c, m.schermo.Cella(c, r));
}

void TerminalePC::DisegnaLogo(const Macchina& m) {
    // Rows 0 to 22 are the picture; the bottom half of the last line is light.
    for (int l = 0; l < LineeLogo; ++l) {
        const unsigned char* sopra = m.schermo.Grafica(2 * l);
        const unsigned char* sotto = 2 * l + 1 < 23 ? m.schermo.Grafica(2 * l + 1) : nullptr;
        for (int c = 0; c < ColonneLogo; ++c) {
            int q = QuadrantiLogo(sopra, sotto, c);
            if (utf8_)
                mvaddstr(1 + l, 1 + c, QuadranteUtf8(q));
            else
                mvaddch(1 + l, 1 + c, chtype(QuadranteAscii(q)));
        }
    }
}

void TerminalePC::DisegnaStato(const Macchina& m, int riga) {
    if (scansione_) {
        mvaddnstr(riga, 0, InvitoScansione, COLS);
        int inizio = LargoInvito;
        // The end of a long code stays in view.
        int spazio = COLS - inizio - 1;
        size_t da = spazio > 0 && lunghezza_ > size_t(spazio) ? lunghezza_ - size_t(spazio) : 0;
        for (size_t k = da; k < lunghezza_ && inizio + int(k - da) < COLS; ++k)
            Carattere(riga, inizio + int(k - da), codice_[k]);
    } else {
        char stato[200];
        std::snprintf(stato, sizeof stato, "Scanner %s  Beep %s  Volume %d%s%s%s%s%s%s", m.stato.scanner ? "on" : "off",
                      m.stato.beep ? "on" : "off", m.stato.volume, m.stato.kermit[0] ? "  " : "",
                      m.stato.kermit, m.stato.suono[0] ? "  " : "", m.stato.suono, m.stato.avviso[0] ? "  " : "",
                      m.stato.avviso);
        Testo(riga, 0, stato, COLS);
    }
    const char* legenda = utf8_ ? "F1-F4  Enter  Backspace  Esc  digits  Tab: scan  Ctrl-C: switch off"
                                : "F1-F4  Enter  Backspace  Esc  Tab: scan  Ctrl-C: off  (ASCII: no UTF-8 locale)";
    mvaddnstr(riga + 1, 0, legenda, COLS);
}

bool TerminalePC::Cambiato(const Macchina& m) const {
    const Disegnato& d = disegnato_;
    const StatoFirmware& a = m.stato;
    const StatoFirmware& b = d.stato;
    if (!d.valido || d.linee != LINES || d.colonne != COLS) return true;
    if (a.fontGrande != b.fontGrande || a.cursore != b.cursore || a.beep != b.beep || a.volume != b.volume ||
        a.scanner != b.scanner || std::strcmp(a.kermit, b.kermit) || std::strcmp(a.avviso, b.avviso) ||
        std::strcmp(a.suono, b.suono))
        return true;
    // The prompt changes only by a key, which changes its length.
    if (d.scansione != scansione_ || d.lunghezza != lunghezza_) return true;
    if (d.colonna != m.schermo.Colonna() || d.riga != m.schermo.Riga()) return true;
    for (int r = 0; r < Schermo::Righe; ++r)
        if (std::memcmp(d.celle[r], m.schermo.Linea(r + 1), Schermo::Colonne)) return true;
    for (int r = 0; r < Schermo::RigheGrafiche; ++r)
        if (std::memcmp(d.grafica[r], m.schermo.Grafica(r), Schermo::ByteRigaGrafica)) return true;
    return false;
}

void TerminalePC::Ricorda(const Macchina& m) {
    Disegnato& d = disegnato_;
    d.valido = true;
    d.linee = LINES;
    d.colonne = COLS;
    d.stato = m.stato;
    d.scansione = scansione_;
    d.lunghezza = lunghezza_;
    d.colonna = m.schermo.Colonna();
    d.riga = m.schermo.Riga();
    for (int r = 0; r < Schermo::Righe; ++r) std::memcpy(d.celle[r], m.schermo.Linea(r + 1), Schermo::Colonne);
    for (int r = 0; r < Schermo::RigheGrafiche; ++r)
        std::memcpy(d.grafica[r], m.schermo.Grafica(r), Schermo::ByteRigaGrafica);
}

void TerminalePC::Aggiorna(const Macchina& m) {
    if (!schermoPreso || !Cambiato(m)) return;
    Ricorda(m);
    bool logo = m.stato.fontGrande;
    int righe = (logo ? LineeLogo : Schermo::Righe) + 2;
    int colonne = (logo ? ColonneLogo : Schermo::Colonne) + 2;
    erase();
    if (LINES < righe + LineeSotto || COLS < colonne) {
        // Nothing is lost meanwhile: the picture comes back when it fits.
        char richiesta[64];
        std::snprintf(richiesta, sizeof richiesta, "Too small, need %dx%d", colonne, righe + LineeSotto);
        mvaddnstr(0, 0, richiesta, COLS);
        curs_set(0);
        refresh();
        return;
    }
    Cornice(righe, colonne);
    if (logo)
        DisegnaLogo(m);
    else
        DisegnaTesto(m);
    DisegnaStato(m, righe);
    if (scansione_) {
        curs_set(1);
        int c = LargoInvito + int(lunghezza_);
        move(righe, c < COLS ? c : COLS - 1);
    } else if (!logo && m.stato.cursore) {
        curs_set(1);
        move(m.schermo.Riga(), m.schermo.Colonna());
    } else {
        curs_set(0);
    }
    refresh();
}

void TerminalePC::Ridimensiona(Macchina& m) {
    disegnato_.valido = false;
    winsize w;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) resizeterm(w.ws_row, w.ws_col);
    Aggiorna(m);
}

// ---------------------------------------------------------------------------
// Keys.

void TerminalePC::Accoda(int codice) {
    if (quanti_ == MaxTasti) return;  // a keypad buffer overflows by losing keys
    tasti_[(primo_ + quanti_++) % MaxTasti] = codice;
}

void TerminalePC::Scansione(Macchina& m, int codice) {
    if (codice == 27) {
        scansione_ = false;
    } else if (codice == 13) {
        if (!m.stato.scanner) {
            std::snprintf(m.stato.avviso, sizeof m.stato.avviso, "scanner off: code dropped");
            scansione_ = false;
        } else if (m.scanner.Riga(m, codice_, lunghezza_)) {
            scansione_ = false;
        } else {
            std::snprintf(m.stato.avviso, sizeof m.stato.avviso, "the last code is not read yet");
        }
    } else if (codice == 8) {
        if (lunghezza_) --lunghezza_;
    } else if (codice >= 0x20 && codice <= 0xFF && lunghezza_ < sizeof codice_) {
        codice_[lunghezza_++] = static_cast<unsigned char>(codice);
    }
    if (!scansione_) lunghezza_ = 0;
}

void TerminalePC::Tasto(Macchina& m, int codice) {
    if (scansione_) {
        if (codice >= 0) Scansione(m, codice);
    } else if (codice == TastoScansione) {
        scansione_ = true;
        lunghezza_ = 0;
    } else if (codice >= 0) {
        Accoda(codice);
        return;
    } else {
        return;
    }
    Aggiorna(m);
}

void TerminalePC::LeggiTasti(Macchina& m) {
    if (!schermoPreso) return;
    wint_t c;
    int tipo;
    while ((tipo = wget_wch(stdscr, &c)) != ERR) {
        if (tipo == KEY_CODE_YES && c == KEY_RESIZE) {
            Aggiorna(m);
            continue;
        }
        Tasto(m, CodiceTasto(tipo == KEY_CODE_YES, c));
    }
}

// ---------------------------------------------------------------------------
// Waiting: one poll on the keyboard, the signal pipe and the other inputs.

bool TerminalePC::Aspetta(Macchina& m, int ms, bool soloTasti) {
    long inizio = Millisecondi();
    for (;;) {
        // The library is asked for keys only when the keyboard has bytes:
        // each ask costs it a system call, a hundred times a second while a
        // page polls.
        if (daLeggere_) {
            daLeggere_ = false;
            LeggiTasti(m);
        }
        if (quanti_) return true;
        if (!soloTasti) {
            if (m.scanner.CodiceInAttesa()) return false;
            for (Sorgente* s : m.sorgenti)
                if (s && s->InAttesa()) return false;
        }
        int resta = -1;
        if (ms >= 0) {
            resta = ms - int(Millisecondi() - inizio);
            if (resta <= 0) return false;
        }

        pollfd fd[2 + Macchina::MaxSorgenti];
        Sorgente* di[2 + Macchina::MaxSorgenti] = {};
        int n = 0;
        fd[n++] = {STDIN_FILENO, POLLIN, 0};
        fd[n++] = {tubo[0], POLLIN, 0};
        for (Sorgente* s : m.sorgenti) {
            // A source that holds a line back cannot take more: its
            // descriptor would only wake a wait for keys again and again.
            if (!s || s->Descrittore() < 0 || (soloTasti && s->InAttesa())) continue;
            di[n] = s;
            fd[n++] = {s->Descrittore(), POLLIN, 0};
        }
        if (poll(fd, nfds_t(n), resta) < 0 && errno != EINTR) return false;
        if (fd[0].revents & POLLIN) daLeggere_ = true;

        if (fd[1].revents & POLLIN) SvuotaTubo();
        if (ridimensionato) {
            ridimensionato = 0;
            Ridimensiona(m);
            daLeggere_ = true;
        }
        if (segnale && segnale != segnaleVisto_) {
            segnaleVisto_ = segnale;
            return false;  // the caller's safe point ends the program
        }
        if (fd[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The terminal went away: as if it had hung up.
            if (!segnale) segnale = SIGHUP;
            segnaleVisto_ = segnale;
            return false;
        }
        for (int k = 2; k < n; ++k)
            if (fd[k].revents) di[k]->Pronta(m);
    }
}

bool TerminalePC::Attendi(Macchina& m, int ms) { return Aspetta(m, ms, false); }

int TerminalePC::Prendi(Macchina& m) {
    while (!Aspetta(m, -1, true)) m.PuntoSicuro();
    int codice = tasti_[primo_];
    primo_ = (primo_ + 1) % MaxTasti;
    --quanti_;
    // A notice has been seen once the operator goes on with a key.
    if (m.stato.avviso[0]) {
        m.stato.avviso[0] = 0;
        Aggiorna(m);
    }
    return codice;
}
