// Loading and showing the logo picture.
#include <unistd.h>

#include <gtest/gtest.h>

#include "Banco.h"
#include "FUNZIONI/Logo.h"
#include "HOST/Console.h"

namespace {

std::string Byte(size_t n, int primo) {
    std::string s;
    for (size_t k = 0; k < n; ++k) s += char((primo + int(k)) % 251 + 1);
    return s;
}

}  // namespace

TEST(Logo, CaricaQuelloCheIlFileHaEZeriAlResto) {
    struct {
        const char* nome;
        long lunghezza;     // -1: no file
        bool collegamento;  // LOGO2.MAT is a link to a logo of that length: no file of the disk either
    } casi[] = {{"no file", -1, false},           {"empty", 0, false},
                {"100 bytes", 100, false},        {"exactly 768", 768, false},
                {"longer than 768", 1000, false}, {"a link to a logo", 768, true}};
    for (const auto& caso : casi) {
        Banco b;
        std::string dati = caso.lunghezza < 0 ? "" : Byte(size_t(caso.lunghezza), 7);
        if (caso.lunghezza >= 0) ScriviTutto(caso.collegamento ? "ALTROVE.MAT" : "LOGO2.MAT", dati);
        if (caso.collegamento) {
            ASSERT_EQ(symlink("ALTROVE.MAT", "LOGO2.MAT"), 0);
            dati.clear();
        }
        unsigned char immagine[RIGHE_LOGO][BYTE_RIGA_LOGO];
        std::memset(immagine, 0xEE, sizeof immagine);
        CaricaImmagineSmall("LOGO2.MAT", immagine);
        for (size_t n = 0; n < 768; ++n) {
            unsigned char atteso = n < dati.size() ? static_cast<unsigned char>(dati[n]) : 0;
            ASSERT_EQ(immagine[n / 32][n % 32], atteso) << caso.nome << " byte " << n;
        }
        EXPECT_EQ(b.file->Aperti(), 0) << caso.nome;
    }
}

TEST(Logo, MostraVentitreRigheDallAlto) {
    Banco b;
    unsigned char immagine[RIGHE_LOGO][BYTE_RIGA_LOGO];
    for (int r = 0; r < RIGHE_LOGO; ++r) std::memset(immagine[r], r + 1, BYTE_RIGA_LOGO);
    // An earlier picture on the screen: row 23 must keep it.
    unsigned char vecchia[BYTE_RIGA_LOGO];
    std::memset(vecchia, 0xAA, sizeof vecchia);
    PosizionaCursore(1, 1);
    for (int r = 0; r < RIGHE_LOGO; ++r) b.m.schermo.RigaGrafica(vecchia);
    PosizionaCursore(5, 5);
    VisualizzaImmagineSmall(immagine);
    for (int r = 0; r < RIGHE_LOGO_MOSTRATE; ++r) EXPECT_EQ(b.m.schermo.Grafica(r)[0], r + 1) << r;
    EXPECT_EQ(b.m.schermo.Grafica(23)[0], 0xAA);
    EXPECT_EQ(b.m.schermo.Colonna(), 1);
    EXPECT_EQ(b.m.schermo.Riga(), 1);
}

TEST(Logo, IlFileSiRileggeOgniVolta) {
    Banco b;
    unsigned char immagine[RIGHE_LOGO][BYTE_RIGA_LOGO];
    ScriviTutto("LOGO2.MAT", std::string(768, '\x01'));
    CaricaImmagineSmall("LOGO2.MAT", immagine);
    ScriviTutto("LOGO2.MAT", std::string(768, '\x02'));
    CaricaImmagineSmall("LOGO2.MAT", immagine);
    EXPECT_EQ(immagine[10][10], 2);
}
