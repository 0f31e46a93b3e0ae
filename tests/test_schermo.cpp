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

// The terminal's BIOS teletype (INT 10h 0Eh of a .COM program): the four
// bytes it acts on, and every other one a character that wraps and scrolls
// as the console's.
TEST(Schermo, TelescriventeComeIlBios) {
    struct Caso {
        int colonna, riga;
        const char* byte;
        int colonnaDopo, rigaDopo;
        const char* linea;  // the line the cursor started on, its first 6 columns
    };
    // clang-format off
    const Caso casi[] = {
        {3, 2, "A\x07" "B",  5, 2, "  AB  "},   // 07h: the beeper's, no cell
        {3, 2, "AB\x08" "C", 5, 2, "  AC  "},   // 08h: back one column
        {1, 2, "\x08" "A",   2, 2, "A     "},   // never past column 1
        {3, 2, "AB\rC",      2, 2, "C AB  "},   // 0Dh: column 1
        {3, 2, "A\nB",       5, 3, "  A   "},   // 0Ah: down, the column kept
        {1, 2, "\x01\x1A",   3, 2, "\x01\x1A    "},
    };
    // clang-format on
    for (const Caso& c : casi) {
        Schermo s;
        s.Posiziona(c.colonna, c.riga);
        for (const char* p = c.byte; *p; ++p) s.Telescrivi(static_cast<unsigned char>(*p));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Linea(c.riga)), 6), c.linea) << c.byte;
        EXPECT_EQ(s.Colonna(), c.colonnaDopo) << c.byte;
        EXPECT_EQ(s.Riga(), c.rigaDopo) << c.byte;
    }
    // 0Ah on line 8 scrolls and keeps the column; so does column 20.
    Schermo s;
    s.Posiziona(1, 1);
    s.Telescrivi('X');
    s.Posiziona(4, 8);
    s.Telescrivi('\n');
    EXPECT_EQ(s.Linea(1)[0], ' ');
    EXPECT_EQ(s.Colonna(), 4);
    EXPECT_EQ(s.Riga(), 8);
    s.Posiziona(20, 8);
    s.Telescrivi('Z');
    EXPECT_EQ(s.Linea(7)[19], 'Z');
    EXPECT_EQ(s.Colonna(), 1);
    EXPECT_EQ(s.Riga(), 8);
}

// INT 10h 09h and 0Ah: copies from the cursor, which stays; none past the
// last cell.
TEST(Schermo, CarattereFermoAlCursore) {
    Schermo s;
    s.Posiziona(19, 7);
    s.ScriviFermo(0x07, 3);
    EXPECT_EQ(s.Linea(7)[18], 0x07);
    EXPECT_EQ(s.Linea(7)[19], 0x07);
    EXPECT_EQ(s.Linea(8)[0], 0x07);
    EXPECT_EQ(s.Linea(8)[1], ' ');
    EXPECT_EQ(s.Colonna(), 19);
    EXPECT_EQ(s.Riga(), 7);
    s.Posiziona(20, 8);
    s.ScriviFermo('Q', 5);
    EXPECT_EQ(s.Linea(8)[19], 'Q');
    EXPECT_EQ(s.Linea(1)[0], ' ');
}
