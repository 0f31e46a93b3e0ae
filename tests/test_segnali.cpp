// Signals around the transmission: the program ends as switching the
// handheld off would, but never while the readings stand under LETTURE.OK
// only. The signal comes at a chosen moment of the steps, through the
// scripted terminal; the files are real.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "Banco.h"
#include "FileGuasto.h"
#include "PCFinto.h"
#include "MAGAZ/Trasmissione.h"

namespace {

// The moments of the transmission's file calls at which a signal comes,
// right after the call.
enum Momento { Mai, Copia, Rimozione, Accantonamento, Copiata };

Momento DopoLaChiamata(const FileGuasto::Chiamata& c) {
    if (c.op == FileGuasto::Scrive) return Copia;
    if (c.op == FileGuasto::Rimuove && c.nome == "LETTURE.OK") return Rimozione;
    if (c.op == FileGuasto::CambiaNome && c.nome == "LETTURE.TXT" && c.nuovo == "LETTURE.OK") return Accantonamento;
    if (c.op == FileGuasto::CambiaNome && c.nome == "TMP.000" && c.nuovo == "LETTURE.TXT") return Copiata;
    return Mai;
}

// The PC's files, with a SIGTERM that comes right after the call of the
// moment: the first of them, if it repeats.
void SegnaleDopo(FileGuasto& file, TerminaleCopione& terminale, Momento momento) {
    for (auto op : {FileGuasto::Scrive, FileGuasto::Rimuove, FileGuasto::CambiaNome}) file.Annota(op);
    file.dopo = [&terminale, momento](const FileGuasto::Chiamata& c) {
        if (DopoLaChiamata(c) == momento && !terminale.segnale) terminale.segnale = SIGTERM;
    };
}

const char Letture[] = "[A]1\r\n[B]2\r\n";
const char Filtrata[] = "A1\r\nB2\r\n";

}  // namespace

// Ctrl-C, SIGTERM or the PC's terminal closed while the transfer runs: the
// server is ended, the readings get their name back when the PC took the
// copy, and only then the program ends.
TEST(Segnali, DuranteIlTrasferimentoLeLettureTornanoAlLoroNome) {
    struct Caso {
        const char* nome;
        bool rimuove;
        int segnale;
        const char* txt;  // LETTURE.TXT afterwards
        const char* ok;   // LETTURE.OK afterwards, nullptr: none
    };
    const Caso casi[] = {
        {"RETRIEVE, SIGTERM", true, SIGTERM, Letture, nullptr},
        {"RETRIEVE, SIGINT", true, SIGINT, Letture, nullptr},
        {"RETRIEVE, SIGHUP", true, SIGHUP, Letture, nullptr},
        {"GET, SIGQUIT", false, SIGQUIT, Filtrata, Letture},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        // A signal comes while the transfer runs, and the server ends as the
        // PC's Kermit service ends it.
        PCFinto pc;
        pc.rimuove = caso.rimuove;
        pc.azione = [&b, &caso](Macchina&) { b.terminale.segnale = caso.segnale; };
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", Letture);
        EXPECT_EQ(b.Esegui(FiltraLetture), Uscita::Fine(128 + caso.segnale));
        EXPECT_EQ(pc.chiamate, 1);
        EXPECT_EQ(pc.offerto, Filtrata);
        EXPECT_EQ(Leggi("LETTURE.TXT"), caso.txt);
        EXPECT_EQ(Esiste("LETTURE.OK"), caso.ok != nullptr);
        if (caso.ok) {
            EXPECT_EQ(Leggi("LETTURE.OK"), caso.ok);
        }
        EXPECT_FALSE(Esiste("TMP.000"));
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

// A signal at each step before the transfer. During the copy the copy goes
// and the program ends with its close; after it, the program ends at the
// next safe point, as anywhere else. Once they
// are aside, no server starts and the filtered copy is dropped rather than
// given the readings' name, so that the last step can give it back to them.
// A signal after the copy took that name leaves what a transfer that no PC
// took leaves.
TEST(Segnali, PrimaDelTrasferimentoNessunServerELettureAlLoroPosto) {
    struct Caso {
        const char* nome;
        Momento momento;
        const char* txt;
        const char* ok;  // nullptr: none
        bool tmp;        // TMP.000 left: the whole filtered copy
    };
    const Caso casi[] = {
        {"during the copy: the copy goes, the end comes with its close", Copia, Letture, "vecchie\r\n", false},
        {"at the removal of LETTURE.OK: ends right after it", Rimozione, Letture, nullptr, true},
        {"at the readings' rename to LETTURE.OK", Accantonamento, Letture, nullptr, false},
        {"once the copy is LETTURE.TXT: the copy no PC saw goes", Copiata, Letture, nullptr, false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        FileGuasto file;
        Banco b(file);
        SegnaleDopo(file, b.terminale, caso.momento);
        PCFinto pc;
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", Letture);
        ScriviTutto("LETTURE.OK", "vecchie\r\n");
        EXPECT_EQ(b.Esegui(FiltraLetture), Uscita::Fine(128 + SIGTERM));
        EXPECT_EQ(pc.chiamate, 0);
        EXPECT_EQ(Leggi("LETTURE.TXT"), caso.txt);
        EXPECT_EQ(Esiste("LETTURE.OK"), caso.ok != nullptr);
        if (caso.ok) {
            EXPECT_EQ(Leggi("LETTURE.OK"), caso.ok);
        }
        EXPECT_EQ(Esiste("TMP.000"), caso.tmp);
        if (caso.tmp) {
            EXPECT_EQ(Leggi("TMP.000"), Filtrata);
        }
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

// A signal early in a long copy: the copy ends with the next block it puts
// out rather than at the end of the readings, and goes; the readings, and the
// LETTURE.OK of an earlier transmission, stay as they were.
TEST(Segnali, DuranteUnaCopiaLungaLaCopiaFinisceSubito) {
    std::string letture;
    for (int k = 0; k < 20000; ++k) letture += "[0001]8001234567\r\n";  // 360,000 bytes
    FileGuasto file;
    Banco b(file);
    file.Annota(FileGuasto::Scrive);
    file.dopo = [&b, &file](const FileGuasto::Chiamata&) {
        if (file.Chiamate(FileGuasto::Scrive) == 1) b.terminale.segnale = SIGTERM;
    };
    PCFinto pc;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", letture);
    ScriviTutto("LETTURE.OK", "vecchie\r\n");
    EXPECT_EQ(b.Esegui(FiltraLetture), Uscita::Fine(128 + SIGTERM));
    EXPECT_LE(file.Chiamate(FileGuasto::Scrive), 2);
    EXPECT_EQ(pc.chiamate, 0);
    EXPECT_EQ(Leggi("LETTURE.TXT"), letture);
    EXPECT_EQ(Leggi("LETTURE.OK"), "vecchie\r\n");
    EXPECT_FALSE(Esiste("TMP.000"));
    EXPECT_EQ(b.m.file.Aperti(), 0);
}

// Once the last step has been tried, signals end the program at safe points
// again; a transmission that nothing interrupted leaves no hold behind.
TEST(Segnali, DopoLaTrasmissioneISegnaliFinisconoComePrima) {
    Banco b;
    PCFinto pc;
    pc.rimuove = true;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", Letture);
    EXPECT_EQ(b.Esegui(FiltraLetture), Uscita::Ritorno());
    EXPECT_EQ(Leggi("LETTURE.TXT"), Letture);
    b.terminale.segnale = SIGINT;
    EXPECT_EQ(b.Esegui([&b] { b.m.PuntoSicuro(); }), Uscita::Fine(128 + SIGINT)) << "the program went on";
}
