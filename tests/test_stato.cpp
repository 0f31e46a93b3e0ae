// What the PC side says of a failure: the file service's last failure, as
// one line naming the file and the step; the copy for the PC that could not
// be written, on the status line until the next key; the cause of the fatal
// file error, kept for the PC's terminal at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <cstdio>
#include <functional>
#include <string>

#include "Banco.h"
#include "HOST/EsitoKermit.h"
#include "PCFinto.h"
#include "Scansione.h"
#include "MAGAZ/Acquisizione.h"
#include "MAGAZ/Trasmissione.h"

namespace {

struct CasoErrore {
    const char* nome;
    std::function<void()> prepara;
    const char* file;
    const char* modo;
    const char* atteso;
};

TEST(UltimoErrore, DiceFilePassoECausa) {
    const CasoErrore casi[] = {
        {"appending to a folder", [] { std::filesystem::create_directory("LETTURE.TXT"); }, "LETTURE.TXT", "at",
         "LETTURE.TXT: cannot open for appending: Is a directory"},
        {"reading a name that is not there", [] {}, "LETTURE.OK", "rt",
         "LETTURE.OK: cannot open for reading: No such file or directory"},
        {"reading a folder", [] { std::filesystem::create_directory("LETTURE.000"); }, "LETTURE.000", "rb",
         "LETTURE.000: cannot open for reading: Is a directory"},
        {"a new file over a folder", [] { std::filesystem::create_directory("TMP.000"); }, "TMP.000", "wt",
         "TMP.000: cannot create: Is a directory"},
        {"a new file over a FIFO", [] { mkfifo("TMP.000", 0600); }, "TMP.000", "wt",
         "TMP.000: cannot create: not a plain file"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        EXPECT_STREQ(b.m.file.UltimoErrore(), "");
        caso.prepara();
        EXPECT_EQ(ApriFile(caso.file, caso.modo), nullptr);
        EXPECT_STREQ(b.m.file.UltimoErrore(), caso.atteso);
        // A call that works leaves the last failure as it was.
        ScriviTutto("ALTRO.TXT", "x\r\n");
        FileDos* f = ApriFile("ALTRO.TXT", "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ChiudiFile(f), 0);
        EXPECT_STREQ(b.m.file.UltimoErrore(), caso.atteso);
    }
    // A name DOS has not is the file service's to tell.
    CartellaTemporanea cartella;
    FileDosPosix file;
    int errore = 0;
    EXPECT_EQ(file.ApriManiglia("../LETTURE.TXT", ServizioFile::Accesso::Lettura, errore), nullptr);
    EXPECT_STREQ(file.UltimoErrore(), "../LETTURE.TXT: not a DOS file name");
}

// The copy for the PC cannot be made under TMP.000: nothing is offered, and
// the status line says why until the next key is taken.
TEST(CopiaNonScritta, LoDiceLaRigaDiStatoFinoAlTasto) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* evento;
    } casi[] = {
        {"TMP.000 is a folder", [] { std::filesystem::create_directory("TMP.000"); },
         "Kermit: nothing offered, TMP.000: Is a directory"},
        {"TMP.000 is a FIFO", [] { mkfifo("TMP.000", 0600); }, "Kermit: nothing offered, TMP.000: not a plain file"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        PCFinto pc;
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", "[A1]\r\n");
        caso.prepara();
        FiltraLetture();
        EXPECT_EQ(pc.chiamate, 0);
        EXPECT_STREQ(b.m.avvisi.Evento(), caso.evento);
        EXPECT_EQ(Leggi("LETTURE.TXT"), "[A1]\r\n");
        b.m.tasti.Metti('0');
        EXPECT_EQ(b.m.PrendiTasto(), '0');
        EXPECT_STREQ(b.m.avvisi.Evento(), "");
    }
}

// A whole copy says nothing of the kind, even after an earlier one failed.
TEST(CopiaNonScritta, UnaCopiaInteraNonDiceNulla) {
    Banco b;
    PCFinto pc;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", "[A1]\r\n");
    std::filesystem::create_directory("TMP.000");
    FiltraLetture();
    b.m.avvisi.TastoPreso();
    std::filesystem::remove("TMP.000");
    FiltraLetture();
    EXPECT_EQ(pc.chiamate, 1);
    EXPECT_STREQ(b.m.avvisi.Evento(), "");
}

// The fatal file error ends the program through FineProgramma: the cause
// is kept for the PC's terminal.
TEST(ErroreFatale, LaCausaEQuellaDelServizio) {
    Banco b;
    std::filesystem::create_directory("LETTURE.TXT");
    b.terminale.Pausa();
    Scansione(b, "CODE1");
    try {
        AccumulaBarcode();
        ADD_FAILURE() << "acquisition returned";
    } catch (const ProgrammaFinito& fine) {
        EXPECT_EQ(fine.stato, 0);
    } catch (const CopioneFinito&) {
        ADD_FAILURE() << "the script ran out";
    }
    ASSERT_NE(b.m.causaFine, nullptr);
    EXPECT_STREQ(b.m.causaFine, "LETTURE.TXT: cannot open for appending: Is a directory");
}

// The outcome of a transfer counts its readings in words: one reading,
// any other number of readings.
TEST(Avvisi, LeLettureDelloEsitoSonoContate) {
    struct Caso {
        EsitoKermit esito;
        const char* atteso;
    };
    EsitoKermit uno, due, tenute, altro;
    uno.copiaPresa = uno.copiaTolta = true;
    uno.letture = 1;
    due = uno;
    due.letture = 2;
    tenute.copiaPresa = true;
    tenute.letture = 1;
    altro.altro = "LETTURE.000";
    altro.lettureAltro = 1;
    const Caso casi[] = {
        {uno, "Kermit: PC fetched 1 reading, copy removed"},
        {due, "Kermit: PC fetched 2 readings, copy removed"},
        {tenute, "Kermit: PC fetched 1 reading, copy left"},
        {altro, "Kermit: PC fetched LETTURE.000 (1 reading)"},
    };
    for (const Caso& c : casi) {
        Banco b;
        AvvisaEsito(b.m.avvisi, c.esito, b.m.custodia.ComeStanno());
        EXPECT_STREQ(b.m.avvisi.Evento(), c.atteso);
    }
}

// A narrow status line keeps the words that decide what to do: the whole
// port, the count, "removed" or "left"; what fits stays as it is.
TEST(Avvisi, AccorciaTieneCioCheDecide) {
    struct Caso {
        const char* testo;
        size_t colonne;
        const char* atteso;
    };
    const Caso casi[] = {
        {"Kermit: waiting on 127.0.0.1:1649", 80, "Kermit: waiting on 127.0.0.1:1649"},
        {"Kermit: waiting on 127.0.0.1:1649", 30, "waiting on 127.0.0.1:1649"},
        {"Kermit: waiting on 127.0.0.1:65535", 20, "on 127.0.0.1:65535"},
        {"Kermit: PC fetched 2 readings, copy removed", 43, "Kermit: PC fetched 2 readings, copy removed"},
        {"Kermit: PC fetched 2 readings, copy removed", 30, "PC fetched 2, copy removed"},
        {"Kermit: PC fetched 20000 readings, copy left", 24, "fetched 20000, copy left"},
        {"Kermit: PC fetched 20000 readings, copy left", 20, "fetched 20000, left"},
        {"Kermit: PC fetched LETTURE.000 (12 readings)", 30, "PC fetched LETTURE.000 (12)"},
        {"Kermit: PC fetched 1 reading, copy removed", 30, "PC fetched 1, copy removed"},
        {"Kermit: refused a PC of user 65534", 20, "refused user 65534"},
        {"Kermit: 127.0.0.1:1649 in use", 24, "127.0.0.1:1649 in use"},
        {"Kermit: PC removed the copy unfetched", 24, "copy removed unfetched"},
        // Nothing more to take away: the caller cuts.
        {"Kermit: 45% of LETTURE.TXT, 1234/5678 B", 20, "45% of LETTURE.TXT, 1234/5678 B"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.testo) + " in " + std::to_string(c.colonne));
        char testo[Avvisi::Lunghezza];
        std::snprintf(testo, sizeof testo, "%s", c.testo);
        Avvisi::Accorcia(testo, c.colonne);
        EXPECT_STREQ(testo, c.atteso);
    }
}

}  // namespace
