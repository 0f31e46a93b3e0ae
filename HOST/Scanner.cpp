#include "Scanner.h"

#include <cstring>

void Scanner::Aggiungi(SorgenteScanner* s) {
    for (auto& posto : sorgenti_)
        if (!posto) {
            posto = s;
            return;
        }
}

bool Scanner::Riga(const unsigned char* byte, size_t n) {
    if (!acceso_) return true;
    if (n > MaxCodice) {
        TroppoLunga();
        return true;
    }
    if (pronto_) return false;
    std::memcpy(codice_, byte, n);
    codice_[n] = 0;
    lunghezza_ = n;
    pronto_ = true;
    ++decodificati_;
    decodificato_();
    return true;
}

void Scanner::TroppoLunga() {
    if (acceso_) avvisi_.Evento("scan dropped: over %zu bytes", MaxCodice);
}

void Scanner::Attiva(bool acceso) {
    bool cambia = acceso != acceso_;
    acceso_ = acceso;
    if (!acceso) pronto_ = false;  // decoded and not read: gone with the switch
    if (!cambia) return;
    cambiato_();
    for (SorgenteScanner* s : sorgenti_)
        if (s) s->Scarta();
}

bool Scanner::Leggi(unsigned char* buffer) {
    if (!pronto_)
        for (SorgenteScanner* s : sorgenti_)
            if (s && !pronto_) s->Riprendi(*this);
    if (!pronto_) return false;
    std::memcpy(buffer, codice_, lunghezza_ + 1);
    pronto_ = false;
    return true;
}
