#include "Macchina.h"

#include <cstdio>
#include <cstdlib>

namespace {
Macchina* corrente = nullptr;
}

Macchina& M90() {
    if (!corrente) {
        std::fputs("M90: no terminal installed\n", stderr);
        std::abort();
    }
    return *corrente;
}

void UsaMacchina(Macchina* m) { corrente = m; }

void Macchina::Aggiungi(Sorgente* s) {
    for (auto& posto : sorgenti)
        if (!posto) {
            posto = s;
            return;
        }
}

void Macchina::PuntoSicuro() {
    int segnale = terminale.SegnaleRicevuto();
    if (segnale && !lettureDaParte && file.Aperti() == 0)
        Termina(128 + segnale);
}

void Macchina::Termina(int uscita) {
    terminale.Termina(*this, uscita);
    std::abort();  // a terminal whose end returned: nothing sane is left to do
}

void FineProgramma(int stato) { M90().Termina(stato); }
