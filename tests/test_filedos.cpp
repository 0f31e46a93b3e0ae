// The DOS file services on the PC: what each stream mode does to the bytes,
// names, remove, and the rename that never replaces.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Banco.h"

namespace {

std::string LeggiTutto(const char* nome, const char* modo) {
    FileDos* f = ApriFile(nome, modo);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::string dati;
    for (int c; (c = LeggiCarattere(f)) >= 0;) {
        EXPECT_FALSE(FineFile(f));
        dati += static_cast<char>(c);
    }
    EXPECT_TRUE(FineFile(f));
    EXPECT_EQ(LeggiCarattere(f), -1);  // the end stays the end
    EXPECT_EQ(ChiudiFile(f), 0);
    return dati;
}

std::string LeggiABlocchi(const char* nome, const char* modo, int quanti) {
    FileDos* f = ApriFile(nome, modo);
    EXPECT_NE(f, nullptr);
    if (!f) return {};
    std::string dati;
    char blocco[4096];
    for (int n; (n = LeggiBlocco(blocco, quanti, f)) > 0;) dati.append(blocco, static_cast<size_t>(n));
    EXPECT_TRUE(FineFile(f));
    EXPECT_EQ(ChiudiFile(f), 0);
    return dati;
}

int Scrivi(const char* nome, const char* modo, const std::string& dati) {
    FileDos* f = ApriFile(nome, modo);
    if (!f) return -2;
    for (unsigned char c : dati) EXPECT_EQ(ScriviCarattere(c, f), c);
    return ChiudiFile(f);
}

}  // namespace

TEST(FileDos, LetturaDiTestoEBinaria) {
    struct Caso {
        const char* nome;
        std::string disco;
        std::string testo;  // as "rt" gives it
    };
    std::string lungo;
    for (int k = 0; k < 3000; ++k) lungo += (k % 7 ? std::string("ab\r\n") : std::string("\r\r\rc\n"));
    // CR bytes at every place of a block, alone, in pairs and in runs.
    std::string sparso;
    unsigned seme = 12345;
    for (int k = 0; k < 20000; ++k) {
        seme = seme * 1103515245u + 12345u;
        unsigned r = (seme >> 16) % 100;
        sparso += r < unsigned(k / 2000) * 10 ? '\r' : r < 95 ? char('a' + r % 26) : '\n';
    }
    auto SenzaCR = [](const std::string& d) {
        std::string t;
        for (char c : d)
            if (c != '\r') t += c;
        return t;
    };
    const Caso casi[] = {
        {"CR dropped everywhere", "a\r\nb\rc\r\r\n", "a\nbc\n"},
        {"0x1A ends the data", "a\r\nb\x1A" "c\r\n\x1A", "a\nb"},
        {"0x1A first", "\x1A" "abc", ""},
        {"empty", "", ""},
        {"only CR bytes", std::string(9000, '\r'), ""},
        {"long, across many blocks", lungo + "\x1A" "tail", SenzaCR(lungo)},
        {"CR bytes anywhere", sparso, SenzaCR(sparso)},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("DATI.TXT", caso.disco);
        EXPECT_EQ(LeggiTutto("DATI.TXT", "rt"), caso.testo);
        EXPECT_EQ(LeggiTutto("DATI.TXT", "rb"), caso.disco);
        for (int quanti : {1, 7, 512, 4096}) {
            EXPECT_EQ(LeggiABlocchi("DATI.TXT", "rt", quanti), caso.testo) << quanti;
            EXPECT_EQ(LeggiABlocchi("DATI.TXT", "rb", quanti), caso.disco) << quanti;
        }
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

TEST(FileDos, ScritturaInTestoEAccodamento) {
    Banco b;
    // "wt" creates, LF becomes CR LF, every other byte stays.
    EXPECT_EQ(Scrivi("DATI.TXT", "wt", "a\nb\r\x1A\n"), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "a\r\nb\r\x1A\r\n");
    // "wt" truncates what was there.
    EXPECT_EQ(Scrivi("DATI.TXT", "wt", "c\n"), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "c\r\n");
    // "at" writes at the end, and creates a missing file.
    EXPECT_EQ(Scrivi("DATI.TXT", "at", "d\n"), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "c\r\nd\r\n");
    EXPECT_EQ(Scrivi("NUOVO.TXT", "at", "e\n"), 0);
    EXPECT_EQ(Leggi("NUOVO.TXT"), "e\r\n");
    // Formatted output goes through the same translation.
    FileDos* f = ApriFile("DATI.TXT", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ScriviFormato(f, "%s-%02d\n", "x", 7), 5);
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "c\r\nd\r\nx-07\r\n");
    // A text longer than any line of the programs is written whole.
    const std::string lungo(2000, 'L');
    f = ApriFile("LUNGO.TXT", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ScriviFormato(f, "%s", lungo.c_str()), 2000);
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("LUNGO.TXT"), lungo);
    // A stream is read or written, not both.
    f = ApriFile("DATI.TXT", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ScriviCarattere('z', f), -1);
    EXPECT_EQ(ChiudiFile(f), 0);
    f = ApriFile("DATI.TXT", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LeggiCarattere(f), -1);
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "c\r\nd\r\nx-07\r\n");
    EXPECT_EQ(b.m.file.Aperti(), 0);
}

TEST(FileDos, SoloNomi83NellaCartellaCorrente) {
    Banco b;
    ScriviTutto("A.TXT", "x");
    mkdir("CARTELLA", 0755);
    ScriviTutto("CARTELLA/DENTRO.TXT", "y");
    for (const char* nome : {"", ".", "..", "A.", ".TXT", "NOVECARAT.TXT", "A.TXTX", "A.B.C", "A B.TXT",
                             "../A.TXT", "CARTELLA/DENTRO.TXT", "C:A.TXT", "\\A.TXT", "A\t.TXT"}) {
        SCOPED_TRACE(nome);
        for (const char* modo : {"rb", "rt", "wt", "at"}) EXPECT_EQ(ApriFile(nome, modo), nullptr) << modo;
        EXPECT_EQ(RimuoviFile(nome), -1);
        EXPECT_EQ(RinominaFile("A.TXT", nome), -1);
    }
    for (const char* modo : {"rb", "rt", "wt", "at"}) EXPECT_EQ(ApriFile("CARTELLA", modo), nullptr) << modo;
    EXPECT_EQ(ApriFile("A.TXT", "r"), nullptr);
    EXPECT_EQ(ApriFile("A.TXT", "w+"), nullptr);
    EXPECT_EQ(Leggi("A.TXT"), "x");
    EXPECT_EQ(Leggi("CARTELLA/DENTRO.TXT"), "y");
    EXPECT_EQ(b.m.file.Aperti(), 0);
    // The longest names that are allowed.
    EXPECT_EQ(Scrivi("OTTOCARA.TXT", "wt", "z"), 0);
    EXPECT_EQ(Scrivi("OTTOCARA", "wt", "z"), 0);
    EXPECT_TRUE(Esiste("OTTOCARA.TXT"));
}

TEST(FileDos, RimozioneFallisceSenzaCambiareNulla) {
    Banco b;
    ScriviTutto("A.TXT", "x");
    mkdir("CARTELLA", 0755);
    EXPECT_EQ(RimuoviFile("A.TXT"), 0);
    EXPECT_FALSE(Esiste("A.TXT"));
    EXPECT_EQ(RimuoviFile("A.TXT"), -1);
    EXPECT_EQ(RimuoviFile("CARTELLA"), -1);
    struct stat st;
    EXPECT_EQ(stat("CARTELLA", &st), 0);
}

// Every way the rename can be made: none replaces, none half-happens.
TEST(FileDos, RinominaNonSostituisceMai) {
    using Modo = FileDosPosix::ModoRinomina;
    for (Modo modo : {Modo::Atomica, Modo::Collegamento, Modo::Controllo}) {
        SCOPED_TRACE(static_cast<int>(modo));
        Banco b;
        ScriviTutto("VECCHIO", "v");
        ScriviTutto("PRESO", "p");
        mkdir("CARTELLA", 0755);
        // The new name is taken: by a file, by a folder.
        EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("VECCHIO", "PRESO", modo), -1);
        EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("VECCHIO", "CARTELLA", modo), -1);
        EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("VECCHIO", "VECCHIO", modo), -1);
        EXPECT_EQ(Leggi("VECCHIO"), "v");
        EXPECT_EQ(Leggi("PRESO"), "p");
        // The old name is missing.
        EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("MANCA", "LIBERO", modo), -1);
        EXPECT_FALSE(Esiste("LIBERO"));
        // Old present, new free: the file moves whole.
        EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("VECCHIO", "LIBERO", modo), 0);
        EXPECT_FALSE(Esiste("VECCHIO"));
        EXPECT_EQ(Leggi("LIBERO"), "v");
    }
    // The programs' call, with the rotation's names.
    Banco b;
    ScriviTutto("LETTURE.TXT", "r");
    ScriviTutto("LETTURE.000", "g0");
    EXPECT_EQ(RinominaFile("LETTURE.TXT", "LETTURE.000"), -1);
    EXPECT_EQ(Leggi("LETTURE.000"), "g0");
    EXPECT_EQ(RinominaFile("LETTURE.000", "LETTURE.001"), 0);
    EXPECT_EQ(RinominaFile("LETTURE.TXT", "LETTURE.000"), 0);
    EXPECT_EQ(Leggi("LETTURE.000"), "r");
    EXPECT_EQ(Leggi("LETTURE.001"), "g0");
    EXPECT_FALSE(Esiste("LETTURE.TXT"));
}
