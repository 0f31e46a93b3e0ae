#include "Scanner.h"

#include <cstdio>
#include <cstring>

#include "Macchina.h"

bool Scanner::Riga(Macchina& m, const unsigned char* byte, size_t n) {
    if (!m.stato.scanner) return true;
    if (n > MaxCodice) {
        TroppoLunga(m);
        return true;
    }
    if (pronto_) return false;
    std::memcpy(codice_, byte, n);
    codice_[n] = 0;
    lunghezza_ = n;
    pronto_ = true;
    if (m.stato.beep) m.terminale.Bip(m);
    return true;
}

void Scanner::TroppoLunga(Macchina& m) {
    if (m.stato.scanner)
        std::snprintf(m.stato.avviso, sizeof m.stato.avviso, "scan dropped: over %zu bytes", MaxCodice);
}

void Scanner::Attiva(Macchina& m, bool acceso) {
    bool cambia = acceso != m.stato.scanner;
    m.stato.scanner = acceso;
    if (!acceso) pronto_ = false;  // decoded and not read: gone with the switch
    if (!cambia) return;
    for (Sorgente* s : m.sorgenti)
        if (s) s->Scarta(m);
}

bool Scanner::Leggi(Macchina& m, unsigned char* buffer) {
    if (!pronto_)
        for (Sorgente* s : m.sorgenti)
            if (s && !pronto_) s->Riprendi(m);
    if (!pronto_) return false;
    std::memcpy(buffer, codice_, lunghezza_ + 1);
    pronto_ = false;
    return true;
}
