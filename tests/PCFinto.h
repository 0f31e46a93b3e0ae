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
    void Trasferisci(Macchina&) override {
        ++chiamate;
        offerto = Leggi("LETTURE.TXT");
        tenuto = Leggi("LETTURE.OK");
        tmpPresente = Esiste("TMP.000");
        if (rimuove) std::remove("LETTURE.TXT");
    }
};
