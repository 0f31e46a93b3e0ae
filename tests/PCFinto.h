// The PC as the filter tests need it: it sees what is offered, and takes the
// file away (RETRIEVE) or leaves it (GET).
#pragma once
#include <cstdio>
#include <string>

#include "Banco.h"

struct PCFinto : ServizioKermit {
    bool rimuove = false;
    int chiamate = 0;
    std::string offerto, tenuto;
    bool tmpPresente = false;
    bool presente = false;  // a LETTURE.TXT was there to fetch
    void Trasferisci(Macchina&) override {
        ++chiamate;
        presente = Esiste("LETTURE.TXT");
        offerto = Leggi("LETTURE.TXT");
        tenuto = Leggi("LETTURE.OK");
        tmpPresente = Esiste("TMP.000");
        if (rimuove) std::remove("LETTURE.TXT");
    }
};
