// DOS's names (HOST/NomeDos.h), the one rule of the runtime's streams, the
// PC's file service and the emulated terminal's DOS calls: which names are
// a file's, which a device's, and which no name DOS would take.
#include <gtest/gtest.h>

#include <cstring>

#include "HOST/NomeDos.h"

namespace {

// clang-format off
// A table laid out by hand: a name and its kind, one to a line.
const struct {
    const char* nome;
    TipoNomeDos tipo;
} casi[] = {
    {"LETTURE.TXT", TipoNomeDos::File},
    {"TMP.000", TipoNomeDos::File},
    {"LOGO2.MAT", TipoNomeDos::File},
    {"A", TipoNomeDos::File},
    {"ABCDEFGH.XYZ", TipoNomeDos::File},
    {"prova.txt", TipoNomeDos::File},
    {"A$#!~'@-.{}", TipoNomeDos::File},
    {"\x80\xE9.\xFF", TipoNomeDos::File},
    {"CONTO.TXT", TipoNomeDos::File},       // a device's name only when whole
    {"COM5", TipoNomeDos::File},
    {"LPT4.TXT", TipoNomeDos::File},
    {"CLOCK", TipoNomeDos::File},
    {"CON", TipoNomeDos::Dispositivo},
    {"NUL", TipoNomeDos::Dispositivo},
    {"AUX", TipoNomeDos::Dispositivo},
    {"PRN.TXT", TipoNomeDos::Dispositivo},  // the extension does not matter
    {"con", TipoNomeDos::Dispositivo},
    {"Nul.Dat", TipoNomeDos::Dispositivo},
    {"COM1", TipoNomeDos::Dispositivo},
    {"COM4.A", TipoNomeDos::Dispositivo},
    {"LPT1", TipoNomeDos::Dispositivo},
    {"LPT3.LOG", TipoNomeDos::Dispositivo},
    {"CLOCK$", TipoNomeDos::Dispositivo},
    {"*.*", TipoNomeDos::NonValido},
    {"?.?", TipoNomeDos::NonValido},
    {"A\"B<C>.|", TipoNomeDos::NonValido},
    {"A+B", TipoNomeDos::NonValido},
    {"A,B", TipoNomeDos::NonValido},
    {"A;B", TipoNomeDos::NonValido},
    {"A=B", TipoNomeDos::NonValido},
    {"A[1]", TipoNomeDos::NonValido},
    {"A/B", TipoNomeDos::NonValido},
    {"A\\B", TipoNomeDos::NonValido},
    {"C:A", TipoNomeDos::NonValido},
    {"A B", TipoNomeDos::NonValido},
    {"A\x01", TipoNomeDos::NonValido},
    {"A\x1F.TXT", TipoNomeDos::NonValido},
    {"A\x7F", TipoNomeDos::NonValido},
    {"", TipoNomeDos::NonValido},
    {".TXT", TipoNomeDos::NonValido},
    {"A.", TipoNomeDos::NonValido},
    {"A.B.C", TipoNomeDos::NonValido},
    {"ABCDEFGHI", TipoNomeDos::NonValido},
    {"A.TXTX", TipoNomeDos::NonValido},
    {"CON.", TipoNomeDos::NonValido},
    {"CON*", TipoNomeDos::NonValido},
};
// clang-format on

const char* Nome(TipoNomeDos t) {
    switch (t) {
    case TipoNomeDos::File: return "a file";
    case TipoNomeDos::Dispositivo: return "a device";
    case TipoNomeDos::NonValido: break;
    }
    return "no name";
}

TEST(NomiDos, IlTipoDiOgniNome) {
    for (const auto& c : casi) {
        EXPECT_STREQ(Nome(TipoNome(c.nome)), Nome(c.tipo)) << '"' << c.nome << '"';
        const int lunghezza = LunghezzaNomeDos(c.nome);
        EXPECT_EQ(lunghezza, c.tipo == TipoNomeDos::File ? int(std::char_traits<char>::length(c.nome)) : -1)
            << '"' << c.nome << '"';
        EXPECT_EQ(NomeDos(c.nome), c.tipo == TipoNomeDos::File) << '"' << c.nome << '"';
    }
}

// Every byte as a one-character name, and as the last character of a long
// one and of an extension: a file exactly where DOS takes the byte.
TEST(NomiDos, OgniByteDelNome) {
    const char rifiutati[] = "\"*+,/:;<=>?[\\]|";
    for (int b = 1; b < 0x100; ++b) {
        const char c = static_cast<char>(b);
        const bool preso = b > ' ' && b != 0x7F && b != '.' && !std::strchr(rifiutati, c);
        const TipoNomeDos atteso = preso ? TipoNomeDos::File : TipoNomeDos::NonValido;
        const char solo[] = {c, 0}, lungo[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', c, 0},
                   estensione[] = {'A', '.', 'B', c, 0};
        EXPECT_STREQ(Nome(TipoNome(solo)), Nome(atteso)) << "byte " << b;
        EXPECT_STREQ(Nome(TipoNome(lungo)), Nome(atteso)) << "byte " << b;
        if (b != '.') {
            EXPECT_STREQ(Nome(TipoNome(estensione)), Nome(atteso)) << "byte " << b;
        }
    }
}

}  // namespace
