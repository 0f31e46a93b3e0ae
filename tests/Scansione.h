// Scan steps for the scripted terminal: a code reaches the firmware's
// scanner as a line from a source would, when the program next waits.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "Banco.h"
#include "HOST/Macchina.h"

template <class T>
void Scansione(BancoCon<T>& b, const std::string& codice) {
    b.terminale.Azione([codice](Macchina& m) {
        m.scanner.Riga(reinterpret_cast<const unsigned char*>(codice.data()), codice.size());
    });
}

// Checks one LCD line at this point of the script.
template <class T>
void VerificaLinea(BancoCon<T>& b, int riga, const std::string& atteso, const char* dove) {
    b.terminale.Azione(
        [riga, atteso, dove](Macchina& m) { EXPECT_EQ(LineaDi(m, riga), atteso) << "line " << riga << " " << dove; });
}
