// MORVIKB and MORVIK: the menu loop, with the logo and the melodies at the
// start and at the end.
#include "../FUNZIONI/Funzioni.h"
#include "../FUNZIONI/Logo.h"
#include "../FUNZIONI/Video.h"
#include "../MAGAZ/Acquisizione.h"
#include "../MAGAZ/Cancella.h"
#include "../MAGAZ/Trasmissione.h"
#include "Setup.h"
#include "Variante.h"

#ifndef M90_BANNER
#error "M90_BANNER: the owner banner line is set by the build"
#endif
#ifndef M90_TITOLO
#error "M90_TITOLO: the title line is set by the build"
#endif

static const char* const PaginaMenu[8] = {
    M90_BANNER,
    "--------------------",
    M90_TITOLO,
    "--------------------",
    "        MENU  '     ",
    " F1 - Acquisizione  ",
    " F2 - Cancellazione ",
    " F3 - Trasmissione ",
};

void Menu() { DisegnaVideata(PaginaMenu); }

int main(void) {
    short c = 0;
    short ContaVolume = 0;
    unsigned char Logo[RIGHE_LOGO][BYTE_RIGA_LOGO];

    VisualizzaCursore(0);
    AttivaLargFont();
    CaricaImmagineSmall("LOGO2.MAT", Logo);
    VisualizzaImmagineSmall(Logo);
    for (signed char passo = 8; passo >= 0; --passo) Beeper(passo, 1);
    Ritardo(20000);
    AttivaSmallFont();
    Menu();
    // A key pressed while the logo was shown is not a menu choice.
    if (TastoPremuto()) LeggiTasto();

    while (c != TASTO_ESC) {
        c = short(LeggiTasto());
        if (c == TASTO_9) {
            VisualizzaSetup(&ContaVolume);
            c = 0;
        }
        if (c == TASTO_F1) AccumulaBarcode();
        if (c == TASTO_F3) {
            FiltraLetture();
            c = TASTO_F2;
        }
        if (c == TASTO_F2) CancellaDatiMagazzino();
        Menu();
    }

    VisualizzaCursore(0);
    AttivaLargFont();
    CaricaImmagineSmall("LOGO2.MAT", Logo);
    VisualizzaImmagineSmall(Logo);
    for (signed char passo = 0; passo <= 8; ++passo) Beeper(passo, 1);
    Ritardo(10000);
    return 0;
}
