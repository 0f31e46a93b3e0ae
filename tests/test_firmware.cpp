// What every wrapper hands the firmware, and the busy wait.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Banco.h"
#include "FUNZIONI/Funzioni.h"
#include "HOST/Console.h"
#include "PCFinto.h"

namespace {

struct Spia : Osservatore {
    std::vector<std::pair<int, Registri>> chiamate;
    void Interrupt(int numero, const Registri& r) override { chiamate.emplace_back(numero, r); }
};

struct Atteso {
    int numero;
    uint16_t ax, bx;
};

struct CasoWrapper {
    const char* nome;
    std::function<void()> chiamata;
    std::vector<Atteso> attesi;
};

}  // namespace

TEST(Firmware, OgniWrapperPassaIRegistriDelContratto) {
    const CasoWrapper casi[] = {
        {"AttivaScanner(1)", [] { AttivaScanner(1); }, {{0x21, 0x5101, 0}}},
        {"AttivaScanner(0)", [] { AttivaScanner(0); }, {{0x21, 0x5100, 0}}},
        {"AttivaScanner(2) out of range", [] { AttivaScanner(2); }, {{0x21, 0x5100, 0}}},
        {"BuzzerControl(1)", [] { BuzzerControl(1); }, {{0x21, 0x1A01, 0x0100}}},
        {"BuzzerControl(5) out of range", [] { BuzzerControl(5); }, {{0x21, 0x1A00, 0x0100}}},
        {"BeeperVolume(2)", [] { BeeperVolume(2); }, {{0x21, 0x1A02, 0x0300}}},
        {"BeeperVolume(3) out of range", [] { BeeperVolume(3); }, {{0x21, 0x1A00, 0x0300}}},
        {"BeeperVolume(-1) out of range", [] { BeeperVolume(-1); }, {{0x21, 0x1A00, 0x0300}}},
        {"Beeper(0, 1)", [] { Beeper(0, 1); }, {{0x31, 9, 1}}},
        {"Beeper(9, 9)", [] { Beeper(9, 9); }, {{0x31, 0, 9}}},
        {"Beeper(12, 10) both out of range", [] { Beeper(12, 10); }, {{0x31, 9, 0}}},
        {"Beeper(-3, -1) both out of range", [] { Beeper(-3, -1); }, {{0x31, 9, 0}}},
        {"VisualizzaCursore(1)", [] { VisualizzaCursore(1); }, {{0x10, 0x0501, 0}}},
        {"VisualizzaCursore(-1) out of range", [] { VisualizzaCursore(-1); }, {{0x10, 0x0500, 0}}},
        {"AttivaLargFont", [] { AttivaLargFont(); }, {{0x09, 0x0000, 0}, {0x09, 0x0200, 0}}},
        {"AttivaSmallFont", [] { AttivaSmallFont(); }, {{0x09, 0x0100, 0}, {0x09, 0x0201, 0}}},
        {"AttivaKermit", [] { AttivaKermit(); }, {{0x1F, 0x0000, 0}}},
    };
    for (const auto& caso : casi) {
        Banco b;
        Spia spia;
        b.m.osservatore = &spia;
        caso.chiamata();
        ASSERT_EQ(spia.chiamate.size(), caso.attesi.size()) << caso.nome;
        for (size_t k = 0; k < caso.attesi.size(); ++k) {
            const auto& [numero, r] = spia.chiamate[k];
            EXPECT_EQ(numero, caso.attesi[k].numero) << caso.nome;
            EXPECT_EQ(r.ax, caso.attesi[k].ax) << caso.nome;
            EXPECT_EQ(r.bx, caso.attesi[k].bx) << caso.nome;
            // The caller sets no other register.
            EXPECT_EQ(r.cx | r.dx | r.si | r.di, 0) << caso.nome;
        }
    }
}

TEST(Firmware, TieneLeSueImpostazioni) {
    Banco b;
    AttivaLargFont();
    EXPECT_TRUE(b.m.stato.fontGrande);
    AttivaSmallFont();
    EXPECT_FALSE(b.m.stato.fontGrande);
    VisualizzaCursore(0);
    EXPECT_FALSE(b.m.stato.cursore);
    BuzzerControl(0);
    EXPECT_FALSE(b.m.stato.beep);
    BeeperVolume(1);
    EXPECT_EQ(b.m.stato.volume, 1);
    BeeperVolume(7);  // out of range: level 0
    EXPECT_EQ(b.m.stato.volume, 0);
}

// A tone and a transfer are sleeps: the picture shows what the program
// wrote before either begins (the PC sees it drawn when it comes).
TEST(Firmware, UnaAttesaDisegnaPrima) {
    const std::pair<const char*, void (*)()> casi[] = {{"Beeper", [] { Beeper(0, 1); }},
                                                       {"AttivaKermit", [] { AttivaKermit(); }}};
    for (const auto& [nome, chiamata] : casi) {
        SCOPED_TRACE(nome);
        Banco b;
        PCFinto pc;
        long alPC = -1;
        pc.azione = [&](Macchina&) { alPC = b.terminale.aggiornamenti; };
        b.m.kermit = &pc;
        PosizionaCursore(1, 1);
        Stampa("X");
        const long prima = b.terminale.aggiornamenti;
        chiamata();
        EXPECT_EQ(b.terminale.aggiornamenti, prima + 1);
        if (pc.chiamate) {
            EXPECT_EQ(alPC, prima + 1);
        }
    }
}

TEST(Firmware, UnRegistroQualsiasiNonRompeNulla) {
    // Unknown services and stray values do nothing: no cell, setting, key,
    // notice or file changes.
    Banco b;
    const unsigned long prima = b.m.Versione();
    for (int numero : {0x09, 0x10, 0x1F, 0x21, 0x31, 0x00, 0xFF})
        for (int ah : {0x00, 0x03, 0x1A, 0x7F, 0xFF}) {  // services without a buffer
            Registri r, out;
            r.ah(uint8_t(ah));
            r.bh(0x55);
            Int86(numero, r, out);
        }
    EXPECT_EQ(b.m.Versione(), prima);
    EXPECT_TRUE(b.m.stato == StatoFirmware{});
    EXPECT_TRUE(b.m.tasti.Vuota());
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST(Ritardo, ContaDieciGiriFinoAFine) {
    EXPECT_EQ(PassiRitardo(0), 0);
    EXPECT_EQ(PassiRitardo(-1), 0);
    EXPECT_EQ(PassiRitardo(-32768), 0);
    EXPECT_EQ(PassiRitardo(1), 10);
    EXPECT_EQ(PassiRitardo(20000), 200000);
    EXPECT_EQ(PassiRitardo(32767), 327670);
}
