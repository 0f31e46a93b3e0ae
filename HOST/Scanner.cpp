#include "Scanner.h"

#include <cstdio>
#include <cstring>

#include "Macchina.h"

bool Scanner::Riga(Macchina& m, const unsigned char* byte, size_t n) {
    if (!m.stato.scanner) return true;
    if (n > MaxCodice) {
        std::snprintf(m.stato.avviso, sizeof m.stato.avviso, "scan dropped: over %zu bytes", MaxCodice);
        return true;
    }
    if (pronto_) return false;
    std::memcpy(codice_, byte, n);
    codice_[n] = 0;
    lunghezza_ = n;
    pronto_ = true;
    return true;
}

bool Scanner::Leggi(unsigned char* buffer) {
    if (!pronto_) return false;
    std::memcpy(buffer, codice_, lunghezza_ + 1);
    pronto_ = false;
    return true;
}
