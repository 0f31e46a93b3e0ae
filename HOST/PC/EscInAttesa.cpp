#include "EscInAttesa.h"

#include <curses.h>

namespace {
constexpr unsigned long Esc = 27;
}

void EscInAttesa::Prendi(bool speciale, unsigned long c, long long adesso, Uscita& u) {
    if (!inAttesa_) {
        if (speciale || c != Esc) {
            u.Consegna(speciale, c);
            return;
        }
        inAttesa_ = true;
        fino_ = adesso + Attesa;
        seguito_[0] = char(Esc);
        seguito_[1] = 0;
        lunghezza_ = 1;
        return;
    }
    // A decoded key, a character outside ASCII, or one more than any
    // sequence has: what is held was never a key's beginning.
    if (speciale || c == 0 || c >= 0x80 || lunghezza_ > MaxSeguito) {
        Svuota(u);
        Prendi(speciale, c, adesso, u);
        return;
    }
    seguito_[lunghezza_++] = char(c);
    seguito_[lunghezza_] = 0;
    // The library's own table of the terminal's keys: a key's code, -1 for
    // the beginning of one or more, 0 for none.
    const int codice = key_defined(seguito_);
    if (codice > 0) {
        inAttesa_ = false;
        u.Consegna(true, static_cast<unsigned long>(codice));
    } else if (codice == 0) {
        // Not a sequence: the Esc alone, and the rest is read again, so
        // that an Esc among it may begin a key of its own.
        char resto[MaxSeguito + 2];
        const int quanti = lunghezza_ - 1;
        for (int k = 0; k < quanti; ++k) resto[k] = seguito_[k + 1];
        inAttesa_ = false;
        u.Consegna(false, Esc);
        for (int k = 0; k < quanti; ++k) Prendi(false, static_cast<unsigned char>(resto[k]), adesso, u);
    }
}

void EscInAttesa::Scaduto(long long adesso, Uscita& u) {
    if (inAttesa_ && adesso >= fino_) Svuota(u);
}

void EscInAttesa::Svuota(Uscita& u) {
    inAttesa_ = false;
    for (int k = 0; k < lunghezza_; ++k) u.Consegna(false, static_cast<unsigned char>(seguito_[k]));
    lunghezza_ = 0;
}
