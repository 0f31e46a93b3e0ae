#include "Schermo.h"

#include <cstring>

Schermo::Schermo() {
    std::memset(celle_, ' ', sizeof celle_);
    std::memset(grafica_, 0, sizeof grafica_);
}

void Schermo::Posiziona(int colonna, int riga) {
    // The programs pass only positions on the screen; anything else is
    // clamped so that a wrong call cannot write outside the cells.
    int c = colonna < 1 ? 1 : colonna > Colonne ? Colonne : colonna;
    int r = riga < 1 ? 1 : riga > Righe ? Righe : riga;
    if (c != colonna_ || r != riga_) ++versione_;
    colonna_ = c;
    riga_ = r;
    if (colonna_ == 1 && riga_ == 1) prossimaRigaGrafica_ = 0;
}

void Schermo::Scorri() {
    std::memmove(celle_[0], celle_[1], sizeof celle_ - sizeof celle_[0]);
    std::memset(celle_[Righe - 1], ' ', Colonne);
}

void Schermo::ACapo() {
    colonna_ = 1;
    if (riga_ == Righe)
        Scorri();
    else
        ++riga_;
}

void Schermo::Scrivi(unsigned char c) {
    ++versione_;
    if (c == '\n') {
        ACapo();
        return;
    }
    celle_[riga_ - 1][colonna_ - 1] = c;
    if (colonna_ == Colonne)
        ACapo();
    else
        ++colonna_;
}

void Schermo::Telescrivi(unsigned char c) {
    switch (c) {
    case 0x07: return;
    case 0x08:
        if (colonna_ > 1) --colonna_, ++versione_;
        return;
    case 0x0A:
        ++versione_;
        if (riga_ == Righe)
            Scorri();
        else
            ++riga_;
        return;
    case 0x0D:
        if (colonna_ > 1) colonna_ = 1, ++versione_;
        return;
    }
    ++versione_;
    celle_[riga_ - 1][colonna_ - 1] = c;
    if (colonna_ == Colonne)
        ACapo();
    else
        ++colonna_;
}

void Schermo::ScriviFermo(unsigned char c, int volte) {
    int cella = (riga_ - 1) * Colonne + colonna_ - 1;
    for (; volte > 0 && cella < Righe * Colonne; --volte, ++cella) celle_[cella / Colonne][cella % Colonne] = c;
    ++versione_;
}

void Schermo::RigaGrafica(const unsigned char* byte32) {
    // Rows beyond the picture's height have nowhere to go.
    if (prossimaRigaGrafica_ >= RigheGrafiche) return;
    std::memcpy(grafica_[prossimaRigaGrafica_++], byte32, ByteRigaGrafica);
    ++versione_;
}
