#include "Sessione.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Impostazioni.h"

// ---------------------------------------------------------------------------
// The PC's terminal: taken and given back here and nowhere else.

namespace {

bool schermoPreso = false;
// What the handler of a crash puts back: the mode before the library took
// the terminal, and what ends its use of the screen.
termios modoIniziale;
bool modoSalvato = false;
char uscitaSchermo[256];
size_t uscitaLunga = 0;

void AggiungiUscita(const char* nome) {
    const char* s = tigetstr(nome);
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    const size_t n = std::strlen(s);
    if (uscitaLunga + n > sizeof uscitaSchermo) return;
    std::memcpy(uscitaSchermo + uscitaLunga, s, n);
    uscitaLunga += n;
}

// The frame is drawn by addressing the cursor. A terminal that cannot do
// that (dumb, unknown, no TERM at all) would show one garbled line and read
// the escape sequence of a function key as Esc: it is refused before the
// library takes it, so that it is left as it was.
bool TerminaleUsabile(const char* tipo, char* errore, size_t spazio) {
    if (!tipo || !*tipo) {
        std::snprintf(errore, spazio, "TERM is not set: the program needs a terminal that can address the cursor");
        return false;
    }
    int esito = 0;
    if (setupterm(tipo, STDOUT_FILENO, &esito) != OK) {
        std::snprintf(errore, spazio, "TERM=%s: %s", Mostrato(tipo).c_str(),
                      esito < 0    ? "no terminal description database"
                      : esito == 1 ? "a hardcopy terminal, which cannot address the cursor"
                                   : "unknown terminal type");
        return false;
    }
    const char* cup = tigetstr("cup");
    bool indirizza = cup && cup != reinterpret_cast<const char*>(-1) && *cup;
    del_curterm(cur_term);
    if (!indirizza) {
        std::snprintf(errore, spazio, "TERM=%s: the terminal cannot address the cursor", Mostrato(tipo).c_str());
        return false;
    }
    return true;
}

}  // namespace

bool TerminalePreso() { return schermoPreso; }

void RestituisciTerminaleDaSegnale() {
    if (!schermoPreso) return;
    schermoPreso = false;
    size_t scritti = 0;
    while (scritti < uscitaLunga) {
        const ssize_t n = write(STDOUT_FILENO, uscitaSchermo + scritti, uscitaLunga - scritti);
        if (n <= 0) break;
        scritti += size_t(n);
    }
    if (modoSalvato) tcsetattr(STDIN_FILENO, TCSANOW, &modoIniziale);
}

void RestituisciTerminale() {
    if (!schermoPreso) return;
    schermoPreso = false;
    curs_set(1);
    endwin();
}

bool PrendiTerminale(char* errore, size_t spazio) {
    const char* tipo = std::getenv("TERM");
    if (!TerminaleUsabile(tipo, errore, spazio)) return false;
    modoSalvato = tcgetattr(STDIN_FILENO, &modoIniziale) == 0;
    SCREEN* s = newterm(nullptr, stdout, stdin);
    if (!s) {
        std::snprintf(errore, spazio, "TERM=%s: cannot drive a terminal of this type", Mostrato(tipo).c_str());
        return false;
    }
    set_term(s);
    uscitaLunga = 0;
    for (const char* nome : {"sgr0", "cnorm", "rmkx", "rmcup"}) AggiungiUscita(nome);
    schermoPreso = true;
    static bool registrato = false;
    if (!registrato) std::atexit(RestituisciTerminale);  // an exit from anywhere still gives it back
    registrato = true;
    cbreak();  // Ctrl-C stays a signal
    // No software flow control, as in raw mode: Ctrl-S would stop the
    // picture, and a signal's end behind it, until a Ctrl-Q. They are keys
    // like any other (of no use here). The library keeps the mode as the
    // program's own, and gives the shell back its own at the end.
    termios modo;
    if (tcgetattr(STDIN_FILENO, &modo) == 0) {
        modo.c_iflag &= ~tcflag_t(IXON | IXOFF);
        tcsetattr(STDIN_FILENO, TCSANOW, &modo);
        def_prog_mode();
    }
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);  // waiting is poll's job, never the library's
    intrflush(stdscr, FALSE);
    // The library never waits for the rest of a key's sequence: the
    // keyboard's input holds a lone Esc for that, in the machine's wait
    // (EscInAttesa.h).
    set_escdelay(0);
    // A picture is a few cells: it is always sent whole, and the library
    // need not look at the keyboard twice while it draws one.
    typeahead(-1);
    return true;
}

// ---------------------------------------------------------------------------
// Signals. The handler only records what came and wakes the wait through a
// pipe: the program ends at a safe point, never inside a file operation.

namespace {

volatile sig_atomic_t segnale = 0;
volatile sig_atomic_t segnali = 0;
volatile sig_atomic_t ridimensionato = 0;
int tubo[2] = {-1, -1};
// A second pipe for a thread of the program's own that waits for the end
// outside the machine's wait (the emulated CPU's): a resize does not wake it.
int tuboFine[2] = {-1, -1};

void AllArrivo(int s) {
    int errnoPrima = errno;
    if (s == SIGWINCH)
        ridimensionato = 1;
    else if (!segnale)
        segnale = s;
    if (s != SIGWINCH && segnali < 1000) segnali = segnali + 1;
    char c = 0;
    ssize_t scritti = write(tubo[1], &c, 1);  // a full pipe already wakes the wait
    if (s != SIGWINCH && tuboFine[1] >= 0) scritti = write(tuboFine[1], &c, 1);
    (void)scritti;
    errno = errnoPrima;
}

}  // namespace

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
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaction(s, &sa, nullptr);
    return true;
}

int SegnaleArrivato() { return segnale; }

int SegnaliArrivati() { return segnali; }

void TerminaleChiuso() {
    if (!segnale) segnale = SIGHUP;
    if (!segnali) segnali = 1;
}

bool Ridimensionato() { return ridimensionato; }

void RidimensionamentoPreso() { ridimensionato = 0; }

int DescrittoreSegnali() { return tubo[0]; }

void SvuotaSegnali() {
    char scarto[64];
    while (read(tubo[0], scarto, sizeof scarto) > 0) {
    }
}

int DescrittoreFine() {
    if (tuboFine[0] < 0 && pipe2(tuboFine, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    // A signal that came before the pipe is waiting already.
    if (segnale) {
        char c = 0;
        ssize_t scritti = write(tuboFine[1], &c, 1);
        (void)scritti;
    }
    return tuboFine[0];
}
