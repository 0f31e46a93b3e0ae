#include "Acquisizione.h"

#include <cstring>

#include "../FUNZIONI/Funzioni.h"
#include "../FUNZIONI/Video.h"
#include "../HOST/FineProgramma.h"
#include "../HOST/Registri.h"
#include "Record.h"

// The pages as the LCD shows them: one line of a table a line of the screen.
// clang-format off
static const char* const PaginaDati[8] = {
    "Inserimento DATI    ",
    "Codice :            ",
    "____________________",
    "____                ",
    "                    ",
    "                    ",
    "F4=Ritorno          ",
    "Num.Rec.:          ",
};

static const char* const PaginaErrore[8] = {
    " *** ATTENZIONE *** ",
    "  Ora \x8A necessario  ",
    "uscire dal programma",
    "Per il riavvio succ.",
    " scegliere  1.RUN e ",
    " dare ENT SCAN dopo ",
    "  aver selezionato  ",
    "il software coretto",
};
// clang-format on

// Lines 3 and 4 of the page: the 24 places of a typed code.
static const char* const CampoRiga3 = "____________________";
static const char* const CampoRiga4 = "____                ";

static const int LunghezzaBuffer = 130;
static const short MaxDigitati = 24;

// The count on line 8 from column 11: the field has columns 11 to 19, a
// bracket, seven places, a bracket; a character in column 20 would scroll
// the LCD. Up to 9,999,999 the count is shown whole. From ten million on it
// is shown in thousands with a k ("[10500k]"), and beyond 999,999k in
// millions (M), then G, T, P: cut, never rounded up, so the leading digits,
// the ones the operator compares, are the count's own. The rest of the
// field is blanked, since the shorter form follows the longest one.
static void MostraConteggio(long ContaLetture) {
    static const char Unita[] = "kMGTP";
    PosizionaCursore(11, 8);
    if (ContaLetture < 10000000L) {
        Stampa("[%04d]", int(ContaLetture));
        return;
    }
    long Valore = ContaLetture / 1000;
    int u = 0;
    while (Valore >= 1000000L && Unita[u + 1]) {
        Valore /= 1000;
        ++u;
    }
    char Cifre[8];
    int n = 0;
    do {
        Cifre[n++] = char('0' + Valore % 10);
        Valore /= 10;
    } while (Valore && n < 6);
    char Campo[10];  // the 9 places of the field
    int k = 0;
    Campo[k++] = '[';
    while (n) Campo[k++] = Cifre[--n];
    Campo[k++] = Unita[u];
    Campo[k++] = ']';
    while (k < 9) Campo[k++] = ' ';
    Campo[k] = 0;
    Stampa("%s", Campo);
}

void DisegnaLaVideata(long ContaLetture) {
    DisegnaVideata(PaginaDati);
    MostraConteggio(ContaLetture);
    PosizionaCursore(1, 3);
}

void VideataFatalFileError() { DisegnaVideata(PaginaErrore); }

// The firmware's scanner read. It never waits: with no code decoded it says
// so at once, and the caller goes back to the keypad.
static bool LeggiScanner(char* szBuffer) {
    Registri r, out;
    std::memset(szBuffer, 0, LunghezzaBuffer);
    r.ah(0x50);
    r.ds = Segmento(szBuffer);
    r.dx = Offset(szBuffer);
    Int86(0x21, r, out);
    return out.al() == 0;
}

// The code just recorded, the new count and an empty entry field.
static void MostraCodice(const char* szBuffer, long ContaLetture) {
    PosizionaCursore(1, 5);
    Stampa("%s", "                    ");
    Stampa("%s", "                    ");
    PosizionaCursore(1, 5);
    // What fits the code display area, lines 5 and 6: a longer code, kept
    // whole in its record, would run over the keys' line and scroll the page.
    char Visibile[41];
    std::strncpy(Visibile, szBuffer, sizeof Visibile - 1);
    Visibile[sizeof Visibile - 1] = 0;
    Stampa("%s", Visibile);
    MostraConteggio(ContaLetture);
    PosizionaCursore(1, 3);
    Stampa("%s", CampoRiga3);
    Stampa("%s", CampoRiga4);
}

// A code typed on the keypad, `c` its first key. The scanner is off
// meanwhile, so no scan lands in the middle of it. Returns the key that
// ended it: ENTER keeps the code in szBuffer, F4 drops it.
static short InserimentoManuale(char* szBuffer, short c, long ContaLetture) {
    short i = 0;
    AttivaScanner(0);
    VisualizzaCursore(1);
    std::memset(szBuffer, 0, LunghezzaBuffer);
    PosizionaCursore(1, 3);
    while (c != TASTO_ENTER && c != TASTO_F4) {
        if (i < MaxDigitati) {
            Stampa("%c", c);
            szBuffer[i] = char(c & 0xFF);
            ++i;
        }
        // Backspace starts the code again: it was shown and stored above
        // like any key, and goes with the rest.
        if (c == TASTO_BACKSPACE) {
            PosizionaCursore(1, 3);
            Stampa("%s", CampoRiga3);
            Stampa("%s", CampoRiga4);
            std::memset(szBuffer, 0, MaxDigitati + 1);
            i = 0;
            PosizionaCursore(1, 3);
        }
        c = short(LeggiTasto());
    }
    VisualizzaCursore(0);
    DisegnaLaVideata(ContaLetture);
    AttivaScanner(1);
    return c;
}

void AccumulaBarcode() {
    char szBuffer[LunghezzaBuffer];
    long ContaLetture;
    short c = 0;

    std::memset(szBuffer, 0, sizeof szBuffer);
    ContaLetture = ContaRecord("LETTURE.TXT", '\n');
    DisegnaLaVideata(ContaLetture);
    AttivaScanner(1);
    // A key pressed before the page was up is not part of a code.
    if (TastoPremuto()) LeggiTasto();

    for (;;) {
        bool codice;
        if (TastoPremuto()) {
            c = short(LeggiTasto());
            if (c == TASTO_ESC || c == TASTO_F4) break;
            if (c == TASTO_ENTER) {
                MostraCodice(szBuffer, ContaLetture);
                continue;
            }
            codice = InserimentoManuale(szBuffer, c, ContaLetture) == TASTO_ENTER;
            // A dropped entry goes on as waiting does: with a scanner read.
            if (!codice) codice = LeggiScanner(szBuffer);
        } else {
            codice = LeggiScanner(szBuffer);
        }
        if (!codice) continue;
        if (!ScriviRecord(szBuffer)) {
            VideataFatalFileError();
            FineProgramma(0);
        }
        ++ContaLetture;
        MostraCodice(szBuffer, ContaLetture);
    }
    AttivaScanner(0);
}
