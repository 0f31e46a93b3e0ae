#include "RigheScanner.h"

#include <cstring>

#include "Scanner.h"

namespace {

bool FineRiga(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

void RigheScanner::Consegna(Scanner& s) {
    size_t inizio = 0;
    rigaCompleta_ = false;
    for (;;) {
        if (dopoCR_ && inizio < quanti_) {
            dopoCR_ = false;
            if (dati_[inizio] == '\n') ++inizio;
        }
        size_t fine = cercati_ > inizio ? cercati_ : inizio;
        while (fine < quanti_ && !FineRiga(dati_[fine])) ++fine;
        if (fine == quanti_) {
            cercati_ = fine;
            break;
        }
        size_t lunghezza = fine - inizio;
        if (salta_) {
            if (lunga_) s.TroppoLunga();
            salta_ = lunga_ = false;
        } else if (lunghezza == 0) {
            // No code: what a scanner sends after its line end (LF CR, a
            // second CR) or a line end alone.
        } else if (!s.Riga(dati_ + inizio, lunghezza)) {
            // The slot is taken: this line is the next code.
            cercati_ = fine;
            rigaCompleta_ = true;
            break;
        }
        dopoCR_ = dati_[fine] == '\r';
        inizio = fine + 1;
        cercati_ = inizio;
    }
    // A line in progress that is dropped, or longer than a code can be, will
    // never be a code: its bytes need not be kept.
    if (!rigaCompleta_ && (salta_ || quanti_ - inizio > Scanner::MaxCodice)) {
        if (!salta_) salta_ = lunga_ = true;
        inizio = quanti_;
    }
    if (inizio > 0) {
        std::memmove(dati_, dati_ + inizio, quanti_ - inizio);
        quanti_ -= inizio;
        cercati_ -= inizio;
    }
}

void RigheScanner::Taglia() {
    size_t tieni = quanti_;
    while (tieni > 0 && !FineRiga(dati_[tieni - 1])) --tieni;
    quanti_ = tieni;
    if (cercati_ > quanti_) cercati_ = quanti_;
    salta_ = lunga_ = false;
}

void RigheScanner::Scarta(bool visto, unsigned char ultimo) {
    quanti_ = cercati_ = 0;
    rigaCompleta_ = false;
    if (visto) {
        // A line cut by the switch goes with the part already dropped.
        salta_ = !FineRiga(ultimo);
        lunga_ = false;
        dopoCR_ = ultimo == '\r';
    } else if (salta_) {
        lunga_ = false;  // the rest of that line is no code either way
    }
}

void RigheScanner::Azzera() {
    quanti_ = cercati_ = 0;
    rigaCompleta_ = dopoCR_ = salta_ = lunga_ = false;
}
