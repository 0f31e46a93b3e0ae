// Scan steps for the scripted terminal: a code reaches the firmware's
// scanner as a line from a source would, when the program next waits.
#pragma once
#include <string>

#include "Banco.h"

inline void Scansione(Banco& b, const std::string& codice) {
    b.terminale.Azione([codice](Macchina& m) {
        m.scanner.Riga(m, reinterpret_cast<const unsigned char*>(codice.data()), codice.size());
    });
}

// Checks one LCD line at this point of the script.
inline void VerificaLinea(Banco& b, int riga, const std::string& atteso, const char* dove) {
    b.terminale.Azione([riga, atteso, dove](Macchina& m) {
        EXPECT_EQ(LineaDi(m, riga), atteso)
            << "line " << riga << " " << dove;
    });
}
