#include "Impostazioni.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Cicalino.h"

bool VelocitaSeriale(long baud) {
    static const long velocita[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    for (long v : velocita)
        if (v == baud) return true;
    return false;
}

namespace {

bool Numero(const char* nome, long minimo, long massimo, long& valore, char* errore, size_t spazio) {
    const char* testo = std::getenv(nome);
    if (!testo) return true;
    char* fine = nullptr;
    errno = 0;
    long v = std::strtol(testo, &fine, 10);
    if (!*testo || *fine || errno || v < minimo || v > massimo) {
        std::snprintf(errore, spazio, "%s=%s: not a number from %ld to %ld", nome, testo, minimo, massimo);
        return false;
    }
    valore = v;
    return true;
}

bool Velocita(const char* nome, long& valore, char* errore, size_t spazio) {
    if (!Numero(nome, 1, 4000000, valore, errore, spazio)) return false;
    if (!VelocitaSeriale(valore)) {
        std::snprintf(errore, spazio, "%s=%ld: not a serial speed (1200 to 230400 baud)", nome, valore);
        return false;
    }
    return true;
}

bool Percorso(const char* nome, const char*& valore, char* errore, size_t spazio) {
    const char* testo = std::getenv(nome);
    if (!testo) return true;
    struct stat st;
    if (!*testo || stat(testo, &st) != 0) {
        std::snprintf(errore, spazio, "%s=%s: %s", nome, testo, *testo ? std::strerror(errno) : "empty path");
        return false;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
        std::snprintf(errore, spazio, "%s=%s: not a FIFO, pty or serial device", nome, testo);
        return false;
    }
    valore = testo;
    return true;
}

}  // namespace

bool LeggiImpostazioni(Impostazioni& i, char* errore, size_t spazio) {
    return Percorso("M90_SCANNER", i.scanner, errore, spazio) &&
           Velocita("M90_SCANNER_SPEED", i.velocitaScanner, errore, spazio) &&
           Percorso("M90_KERMIT_LINE", i.lineaKermit, errore, spazio) &&
           Velocita("M90_KERMIT_SPEED", i.velocitaKermit, errore, spazio) &&
           Numero("M90_KERMIT_PORT", 1, 65535, i.portaKermit, errore, spazio) &&
           Numero("M90_KERMIT_TIMEOUT", 1, 86400, i.timeoutKermit, errore, spazio) &&
           LeggiAudio("M90_AUDIO", i.audio, errore, spazio);
}
