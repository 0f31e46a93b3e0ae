#include "EscInAttesa.h"

#include <curses.h>

#include <cstring>

namespace {
constexpr unsigned long Esc = 27;
}

void EscInAttesa::Prendi(bool speciale, unsigned long c, long long adesso, Uscita& u) {
    if (lunghezza_ == 0) {
        if (speciale || c != Esc) {
            u.Consegna(speciale, c);
            return;
        }
        fino_ = adesso + Attesa;
    } else if (speciale || c == 0 || c >= 0x80 || lunghezza_ > MaxSeguito) {
        // A decoded key, a character outside ASCII, or one more than any
        // sequence has: what is held was never a key's beginning.
        Restituisci(adesso, u);
        Prendi(speciale, c, adesso, u);
        return;
    }
    seguito_[lunghezza_++] = char(c);
    seguito_[lunghezza_] = 0;
    if (lunghezza_ == 1) return;
    // The library's own table of the terminal's keys: a key's code, -1 for
    // the beginning of one or more, 0 for none.
    const int codice = key_defined(seguito_);
    if (codice > 0) {
        lunghezza_ = 0;
        u.Consegna(true, static_cast<unsigned long>(codice));
    } else if (codice == 0) {
        Restituisci(adesso, u);
    }
}

void EscInAttesa::Scaduto(long long adesso, Uscita& u) {
    if (lunghezza_ > 0 && adesso >= fino_) Restituisci(adesso, u);
}

void EscInAttesa::Restituisci(long long adesso, Uscita& u) {
    char resto[MaxSeguito + 1];
    const int quanti = lunghezza_ - 1;
    std::memcpy(resto, seguito_ + 1, size_t(quanti));
    lunghezza_ = 0;
    u.Consegna(false, Esc);
    for (int k = 0; k < quanti; ++k) Prendi(false, static_cast<unsigned char>(resto[k]), adesso, u);
}
