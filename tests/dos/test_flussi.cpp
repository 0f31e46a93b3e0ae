// The terminal's text streams (DOS/Flussi.cpp) over a disk in memory: what
// each call gives back and what stands on the disk afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <map>
#include <string>

#include "DiscoMemoria.h"
#include "HOST/FileDos.h"

namespace {

using File = std::map<std::string, std::string>;

// What a stream's reader sees, up to its end: the characters one by one.
std::string LeggiTutto(const char* nome, const char* modo) {
    FileDos* f = ApriFile(nome, modo);
    if (!f) return "<none>";
    std::string s;
    for (int c; (c = LeggiCarattere(f)) >= 0;) s += char(c);
    s += FineFile(f) ? "|end" : "|no end";
    s += ChiudiFile(f) == 0 ? "|closed" : "|close failed";
    return s;
}

// Writes the bytes to a stream of the mode, then closes it.
std::string Scrivi(const char* nome, const char* modo, const std::string& dati) {
    FileDos* f = ApriFile(nome, modo);
    if (!f) return "<none>";
    int rifiutati = 0;
    for (char c : dati) rifiutati += ScriviCarattere(static_cast<unsigned char>(c), f) < 0;
    std::string s = rifiutati ? "refused" : "written";
    s += ChiudiFile(f) == 0 ? "|closed" : "|close failed";
    return s;
}

std::string Righe(int quante, const std::string& riga) {
    std::string s;
    for (int k = 0; k < quante; ++k) s += riga;
    return s;
}

// The values of calls in the order written: a braced list is evaluated left
// to right, the operands of + are not.
std::string Codici(std::initializer_list<int> codici) {
    std::string s;
    for (int c : codici) s += (s.empty() ? "" : " ") + std::to_string(c);
    return s;
}

// Strings of calls in the order written, as Codici.
std::string Insieme(std::initializer_list<std::string> parti) {
    std::string s;
    for (const std::string& p : parti) s += p;
    return s;
}

struct Caso {
    const char* nome;
    File prima;
    std::function<void(DiscoMemoria&)> guasto;
    std::function<std::string()> azione;
    std::string esito;
    File dopo;
};

const std::string lungo = Righe(100, "abcdefg\n");  // 800 bytes: many buffers full
const std::string lungoCrLf = Righe(100, "abcdefg\r\n");

// Laid out by hand, a case from its name to what the disk holds after; a
// literal is split where a hex escape would take in the next character.
// clang-format off
const Caso casi[] = {
    {"rt drops every CR and ends at the first 0x1A", {{"A.TXT", "a\r\nb\rc\x1A" "d\n"}}, nullptr,
     [] { return LeggiTutto("A.TXT", "rt"); }, "a\nbc|end|closed", {{"A.TXT", "a\r\nb\rc\x1A" "d\n"}}},
    {"rb gives the bytes as stored", {{"A.TXT", "a\r\nb\x1A" "d"}}, nullptr, [] { return LeggiTutto("A.TXT", "rb"); },
     std::string("a\r\nb\x1A" "d|end|closed"), {{"A.TXT", "a\r\nb\x1A" "d"}}},
    {"rt over many buffers", {{"A.TXT", lungoCrLf}}, nullptr, [] { return LeggiTutto("A.TXT", "rt"); },
     lungo + "|end|closed", {{"A.TXT", lungoCrLf}}},
    {"a missing file does not open", {}, nullptr,
     [] { return LeggiTutto("NO.TXT", "rt") + LeggiTutto("NO.TXT", "rb"); }, "<none><none>", {}},
    {"wt truncates and writes LF as CR LF", {{"A.TXT", "what stood here before"}}, nullptr,
     [] { return Scrivi("A.TXT", "wt", "n\n\nz"); }, "written|closed", {{"A.TXT", "n\r\n\r\nz"}}},
    {"wt over many buffers", {}, nullptr, [] { return Scrivi("A.TXT", "wt", lungo); }, "written|closed",
     {{"A.TXT", lungoCrLf}}},
    {"at creates a missing file", {}, nullptr, [] { return Scrivi("A.TXT", "at", "r\n"); }, "written|closed",
     {{"A.TXT", "r\r\n"}}},
    {"at writes behind what is there", {{"A.TXT", "a\r\n"}}, nullptr, [] { return Scrivi("A.TXT", "at", "b\n"); },
     "written|closed", {{"A.TXT", "a\r\nb\r\n"}}},
    {"at ends a foreign last line first", {{"A.TXT", "riga"}}, nullptr, [] { return Scrivi("A.TXT", "at", "b\n"); },
     "written|closed", {{"A.TXT", "riga\r\nb\r\n"}}},
    {"at takes away a last 0x1A: what it appends is read", {{"A.TXT", "AAA\r\n\x1A"}}, nullptr,
     [] { return Insieme({Scrivi("A.TXT", "at", "B\n"), Scrivi("A.TXT", "at", "C\n"), LeggiTutto("A.TXT", "rt")}); },
     "written|closedwritten|closedAAA\nB\nC\n|end|closed", {{"A.TXT", "AAA\r\nB\r\nC\r\n"}}},
    {"at takes away a file's only byte, a 0x1A", {{"A.TXT", "\x1A"}}, nullptr,
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|closed", {{"A.TXT", "b\r\n"}}},
    {"at ends the line in front of a last 0x1A", {{"A.TXT", "riga\x1A"}}, nullptr,
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|closed", {{"A.TXT", "riga\r\nb\r\n"}}},
    {"at leaves a 0x1A inside the file", {{"A.TXT", "a\r\n\x1A" "x\r\n"}}, nullptr,
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|closed", {{"A.TXT", "a\r\n\x1A" "x\r\nb\r\n"}}},
    {"at takes away only the last of two", {{"A.TXT", "a\r\n\x1A\x1A"}}, nullptr,
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|closed", {{"A.TXT", "a\r\n\x1A" "b\r\n"}}},
    {"at that writes nothing leaves a last 0x1A", {{"A.TXT", "a\r\n\x1A"}}, nullptr,
     [] { return Scrivi("A.TXT", "at", ""); }, "written|closed", {{"A.TXT", "a\r\n\x1A"}}},
    {"at leaves the end alone once another stream has moved it", {{"A.TXT", "a\r\n\x1A"}}, nullptr,
     [] {
         FileDos* uno = ApriFile("A.TXT", "at");
         const std::string altro = Scrivi("A.TXT", "at", "x\n");
         ScriviCarattere('y', uno), ScriviCarattere('\n', uno);
         return altro + "|" + Codici({ChiudiFile(uno)});
     },
     "written|closed|0", {{"A.TXT", "a\r\nx\r\ny\r\n"}}},
    {"at on an empty file adds no line end", {{"A.TXT", ""}}, nullptr, [] { return Scrivi("A.TXT", "at", "b\n"); },
     "written|closed", {{"A.TXT", "b\r\n"}}},
    {"at writes at the current end, past another stream's bytes", {{"A.TXT", "a\r\n"}}, nullptr,
     [] {
         FileDos* uno = ApriFile("A.TXT", "at");
         FileDos* due = ApriFile("A.TXT", "at");
         ScriviCarattere('x', uno), ScriviCarattere('\n', uno);
         ScriviCarattere('y', due), ScriviCarattere('\n', due);
         return Codici({ChiudiFile(uno), ChiudiFile(due)});
     },
     "0 0", {{"A.TXT", "a\r\nx\r\ny\r\n"}}},
    {"at writes at the end a truncation left, not where it stood", {{"A.TXT", "aaaa\r\n"}}, nullptr,
     [] {
         FileDos* uno = ApriFile("A.TXT", "at");
         ScriviCarattere('x', uno);
         FileDos* due = ApriFile("A.TXT", "wt");
         ScriviCarattere('y', due);
         const int chiusa = ChiudiFile(due);
         ScriviCarattere('\n', uno);
         return Codici({chiusa, ChiudiFile(uno)});
     },
     "0 0", {{"A.TXT", "yx\r\n"}}},
    {"a full disk takes the append back", {{"A.TXT", "a\r\n"}}, [](DiscoMemoria& d) { d.spazio = 200; },
     [] { return Scrivi("A.TXT", "at", lungo); }, "refused|close failed", {{"A.TXT", "a\r\n"}}},
    {"a full disk at the last flush takes the append back", {{"A.TXT", "a\r\n"}}, [](DiscoMemoria& d) { d.spazio = 2; },
     [] { return Scrivi("A.TXT", "at", "bcd\n"); }, "written|close failed", {{"A.TXT", "a\r\n"}}},
    {"a refused write takes the append back", {{"A.TXT", "a\r\n"}}, [](DiscoMemoria& d) { d.erroreScrittura = 5; },
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|close failed", {{"A.TXT", "a\r\n"}}},
    {"a failed close takes the append back through the name", {{"A.TXT", "a\r\n"}},
     [](DiscoMemoria& d) { d.chiusuraFallisce = true; }, [] { return Scrivi("A.TXT", "at", "b\n"); },
     "written|close failed", {{"A.TXT", "a\r\n"}}},
    {"a full disk puts a last 0x1A back", {{"A.TXT", "a\r\n\x1A"}}, [](DiscoMemoria& d) { d.spazio = 200; },
     [] { return Scrivi("A.TXT", "at", lungo); }, "refused|close failed", {{"A.TXT", "a\r\n\x1A"}}},
    {"a full disk at the last flush puts a last 0x1A back", {{"A.TXT", "a\r\n\x1A"}},
     [](DiscoMemoria& d) { d.spazio = 2; }, [] { return Scrivi("A.TXT", "at", "bcd\n"); }, "written|close failed",
     {{"A.TXT", "a\r\n\x1A"}}},
    {"a failed close puts a last 0x1A back through the name", {{"A.TXT", "a\r\n\x1A"}},
     [](DiscoMemoria& d) { d.chiusuraFallisce = true; }, [] { return Scrivi("A.TXT", "at", "b\n"); },
     "written|close failed", {{"A.TXT", "a\r\n\x1A"}}},
    {"a failed append removes the file it created", {}, [](DiscoMemoria& d) { d.spazio = 0; },
     [] { return Scrivi("A.TXT", "at", "b\n"); }, "written|close failed", {}},
    {"a failed wt close says so", {}, [](DiscoMemoria& d) { d.chiusuraFallisce = true; },
     [] { return Scrivi("A.TXT", "wt", "b\n"); }, "written|close failed", {{"A.TXT", "b\r\n"}}},
    {"remove", {{"A.TXT", "a"}, {"B.TXT", "b"}}, nullptr,
     [] { return Codici({RimuoviFile("A.TXT"), RimuoviFile("A.TXT")}); }, "0 -1",
     {{"B.TXT", "b"}}},
    {"rename never replaces", {{"A.TXT", "a"}, {"B.TXT", "b"}}, nullptr,
     [] {
         return Codici({RinominaFile("A.TXT", "B.TXT"), RinominaFile("A.TXT", "C.TXT"), RinominaFile("A.TXT", "D.TXT")});
     },
     "-1 0 -1", {{"B.TXT", "b"}, {"C.TXT", "a"}}},
    {"names and modes that are not DOS's", {{"A.TXT", "a"}}, nullptr,
     [] {
         return Insieme({LeggiTutto("TROPPOLUNGO.TXT", "rt"), LeggiTutto("A.TXTX", "rt"), LeggiTutto("A.B.C", "rt"),
                         LeggiTutto(".TXT", "rt"), LeggiTutto("A.TXT", "r+"), Scrivi("NUOVO.TXT", "w", "x"),
                         Codici({RinominaFile("A.TXT", "A/B"), RimuoviFile("A:")})});
     },
     "<none><none><none><none><none><none>-1 -1", {{"A.TXT", "a"}}},
    {"a reader does not write, a writer does not read", {{"A.TXT", "a"}}, nullptr,
     [] {
         FileDos* r = ApriFile("A.TXT", "rt");
         FileDos* w = ApriFile("B.TXT", "wt");
         std::string s = Codici({ScriviCarattere('x', r), LeggiCarattere(w), FineFile(w)});
         return s + "|" + Codici({ChiudiFile(r), ChiudiFile(w)});
     },
     "-1 -1 1|0 0", {{"A.TXT", "a"}, {"B.TXT", ""}}},
    {"the table of streams is fixed", {{"A.TXT", "a"}}, nullptr,
     [] {
         FileDos* f[5];
         for (FileDos*& p : f) p = ApriFile("A.TXT", "rb");
         std::string s = f[4] ? "fifth opened" : "fifth refused";
         ChiudiFile(f[0]);
         f[0] = ApriFile("A.TXT", "rb");
         s += f[0] ? "|one freed" : "|none freed";
         for (FileDos* p : f)
             if (p) ChiudiFile(p);
         return s;
     },
     "fifth refused|one freed", {{"A.TXT", "a"}}},
};
// clang-format on

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Flussi : public ::testing::TestWithParam<Caso> {};

TEST_P(Flussi, EsitoEDisco) {
    const Caso& c = GetParam();
    Disco() = DiscoMemoria{};
    Disco().file = c.prima;
    if (c.guasto) c.guasto(Disco());
    EXPECT_EQ(c.azione(), c.esito) << c.nome;
    EXPECT_EQ(Disco().file, c.dopo) << c.nome;
    EXPECT_TRUE(Disco().aperti.empty()) << c.nome << ": a handle is left open";
}

// A case's test name: its description, in CamelCase of letters and digits.
std::string NomeDelCaso(const ::testing::TestParamInfo<Caso>& info) {
    std::string s;
    bool maiuscola = true;
    for (const char* p = info.param.nome; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p))) {
            maiuscola = true;
            continue;
        }
        s += maiuscola ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
        maiuscola = false;
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(Casi, Flussi, ::testing::ValuesIn(casi), NomeDelCaso);

// The end of the data is told by the call that met it: a block read that
// brings the last bytes leaves it unset, the next one, bringing none, sets it.
TEST(FlussiBlocchi, LaFineLaDiceLaLetturaCheLaIncontra) {
    Disco() = DiscoMemoria{};
    Disco().file = {{"A.TXT", lungoCrLf},
                    {"B.TXT",
                     "ab\r\r\r\ncd\x1A"
                     "ef"}};
    FileDos* f = ApriFile("A.TXT", "rt");
    std::string letto;
    char blocco[300];
    for (int n; (n = LeggiBlocco(blocco, sizeof blocco, f)) > 0;) {
        EXPECT_FALSE(FineFile(f));
        letto.append(blocco, size_t(n));
    }
    EXPECT_TRUE(FineFile(f));
    EXPECT_EQ(letto, lungo);
    EXPECT_EQ(ChiudiFile(f), 0);

    // 0x1A ends the data with the block that holds it; a character read
    // after a block goes on from the right byte.
    f = ApriFile("B.TXT", "rt");
    EXPECT_EQ(LeggiBlocco(blocco, 1, f), 1);
    EXPECT_EQ(LeggiCarattere(f), 'b');
    EXPECT_EQ(LeggiBlocco(blocco, sizeof blocco, f), 3);
    EXPECT_EQ(std::string(blocco, 3), "\ncd");
    EXPECT_TRUE(FineFile(f));
    EXPECT_EQ(LeggiBlocco(blocco, sizeof blocco, f), 0);
    EXPECT_EQ(ChiudiFile(f), 0);
}

}  // namespace
