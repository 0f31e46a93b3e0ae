#include "TerminalePC.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Caratteri.h"
#include "Cicalino.h"
#include "Console.h"
#include "Impostazioni.h"
#include "Sessione.h"

// ---------------------------------------------------------------------------
// Start and end.

bool TerminalePC::Avvia(char* errore, size_t spazio) {
    const char* codifica = nl_langinfo(CODESET);
    utf8_ = codifica && std::strcmp(codifica, "UTF-8") == 0;
    return InstallaSegnali(errore, spazio) && PrendiTerminale(errore, spazio);
}

void TerminalePC::Restituisci() { RestituisciTerminale(); }

int TerminalePC::SegnaleRicevuto() const { return SegnaleArrivato(); }

int TerminalePC::SegnaliRicevuti() const { return SegnaliArrivati(); }

int TerminalePC::DescrittoreFine() { return ::DescrittoreFine(); }

void TerminalePC::Termina(const Macchina& m, int stato) {
    RestituisciTerminale();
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
    // DOS's string output, as text of this terminal: its line ends, and
    // the other control bytes shown, never sent.
    for (size_t k = 0; k < m.testoDosLungo; ++k) {
        const unsigned char c = m.testoDos[k];
        if (c == '\r') continue;
        if (c == '\n' || c == '\t')
            std::fputc(c, stderr);
        else if (c < 0x20 || c == 0x7F)
            std::fprintf(stderr, "\\x%02X", c);
        else if (utf8_)
            std::fputs(Cp437Utf8(c), stderr);
        else
            std::fputc(Cp437Ascii(c), stderr);
    }
    // The fatal file error's page tells the operator to leave; the PC's
    // standard error tells why. Escaped: the line may name what came from
    // outside (a file name a guest gave, the .COM's own name).
    if (m.causaFine && *m.causaFine) {
        char riga[1024];
        Mostra(m.causaFine, riga, sizeof riga);
        std::fprintf(stderr, "%s\n", riga);
    }
    std::exit(stato);
}

void TerminalePC::Tono(Macchina& m, int passo, int durata) {
    static Cicalino muto;  // never opened: the length in silence
    Cicalino& c = cicalino_ ? *cicalino_ : muto;
    // The length is the host's clock's, slept in the machine's wait: a
    // resize during the melody is drawn there, and a signal cuts the tone
    // short (the firmware call then ends the program at its safe point).
    const long long fine = c.Tono(passo, durata, m.stato.volume);
    while (!SegnaleRicevuto() && Macchina::Adesso() < fine) m.Attendi(fine);
}

void TerminalePC::Bip(Macchina& m) {
    if (cicalino_) cicalino_->Bip(m.stato.volume);
}

// ---------------------------------------------------------------------------
// The picture: composed whole from the model (Vista), put on the terminal
// where it differs from the one shown.

void TerminalePC::Disegna(const Macchina& m) {
    if (!TerminalePreso()) return;
    ComponiVista(m, invito_, LINES, COLS, utf8_, vista_);
    Presenta();
}

void TerminalePC::Presenta() {
    const Vista& v = vista_;
    const bool tutto = mostrata_.Righe() != v.Righe() || mostrata_.Colonne() != v.Colonne();
    for (int r = 0; r < v.Righe(); ++r) {
        // Most rows of a picture are those of the last one: a row is
        // looked at cell by cell only when it differs.
        if (!tutto && !std::memcmp(v.Fila(r), mostrata_.Fila(r), sizeof(Cella) * size_t(v.Colonne()))) continue;
        for (int c = 0; c < v.Colonne(); ++c)
            if (tutto || v.In(r, c) != mostrata_.In(r, c)) mvaddstr(r, c, v.In(r, c).Testo());
    }
    if (v.cursore) {
        curs_set(1);
        move(v.rigaCursore, v.colonnaCursore);
    } else {
        curs_set(0);
    }
    refresh();
    if (v.Righe() == 1 && v.Colonne() == 1 && eat_newline_glitch > 0) {
        // The one cell of a 1x1 terminal is its lower-right corner, which
        // the library never writes there (it could scroll the screen); a
        // terminal whose wrap waits for the next character keeps it.
        std::fputs("\r", stdout);
        std::fputs(v.In(0, 0).Testo(), stdout);
        std::fflush(stdout);
    }
    // What was composed is now what shows; the next picture is composed
    // over the older grid's cells.
    std::swap(mostrata_, vista_);
}

void TerminalePC::NuovaMisura(Macchina& m) {
    RidimensionamentoPreso();
    mostrata_ = Vista();
    m.Cambia();
    winsize w;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0 && w.ws_col > 0) resizeterm(w.ws_row, w.ws_col);
    // What the terminal shows after a resize is not what the library
    // remembers (the terminal cut or moved the old picture, and a picture
    // may have been drawn for the old size meanwhile): all of it is sent again.
    clearok(curscr, TRUE);
}

// ---------------------------------------------------------------------------
// Keys.

void TerminalePC::Scansione(Macchina& m, int codice) {
    if (codice == TASTO_ESC) {
        invito_.aperto = false;
    } else if (codice == TASTO_ENTER) {
        if (!m.scanner.Acceso()) {
            m.avvisi.Evento("scanner off: code dropped");
            invito_.aperto = false;
        } else if (m.scanner.Riga(invito_.codice, invito_.lunghezza)) {
            invito_.aperto = false;
        } else {
            m.avvisi.Evento("the last code is not read yet");
        }
    } else if (codice == TASTO_BACKSPACE) {
        if (invito_.lunghezza) --invito_.lunghezza;
    } else if (codice >= 0x20 && codice <= 0xFF && invito_.lunghezza < sizeof invito_.codice) {
        invito_.codice[invito_.lunghezza++] = static_cast<unsigned char>(codice);
    }
    if (!invito_.aperto) invito_.lunghezza = 0;
}

void TerminalePC::Tasto(Macchina& m, int codice) {
    if (invito_.aperto) {
        if (codice >= 0) Scansione(m, codice);
    } else if (codice == TastoScansione) {
        invito_.aperto = true;
        invito_.lunghezza = 0;
    } else if (codice >= 0) {
        m.tasti.Metti(codice);
        return;
    } else {
        return;
    }
    m.Cambia();  // the prompt is part of the picture
}

void TerminalePC::LeggiTasti(Macchina& m) {
    if (!TerminalePreso()) return;
    wint_t c;
    int tipo;
    while ((tipo = wget_wch(stdscr, &c)) != ERR) {
        if (tipo == KEY_CODE_YES && c == KEY_RESIZE) {
            // The library's own word of a resize it has already taken in:
            // taking it in again would only make it say so once more.
            clearok(curscr, TRUE);
            mostrata_ = Vista();
            m.Cambia();
            continue;
        }
        AiTasti tasti(*this, m);
        esc_.Prendi(tipo == KEY_CODE_YES, c, Macchina::Adesso(), tasti);
    }
}

void TerminalePC::AiTasti::Consegna(bool speciale, unsigned long c) { t_.Tasto(m_, CodiceTasto(speciale, c)); }

// ---------------------------------------------------------------------------
// The inputs of the machine's wait.

void TerminalePC::Collega(Macchina& m) {
    m.Aggiungi(&tastiera_);
    m.Aggiungi(&segnali_);
}

void TerminalePC::Tastiera::Aspetta(Attesa& a) const {
    if (t_.tastieraChiusa_) return;
    a.Su(STDIN_FILENO);
    a.Entro(t_.esc_.Fino());
}

void TerminalePC::Tastiera::Pronto(Macchina& m, const Attesa& a, bool) {
    const short eventi = a.Eventi(STDIN_FILENO);
    // The library is asked for keys only when the keyboard has bytes.
    if (eventi & POLLIN) t_.LeggiTasti(m);
    AiTasti tasti(t_, m);
    t_.esc_.Scaduto(Macchina::Adesso(), tasti);
    if (eventi & (POLLHUP | POLLERR | POLLNVAL)) {
        // The terminal went away: as if it had hung up.
        t_.tastieraChiusa_ = true;
        TerminaleChiuso();
    }
}

void TerminalePC::Segnali::Aspetta(Attesa& a) const { a.Su(DescrittoreSegnali()); }

void TerminalePC::Segnali::Pronto(Macchina& m, const Attesa&, bool) {
    SvuotaSegnali();
    if (Ridimensionato()) {
        t_.NuovaMisura(m);
        // Keys may wait in the library behind the resize.
        t_.LeggiTasti(m);
    }
}
