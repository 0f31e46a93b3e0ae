// The setup page: the live clock, the beep switch and the volume steps.
#include <gtest/gtest.h>

#include "Attesi.h"
#include "Banco.h"
#include "MORVIKB/Setup.h"
#include "Variante.h"

namespace {

// A screen line as 20 bytes: the text, then blanks.
using attesi::Riga;

// The page's lines as drawn, 16 columns each.
const std::vector<std::string> Pagina = attesi::Righe(attesi::PaginaSetup);

// The beep and volume services of Int 21h, in the order they were called.
struct SpiaBeep : Osservatore {
    std::vector<std::pair<int, int>> chiamate;  // (BH, AL)
    void Interrupt(int numero, const Registri& r) override {
        if (numero == 0x21 && r.ah() == 0x1A) chiamate.emplace_back(r.bh(), r.al());
    }
};

std::vector<std::pair<int, int>> Volumi(std::initializer_list<int> livelli) {
    std::vector<std::pair<int, int>> v;
    for (int l : livelli) v.emplace_back(0x03, l);
    return v;
}

// The page until it closes.
void Apri(Banco& b, short* conta) {
    EXPECT_EQ(b.Esegui([conta] { VisualizzaSetup(conta); }), Uscita::Ritorno()) << "the page did not close";
}

}  // namespace

TEST(Setup, TestoDellOrologio) {
    struct Caso {
        int anno, mese, giorno, ore, minuti, secondi;
        const char *ora, *giornoSettimana, *data;
    };
    const Caso casi[] = {
        {2008, 2, 26, 14, 5, 9, " Ora: 14:05:09", "  Data: Marted\x8D", "26 Febbraio 2008"},
        {2008, 9, 3, 0, 0, 0, " Ora: 00:00:00", "  Data: Mercoled\x8D", "03 Settembre 08"},
        {1999, 9, 15, 23, 59, 59, " Ora: 23:59:59", "  Data: Mercoled\x8D", "15 Settembre -1"},
        {2100, 9, 15, 12, 0, 1, " Ora: 12:00:01", "  Data: Mercoled\x8D", "15 Settembre 100"},
        {2008, 8, 31, 8, 30, 0, " Ora: 08:30:00", "  Data: Domenica", "31 Agosto 2008"},
        {2008, 3, 2, 1, 2, 3, " Ora: 01:02:03", "  Data: Domenica", "02 Marzo 2008"},
        {2008, 3, 3, 1, 2, 3, " Ora: 01:02:03", "  Data: Luned\x8D", "03 Marzo 2008"},
        {2008, 3, 4, 1, 2, 3, " Ora: 01:02:03", "  Data: Marted\x8D", "04 Marzo 2008"},
        {2008, 3, 6, 1, 2, 3, " Ora: 01:02:03", "  Data: Gioved\x8D", "06 Marzo 2008"},
        {2008, 3, 7, 1, 2, 3, " Ora: 01:02:03", "  Data: Venerd\x8D", "07 Marzo 2008"},
        {2008, 3, 8, 1, 2, 3, " Ora: 01:02:03", "  Data: Sabato", "08 Marzo 2008"},
        {2008, 10, 1, 1, 2, 3, " Ora: 01:02:03", "  Data: Mercoled\x8D", "01 Ottobre 2008"},
        {2008, 12, 31, 1, 2, 3, " Ora: 01:02:03", "  Data: Mercoled\x8D", "31 Dicembre 2008"},
    };
    for (const auto& c : casi) {
        Banco b;
        b.orologio.Imposta(c.anno, c.mese, c.giorno, c.ore, c.minuti, c.secondi);
        b.terminale.Tasti({27});  // the pass that reads ESC still draws the clock
        short conta = 0;
        Apri(b, &conta);
        const std::string nome = std::to_string(c.anno) + "-" + std::to_string(c.mese) + "-" + std::to_string(c.giorno);
        EXPECT_EQ(b.Linea(1), Riga(c.ora)) << nome;
        EXPECT_EQ(b.Linea(2), Riga(c.giornoSettimana)) << nome;
        EXPECT_EQ(b.Linea(3), Riga(c.data)) << nome;
        for (int r = 4; r <= 8; ++r) EXPECT_EQ(b.Linea(r), Riga(Pagina[r - 1])) << nome;
    }
}

TEST(Setup, IlVolumeSegueIlContatoreDelMenu) {
    {
        // Six presses in one visit: the levels go round.
        Banco b;
        SpiaBeep spia;
        b.m.osservatore = &spia;
        b.terminale.Tasti("666666");
        b.terminale.Tasti({137});
        short conta = 0;
        Apri(b, &conta);
        EXPECT_EQ(spia.chiamate, Volumi({0, 1, 2, 0, 1, 2}));
        EXPECT_EQ(conta, 6);
        EXPECT_EQ(b.m.stato.volume, 2);
    }
    {
        // The count is held by the menu loop: two presses, out and back in,
        // and the next press is the third.
        Banco b;
        SpiaBeep spia;
        b.terminale.Azione([&](Macchina& m) { m.osservatore = &spia; });
        b.terminale.Tasti("966");
        b.terminale.Tasti({27});
        b.terminale.Tasti("96");
        b.terminale.Tasti({137, 27});
        EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
        EXPECT_EQ(spia.chiamate, Volumi({0, 1, 2}));
        EXPECT_EQ(b.m.stato.volume, 2);
    }
}

TEST(Setup, OgniSetteEOttoRichiamaIlBuzzer) {
    Banco b;
    SpiaBeep spia;
    b.m.osservatore = &spia;
    b.terminale.Tasti("7788");
    b.terminale.Azione([](Macchina& m) { EXPECT_FALSE(m.stato.beep); });
    b.terminale.Tasti("7");
    b.terminale.Tasti({27});
    short conta = 0;
    Apri(b, &conta);
    const std::vector<std::pair<int, int>> attese = {{1, 1}, {1, 1}, {1, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(spia.chiamate, attese);
    EXPECT_TRUE(b.m.stato.beep);
    EXPECT_EQ(conta, 0);
}

TEST(Setup, GliAltriTastiNonFannoNullaEdEscTornaAlMenu) {
    Banco b;
    SpiaBeep spia;
    b.terminale.Azione([&](Macchina& m) { m.osservatore = &spia; });
    b.terminale.Tasti({'9'});
    // At the menu these would open the page again, run an operation or end
    // the program; here they are read and dropped.
    b.terminale.Tasti({'9', 13, 134, 135, 136, '0', '1', '5', 'a', 8, 0, 255});
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(LineaDi(m, 5).substr(0, 16), Pagina[4]); });
    b.terminale.Tasti({27});  // back to the menu, the program goes on
    b.terminale.Azione([](Macchina& m) {
        EXPECT_EQ(LineaDi(m, 5), attesi::PaginaMenu[4]);
        EXPECT_FALSE(m.stato.fontGrande);
    });
    b.terminale.Tasti({'9', 137});  // F4 closes the page too
    b.terminale.Tasti({27});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
    EXPECT_TRUE(b.terminale.copione.empty());
    EXPECT_TRUE(spia.chiamate.empty());
    EXPECT_EQ(b.terminale.toni.size(), 18u);  // both melodies: the end came from the menu
    EXPECT_FALSE(Esiste("LETTURE.TXT"));
}

TEST(Setup, SiRidisegnaSoloQuandoCambianoISecondi) {
    Banco b;
    b.orologio.Imposta(2008, 2, 26, 14, 5, 9);
    b.terminale.Pausa();
    b.terminale.Azione([](Macchina& m) {
        m.schermo.Posiziona(1, 1);
        m.schermo.Scrivi('X');
    });
    b.terminale.Pausa();
    b.terminale.Pausa();
    b.terminale.Azione([&](Macchina&) {
        EXPECT_EQ(b.Linea(1), Riga("XOra: 14:05:09"));  // same second: nothing drawn
        b.orologio.Imposta(2008, 2, 26, 14, 5, 8);      // the clock is set back
    });
    b.terminale.Azione([&](Macchina&) {
        EXPECT_EQ(b.Linea(1), Riga(" Ora: 14:05:08"));
        b.orologio.Imposta(2008, 2, 26, 14, 6, 8);  // a minute on, the same seconds
    });
    b.terminale.Azione([&](Macchina&) { EXPECT_EQ(b.Linea(1), Riga(" Ora: 14:05:08")); });
    b.terminale.Tasti({27});
    short conta = 0;
    Apri(b, &conta);
}

TEST(Setup, IlCambioDiGiornoEDiMeseADisplayAperto) {
    struct Caso {
        int anno, mese, giorno;
        const char *primaGiorno, *primaData, *dopoGiorno, *dopoData;
        int anno2, mese2, giorno2;
    };
    const Caso casi[] = {
        // A shorter day name leaves nothing of the longer one behind it.
        {2008, 3, 5, "  Data: Mercoled\x8D", "05 Marzo 2008", "  Data: Gioved\x8D", "06 Marzo 2008", 2008, 3, 6},
        {2008, 2, 29, "  Data: Venerd\x8D", "29 Febbraio 2008", "  Data: Sabato", "01 Marzo 2008", 2008, 3, 1},
        {2008, 8, 31, "  Data: Domenica", "31 Agosto 2008", "  Data: Luned\x8D", "01 Settembre 08", 2008, 9, 1},
        {2008, 9, 30, "  Data: Marted\x8D", "30 Settembre 08", "  Data: Mercoled\x8D", "01 Ottobre 2008", 2008, 10, 1},
    };
    for (const auto& c : casi) {
        Banco b;
        b.orologio.Imposta(c.anno, c.mese, c.giorno, 23, 59, 59);
        b.terminale.Pausa();
        b.terminale.Azione([&](Macchina&) {
            EXPECT_EQ(b.Linea(2), Riga(c.primaGiorno));
            EXPECT_EQ(b.Linea(3), Riga(c.primaData));
            b.orologio.Imposta(c.anno2, c.mese2, c.giorno2, 0, 0, 0);
        });
        b.terminale.Tasti({27});
        short conta = 0;
        Apri(b, &conta);
        EXPECT_EQ(b.Linea(1), Riga(" Ora: 00:00:00")) << c.dopoData;
        EXPECT_EQ(b.Linea(2), Riga(c.dopoGiorno)) << c.dopoData;
        EXPECT_EQ(b.Linea(3), Riga(c.dopoData)) << c.dopoData;
    }
}

TEST(Setup, LaPaginaDiSediciColonneLasciaIlMenuAlMargine) {
    const std::vector<std::string> menu = attesi::SulloSchermo(attesi::PaginaMenu);
    Banco b;
    b.orologio.Imposta(2008, 3, 5, 9, 0, 0);  // Mercoledì: line 2 reaches column 17
    b.terminale.Pausa();
    b.terminale.Tasti({'9'});
    b.terminale.Pausa();
    b.terminale.Azione([&](Macchina&) {
        const std::string clock[3] = {" Ora: 09:00:00  ", "  Data: Mercoled\x8D", "05 Marzo 2008   "};
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(b.Linea(r), clock[r - 1] + menu[r - 1].substr(clock[r - 1].size())) << r;
        for (int r = 4; r <= 8; ++r)
            EXPECT_EQ(b.Linea(r), Pagina[r - 1] + menu[r - 1].substr(Pagina[r - 1].size())) << r;
        b.orologio.Imposta(2008, 3, 6, 9, 0, 1);
    });
    b.terminale.Azione([&](Macchina&) {
        // Only what the clock wrote is blanked; the menu's columns stay.
        EXPECT_EQ(b.Linea(2), "  Data: Gioved\x8D  " + menu[1].substr(17));
    });
    b.terminale.Tasti({27, 27});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
}
