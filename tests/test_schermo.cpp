// The console's screen rules and its formatted output.
#include <gtest/gtest.h>

#include "Banco.h"
#include "FUNZIONI/Video.h"

namespace {
const std::string Spazi(20, ' ');
}

TEST(Schermo, DopoLaColonna20VaACapo) {
    Banco b;
    PosizionaCursore(1, 3);
    Stampa("%s", "ABCDEFGHIJKLMNOPQRST");
    Stampa("%s", "wxyz");
    EXPECT_EQ(b.Linea(3), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(b.Linea(4), "wxyz" + std::string(16, ' '));
    EXPECT_EQ(b.m.schermo.Colonna(), 5);
}

TEST(Schermo, FineRigaEScorrimento) {
    Banco b;
    PosizionaCursore(1, 1);
    Stampa("uno\ndue");
    EXPECT_EQ(b.Linea(1).substr(0, 3), "uno");
    EXPECT_EQ(b.Linea(2).substr(0, 3), "due");
    // Column 20 of line 8 scrolls everything up by one line.
    PosizionaCursore(20, 8);
    Stampa("%c", 'Z');
    EXPECT_EQ(b.Linea(1).substr(0, 3), "due");
    EXPECT_EQ(b.Linea(7), std::string(19, ' ') + "Z");
    EXPECT_EQ(b.Linea(8), Spazi);
    EXPECT_EQ(b.m.schermo.Colonna(), 1);
    EXPECT_EQ(b.m.schermo.Riga(), 8);
    // So does a line end on line 8.
    Stampa("X\n");
    EXPECT_EQ(b.Linea(7), "X" + std::string(19, ' '));
}

TEST(Schermo, DirettiveDiFormato) {
    struct {
        const char* formato;
        int valore;
        const char* atteso;
    } casi[] = {
        {"[%04d]", 12, "[0012]"}, {"[%04d]", 10000, "[10000]"}, {"[%04d]", 32767, "[32767]"}, {"%02d", 5, "05"},
        {"%02d", -1, "-1"},       {"%02d", 100, "100"},         {"%04d", 2008, "2008"},       {"%d%%", 7, "7%"},
    };
    for (const auto& caso : casi) {
        Banco b;
        PosizionaCursore(1, 1);
        Stampa(caso.formato, caso.valore);
        EXPECT_EQ(b.Linea(1).substr(0, std::strlen(caso.atteso)), caso.atteso) << caso.formato;
    }
    Banco b;
    PosizionaCursore(1, 1);
    Stampa("%c%s%c", 0x8A, "\x1B[2J\x07", 0xC9);
    EXPECT_EQ(b.Linea(1).substr(0, 7), "\x8A\x1B[2J\x07\xC9");  // control bytes are cells like any other
}

TEST(Schermo, Pagina20ColonneCopreTuttoTranneUltimaCella) {
    Banco b;
    static const char* const pagina[8] = {
        "11111111111111111111", "22222222222222222222", "33333333333333333333", "44444444444444444444",
        "55555555555555555555", "66666666666666666666", "77777777777777777777", "8888888888888888888",
    };
    DisegnaVideata(pagina);
    DisegnaVideata(pagina);  // a second time: had the first scrolled, lines would have moved
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(b.Linea(r), std::string(20, char('0' + r)));
    EXPECT_EQ(b.Linea(8), "8888888888888888888 ");
    EXPECT_EQ(b.m.schermo.Riga(), 8);
    EXPECT_EQ(b.m.schermo.Colonna(), 20);
}

TEST(Schermo, Pagina16ColonneLasciaLeColonneASinistraScoperte) {
    Banco b;
    static const char* const venti[8] = {
        "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst",
        "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst", "abcdefghijklmnopqrs",
    };
    static const char* const sedici[8] = {
        "0123456789ABCDEF\n", "0123456789ABCDEF\n", "0123456789ABCDEF\n", "0123456789ABCDEF\n",
        "0123456789ABCDEF\n", "0123456789ABCDEF\n", "0123456789ABCDEF\n", "0123456789ABCDE",
    };
    DisegnaVideata(venti);
    DisegnaVideata(sedici);
    for (int r = 1; r <= 7; ++r) EXPECT_EQ(b.Linea(r), "0123456789ABCDEFqrst") << r;
    EXPECT_EQ(b.Linea(8), "0123456789ABCDEpqrs ");
}
