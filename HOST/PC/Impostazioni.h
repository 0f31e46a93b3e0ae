// The host settings, read from the environment once, before the screen is
// taken. The programs themselves read no settings.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

struct Impostazioni {
    const char* scanner = nullptr;      // M90_SCANNER: FIFO, pty or serial device
    long velocitaScanner = 9600;        // M90_SCANNER_SPEED
    const char* lineaKermit = nullptr;  // M90_KERMIT_LINE
    long velocitaKermit = 9600;         // M90_KERMIT_SPEED
    long portaKermit = 1649;            // M90_KERMIT_PORT
    long timeoutKermit = 300;           // M90_KERMIT_TIMEOUT, seconds
    const char* audio = "default";      // M90_AUDIO: ALSA device of the beeper, or "none"
};

// The settings as a program's --help lists them, one line each.
extern const char* const UsoImpostazioni;

// Fills `i` from the environment. On a setting that cannot be used, writes
// one line naming the variable and the reason into `errore` and returns false.
bool LeggiImpostazioni(Impostazioni& i, char* errore, size_t spazio);

// The termios code of a baud rate a serial line can be set to, B0 for any
// other: the one list of the speeds that the settings take.
speed_t VelocitaSeriale(long baud);

// ALSA writes its complaints to standard error, which is the operator's
// screen: whoever calls ALSA first silences them, and says what went wrong
// once, on the status line or in the setting's refusal.
void SilenziaAlsa();

// True for a path that the Kermit server's command language carries as it
// is: 1 to 200 bytes, each one of A-Z a-z 0-9 / . _ - + : @. Any other byte
// (a space, a comma, a quote, a backslash, a control byte) would split the
// command the path is put in, or be read as something else than the path.
bool PercorsoSemplice(const char* percorso);

// The terminal the program is run from: /dev/tty, or the device its
// standard input, output or error is on. Its keys are the keypad.
bool TerminaleProprio(dev_t dispositivo);

// Why the terminal device open on `fd` may not be taken as a line, the
// scanner's or the transfer's: "the program's own terminal, which is the
// keypad", or "another session's terminal" (a terminal window's shell, say,
// whose keys would become readings or packets, and whose mode the line's
// raw mode would take). nullptr when it may, and for what is no terminal.
// The program's own session's terminal may: none else reads it meanwhile.
const char* TerminaleOccupato(int fd);

// The same question of the device at `percorso`, opened for it and closed
// again: for a line named at start and opened later (the transfer's, at F3),
// which may have become another session's terminal since. nullptr too when
// it cannot be opened: the open that takes the line says why.
const char* LineaOccupata(const char* percorso);

// A setting's value as a message shows it: printable ASCII as it is, a
// backslash doubled, every other byte escaped (\n, \r, \t, \x1b ...), so
// that no value reaches the terminal as a line end or a control sequence.
// Bytes past ASCII too: to a terminal that is not in UTF-8, 0x9b is CSI.
// Cut with "..." past 100 bytes, so that the reason after it stays in the line.
// Mostrato's rule into a buffer of `spazio` bytes (at least 8), cut with "..."
// where it would not fit: for a whole line of the program's own words that
// may hold a name from outside.
void Mostra(const char* valore, char* verso, size_t spazio);

class Mostrato {
public:
    explicit Mostrato(const char* valore);
    const char* c_str() const { return testo_; }

private:
    char testo_[104];
};
