// A lone Esc and what follows it, against the terminal library's own table
// of an xterm's keys (F1 is Esc O P, Up is Esc O A): split sequences become
// their key, anything else comes out as it came, and the held keys go out
// when their moment has come.
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HOST/PC/EscInAttesa.h"

namespace {

struct Registro : EscInAttesa::Uscita {
    std::string testo;
    void Consegna(bool speciale, unsigned long c) override {
        if (!testo.empty()) testo += ' ';
        if (speciale)
            testo += c == (unsigned long)KEY_F(1) ? "F1"
                     : c == (unsigned long)KEY_UP ? "Up"
                                                  : "key" + std::to_string(c);
        else
            testo += c == 27 ? std::string("Esc") : std::string(1, char(c));
    }
};

// The library with an xterm's key table, on no real terminal.
class Esc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uscita_ = std::fopen("/dev/null", "w");
        ingresso_ = std::fopen("/dev/null", "r");
        schermo_ = newterm("xterm", uscita_, ingresso_);
        ASSERT_NE(schermo_, nullptr);
        keypad(stdscr, TRUE);
    }
    static void TearDownTestSuite() {
        endwin();
        delscreen(schermo_);
        std::fclose(uscita_);
        std::fclose(ingresso_);
    }
    static SCREEN* schermo_;
    static FILE* uscita_;
    static FILE* ingresso_;
};
SCREEN* Esc::schermo_ = nullptr;
FILE* Esc::uscita_ = nullptr;
FILE* Esc::ingresso_ = nullptr;

constexpr long long Ms = 1'000'000;

struct Passo {
    long long quando;  // ms; a negative moment is the wait's deadline coming at -quando
    bool speciale;
    unsigned long c;
};

TEST_F(Esc, SequenzeSpezzateEAltro) {
    const struct {
        const char* nome;
        std::vector<Passo> passi;
        const char* atteso;
    } casi[] = {
        {"F1 in three reads", {{0, false, 27}, {1, false, 'O'}, {2, false, 'P'}}, "F1"},
        {"Up in two", {{0, false, 27}, {3, false, 'O'}, {3, false, 'A'}}, "Up"},
        {"a lone Esc, once its moment has come", {{0, false, 27}, {-24, false, 0}, {-25, false, 0}}, "Esc"},
        {"Esc and a letter", {{0, false, 27}, {1, false, 'x'}}, "Esc x"},
        {"a sequence's beginning, then nothing", {{0, false, 27}, {1, false, 'O'}, {-25, false, 0}}, "Esc O"},
        {"Esc, then F1 split", {{0, false, 27}, {1, false, 27}, {2, false, 'O'}, {3, false, 'P'}}, "Esc F1"},
        {"Esc, then a key the library decoded", {{0, false, 27}, {1, true, (unsigned long)KEY_F(1)}}, "Esc F1"},
        {"keys with no Esc", {{0, false, 'a'}, {0, true, (unsigned long)KEY_UP}, {0, false, 'b'}}, "a Up b"},
        {"Esc and a character outside ASCII", {{0, false, 27}, {1, false, 0xE8}}, "Esc \xE8"},
    };
    for (const auto& caso : casi) {
        EscInAttesa esc;
        Registro r;
        for (const Passo& p : caso.passi) {
            if (p.quando < 0)
                esc.Scaduto(-p.quando * Ms, r);
            else
                esc.Prendi(p.speciale, p.c, p.quando * Ms, r);
        }
        EXPECT_EQ(r.testo, caso.atteso) << caso.nome;
        EXPECT_EQ(esc.Fino(), -1) << caso.nome << ": something still held";
    }
}

TEST_F(Esc, IlMomentoDiUnEscTrattenuto) {
    EscInAttesa esc;
    Registro r;
    EXPECT_EQ(esc.Fino(), -1);
    esc.Prendi(false, 27, 100 * Ms, r);
    EXPECT_EQ(esc.Fino(), 100 * Ms + EscInAttesa::Attesa);
    esc.Prendi(false, 'O', 110 * Ms, r);
    // The moment is the Esc's: later bytes do not stretch it.
    EXPECT_EQ(esc.Fino(), 100 * Ms + EscInAttesa::Attesa);
    EXPECT_EQ(r.testo, "");
}

}  // namespace
