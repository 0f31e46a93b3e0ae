#include "Scanner.h"

#include <cstring>

#include "Macchina.h"

void Scanner::Aggiungi(SorgenteScanner* s) {
    for (auto& posto : sorgenti_)
        if (!posto) {
            posto = s;
            return;
        }
}

bool Scanner::Riga(Macchina& m, const unsigned char* byte, size_t n) {
    if (!acceso_) return true;
    if (n > MaxCodice) {
        TroppoLunga(m);
        return true;
    }
    if (pronto_) return false;
    std::memcpy(codice_, byte, n);
    codice_[n] = 0;
    lunghezza_ = n;
    pronto_ = true;
    ++decodificati_;
    if (m.stato.beep) m.terminale.Bip(m);
    return true;
}

void Scanner::TroppoLunga(Macchina& m) {
    if (m.scanner.Acceso()) m.avvisi.Evento("scan dropped: over %zu bytes", MaxCodice);
}

void Scanner::Attiva(Macchina& m, bool acceso) {
    bool cambia = acceso != acceso_;
    acceso_ = acceso;
    if (!acceso) pronto_ = false;  // decoded and not read: gone with the switch
    if (!cambia) return;
    m.Cambia();
    for (SorgenteScanner* s : sorgenti_)
        if (s) s->Scarta(m);
}

bool Scanner::Leggi(Macchina& m, unsigned char* buffer) {
    if (!pronto_)
        for (SorgenteScanner* s : sorgenti_)
            if (s && !pronto_) s->Riprendi(m);
    if (!pronto_) return false;
    std::memcpy(buffer, codice_, lunghezza_ + 1);
    pronto_ = false;
    return true;
}
