#include "Setup.h"

#include <cstring>
#include <ctime>

#include "../FUNZIONI/Funzioni.h"
#include "../FUNZIONI/Video.h"
#include "../HOST/Ora.h"

// Code page 437: ì is 8Dh.
static const char* const ng[7] = {
    "Domenica", "Luned\x8D", "Marted\x8D", "Mercoled\x8D", "Gioved\x8D", "Venerd\x8D", "Sabato",
};

static const char* const nm[12] = {
    "Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
    "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre",
};

// The page as the LCD shows it: one line of the table a line of the screen.
// clang-format off
static const char* const PaginaSetup[8] = {
    "                \n",
    "                \n",
    "                \n",
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n",
    "\xBA  Setup  M90  \xBA\n",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n",
    " 6  Beep Volume \n",
    "7/8 Beep ON/OFF",
};
// clang-format on

static const int SETTEMBRE = 8;

// How many characters a zero-filled number of this width takes on screen.
static int LarghezzaNumero(int Valore, int Larghezza) {
    int Cifre = Valore < 0 ? 2 : 1;
    for (long v = Valore < 0 ? -long(Valore) : long(Valore); v >= 10; v /= 10) ++Cifre;
    return Cifre < Larghezza ? Larghezza : Cifre;
}

// Blanks what an earlier, longer clock line left behind it: after midnight
// "Giovedì" would otherwise end in the "dì" of "Mercoledì".
static void PulisciCoda(int Riga, int Fine, int FinePrima) {
    static const char Spazi[] = "                    ";
    const int Colonne = int(sizeof Spazi) - 1;
    if (FinePrima <= Fine || Fine >= Colonne) return;
    int Quanti = (FinePrima > Colonne ? Colonne : FinePrima) - Fine;
    PosizionaCursore(Fine + 1, Riga);
    Stampa("%s", Spazi + Colonne - Quanti);
}

static void DisegnaOra(const std::tm& t, int* FineGiorno, int* FineData) {
    const char* Giorno = ng[t.tm_wday];
    const char* Mese = nm[t.tm_mon];
    int Anno, LarghezzaAnno;
    PosizionaCursore(1, 1);
    if (t.tm_mon == SETTEMBRE) {
        Anno = t.tm_year - 100;
        LarghezzaAnno = LarghezzaNumero(Anno, 2);
        Stampa(" Ora: %02d:%02d:%02d\n  Data: %s\n%02d %s %02d", t.tm_hour, t.tm_min, t.tm_sec, Giorno, t.tm_mday, Mese,
               Anno);
    } else {
        Anno = t.tm_year + 1900;
        LarghezzaAnno = LarghezzaNumero(Anno, 4);
        Stampa(" Ora: %02d:%02d:%02d\n  Data: %s\n%02d %s %04d", t.tm_hour, t.tm_min, t.tm_sec, Giorno, t.tm_mday, Mese,
               Anno);
    }
    // "  Data: " and the day; the day of the month, the month and the year.
    int Fine2 = 8 + int(std::strlen(Giorno));
    int Fine3 = LarghezzaNumero(t.tm_mday, 2) + 1 + int(std::strlen(Mese)) + 1 + LarghezzaAnno;
    PulisciCoda(2, Fine2, *FineGiorno);
    PulisciCoda(3, Fine3, *FineData);
    *FineGiorno = Fine2;
    *FineData = Fine3;
}

void VisualizzaSetup(short* ContaVolume) {
    short Tasto = 0;
    short UltimoSecondo = -1;
    // Where the clock's day and date lines end on the screen; 0: not drawn.
    int FineGiorno = 0, FineData = 0;
    std::tm Ora;

    DisegnaVideata(PaginaSetup);
    while (Tasto != TASTO_F4 && Tasto != TASTO_ESC) {
        if (TastoPremuto()) {
            Tasto = short(LeggiTasto());
            if (Tasto == TASTO_7)
                BuzzerControl(1);
            else if (Tasto == TASTO_8)
                BuzzerControl(0);
            else if (Tasto == TASTO_6) {
                signed char Livello = static_cast<signed char>(*ContaVolume % 3);
                ++*ContaVolume;
                BeeperVolume(Livello);
            }
        }
        OraLocale(Ora);
        if (Ora.tm_sec != UltimoSecondo) {
            DisegnaOra(Ora, &FineGiorno, &FineData);
            UltimoSecondo = short(Ora.tm_sec);
        }
    }
}
