// Deleting the readings: the prompt, the confirmation, and the rotation of
// LETTURE.TXT into the four backup generations, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "Attesi.h"
#include "Banco.h"
#include "FileGuasto.h"
#include "MAGAZ/Cancella.h"
#include "MAGAZ/Record.h"

namespace {

// The prompt and the confirmation as the LCD shows them: the last cell of
// line 8 is never written and stays blank.
const auto Domanda = attesi::SulloSchermo(attesi::PaginaCancella);
const auto Conferma = attesi::SulloSchermo(attesi::PaginaCancellati);

// Every cell but the last one, so that a page that misses a cell or shifts
// a line shows it. The last one cannot be written without a scroll.
void Scarabocchia(Macchina& m) {
    m.schermo.Posiziona(1, 1);
    for (int k = 0; k < Schermo::Righe * Schermo::Colonne - 1; ++k) m.schermo.Scrivi('X');
}

// The files of the folder that matter here, by name. A folder standing under
// one of the names reads as "<cartella>" and what is inside it.
using Insieme = std::map<std::string, std::string>;
const char* const Nomi[] = {"LETTURE.TXT", "LETTURE.000", "LETTURE.001", "LETTURE.002",
                            "LETTURE.003", "LETTURE.OK",  "TMP.000"};
const std::string Cartella = "<cartella>";

void Prepara(const Insieme& file) {
    for (const auto& [nome, dati] : file) {
        if (dati.rfind(Cartella, 0) == 0) {
            ASSERT_EQ(mkdir(nome.c_str(), 0755), 0);
            ScriviTutto(nome + "/DENTRO", dati.substr(Cartella.size()));
        } else {
            ScriviTutto(nome, dati);
        }
    }
}

Insieme Stato() {
    Insieme file;
    for (const char* nome : Nomi) {
        struct stat st;
        if (lstat(nome, &st) != 0) continue;
        file[nome] = S_ISDIR(st.st_mode) ? Cartella + Leggi(std::string(nome) + "/DENTRO") : Leggi(nome);
    }
    return file;
}

// What the transmission leaves around; the rotation must not touch it.
Insieme ConTrasmissione(Insieme file) {
    file["LETTURE.OK"] = "OK1\r\nOK2\r\n";
    file["TMP.000"] = "TMP\r\n";
    return file;
}

const Insieme QuattroGenerazioni = {
    {"LETTURE.TXT", "R1\r\nR2\r\n"}, {"LETTURE.000", "G0\r\n"}, {"LETTURE.001", "G1\r\n"},
    {"LETTURE.002", "G2\r\n"},       {"LETTURE.003", "G3\r\n"},
};

// Runs the operation with the keys given; false when it wanted more, or
// did not return.
bool Cancella(Banco& b) { return b.Esegui(CancellaDatiMagazzino) == Uscita::Ritorno() && b.terminale.copione.empty(); }

}  // namespace

TEST(Cancella, LePagineCopronoLoSchermo) {
    for (const auto* pagina : {attesi::PaginaCancella, attesi::PaginaCancellati}) {
        for (int r = 0; r < 7; ++r) EXPECT_EQ(std::strlen(pagina[r]), 20u) << r + 1;
        EXPECT_EQ(std::strlen(pagina[7]), 19u);
    }
    Banco b;
    Prepara({{"LETTURE.TXT", "R\r\n"}});
    Scarabocchia(b.m);
    b.terminale.Azione([](Macchina& m) {
        EXPECT_EQ(SchermataDi(m), Domanda);
        Scarabocchia(m);
    });
    b.terminale.Tasti({'1'});
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(SchermataDi(m), Conferma); });
    b.terminale.Tasti({'x'});
    EXPECT_TRUE(Cancella(b));
}

TEST(Cancella, Rotazione) {
    struct Caso {
        const char* nome;
        Insieme prima, dopo;
    };
    const Caso casi[] = {
        {"nessuna generazione", {{"LETTURE.TXT", "R\r\n"}}, {{"LETTURE.000", "R\r\n"}}},
        {"quattro generazioni",
         QuattroGenerazioni,
         {{"LETTURE.000", "R1\r\nR2\r\n"},
          {"LETTURE.001", "G0\r\n"},
          {"LETTURE.002", "G1\r\n"},
          {"LETTURE.003", "G2\r\n"}}},
        {"manca LETTURE.001",
         {{"LETTURE.TXT", "R\r\n"}, {"LETTURE.000", "G0\r\n"}, {"LETTURE.002", "G2\r\n"}, {"LETTURE.003", "G3\r\n"}},
         {{"LETTURE.000", "R\r\n"}, {"LETTURE.001", "G0\r\n"}, {"LETTURE.003", "G2\r\n"}}},
        {"LETTURE.003 non si rimuove: niente si sposta",
         {{"LETTURE.TXT", "R\r\n"},
          {"LETTURE.000", "G0\r\n"},
          {"LETTURE.001", "G1\r\n"},
          {"LETTURE.002", "G2\r\n"},
          {"LETTURE.003", Cartella + "G3"}},
         {{"LETTURE.TXT", "R\r\n"},
          {"LETTURE.000", "G0\r\n"},
          {"LETTURE.001", "G1\r\n"},
          {"LETTURE.002", "G2\r\n"},
          {"LETTURE.003", Cartella + "G3"}}},
        {"LETTURE.003 non si rimuove, manca LETTURE.001: sotto il buco si sposta",
         {{"LETTURE.TXT", "R\r\n"},
          {"LETTURE.000", "G0\r\n"},
          {"LETTURE.002", "G2\r\n"},
          {"LETTURE.003", Cartella + "G3"}},
         {{"LETTURE.000", "R\r\n"},
          {"LETTURE.001", "G0\r\n"},
          {"LETTURE.002", "G2\r\n"},
          {"LETTURE.003", Cartella + "G3"}}},
        {"LETTURE.TXT vuoto",
         {{"LETTURE.TXT", ""}, {"LETTURE.001", "G1\r\n"}},
         {{"LETTURE.000", ""}, {"LETTURE.002", "G1\r\n"}}},
    };
    for (const Caso& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        Prepara(ConTrasmissione(caso.prima));
        b.terminale.Tasti({'1', 'x'});
        EXPECT_TRUE(Cancella(b));
        EXPECT_EQ(Stato(), ConTrasmissione(caso.dopo));
        // The confirmation follows whatever the rotation achieved.
        EXPECT_EQ(b.Schermata(), Conferma);
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

TEST(Cancella, TreCancellazioniDiFila) {
    Banco b;
    std::string letture[3];
    for (int giro = 0; giro < 3; ++giro) {
        // One reading per run, as acquisition writes it.
        char szBuffer[130] = {};
        std::snprintf(szBuffer, sizeof szBuffer, "CODICE%d", giro + 1);
        ASSERT_TRUE(ScriviRecord(szBuffer));
        letture[giro] = Leggi("LETTURE.TXT");
        b.terminale.Tasti({'1', 'x'});
        ASSERT_TRUE(Cancella(b));
    }
    EXPECT_EQ(Stato(),
              (Insieme{{"LETTURE.000", letture[2]}, {"LETTURE.001", letture[1]}, {"LETTURE.002", letture[0]}}));
    EXPECT_NE(letture[0], letture[1]);
}

TEST(Cancella, SoloUnoEZeroLascianoLaDomanda) {
    Banco b;
    const Insieme prima = ConTrasmissione(QuattroGenerazioni);
    Prepara(prima);
    Scarabocchia(b.m);
    for (int tasto : {27, 13, 8, 134, 135, 136, 137, int('2'), int('5'), int('9'), int('a'), int(' ')}) {
        b.terminale.Azione([tasto](Macchina& m) {
            EXPECT_EQ(SchermataDi(m), Domanda) << "before key " << tasto;
            EXPECT_EQ(m.file.Aperti(), 0);
            Scarabocchia(m);
        });
        b.terminale.Tasti({tasto});
    }
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(SchermataDi(m), Domanda); });
    b.terminale.Tasti({'0'});
    EXPECT_TRUE(Cancella(b));
    EXPECT_EQ(Stato(), prima);
}

TEST(Cancella, SenzaLettureNienteDomandaENessunTasto) {
    const Insieme prima = ConTrasmissione({{"LETTURE.000", "G0\r\n"}, {"LETTURE.003", "G3\r\n"}});
    {
        Banco b;
        Prepara(prima);
        Scarabocchia(b.m);
        const auto scarabocchio = b.Schermata();
        EXPECT_TRUE(Cancella(b));  // with no key to give
        EXPECT_EQ(b.Schermata(), scarabocchio);
        EXPECT_EQ(Stato(), prima);
    }
    {
        // From the menu, the ESC after F2 is the menu's: the program ends.
        Banco b;
        Prepara(prima);
        b.terminale.Pausa();
        b.terminale.Tasti({135, 27});
        EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
        EXPECT_EQ(Stato(), prima);
    }
}

TEST(Cancella, IlTastoDopoLaConfermaVaPerso) {
    for (int tasto : {int('0'), int('1'), 27, 135, 136, 13}) {
        SCOPED_TRACE(tasto);
        Banco b;
        Prepara({{"LETTURE.TXT", "R\r\n"}});
        b.terminale.Tasti({'1', tasto});
        EXPECT_TRUE(Cancella(b));
        EXPECT_EQ(Stato(), (Insieme{{"LETTURE.000", "R\r\n"}}));
    }
}

TEST(Cancella, DalMenuConF2) {
    Banco b;
    Prepara({{"LETTURE.TXT", "R\r\n"}, {"LETTURE.000", "G0\r\n"}});
    b.terminale.Pausa();
    b.terminale.Tasti({135});
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(SchermataDi(m), Domanda); });
    b.terminale.Tasti({'1'});
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(SchermataDi(m), Conferma); });
    // ESC on the confirmation is taken by it; the next one ends the program.
    b.terminale.Tasti({27});
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(LineaDi(m, 7), attesi::PaginaMenu[6]); });
    b.terminale.Tasti({27});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
    EXPECT_TRUE(b.terminale.copione.empty());
    EXPECT_EQ(Stato(), (Insieme{{"LETTURE.000", "R\r\n"}, {"LETTURE.001", "G0\r\n"}}));
}

namespace {

// The real files, with every remove and rename written down.
void AnnotaRimozioniERinomine(FileGuasto& file) {
    file.Annota(FileGuasto::Rimuove);
    file.Annota(FileGuasto::CambiaNome);
}

std::vector<std::string> Fatti(const FileGuasto& file) {
    std::vector<std::string> fatti;
    for (const auto& c : file.diario)
        fatti.push_back((c.op == FileGuasto::Rimuove ? "remove " + c.nome : "rename " + c.nome + " " + c.nuovo) + " " +
                        std::to_string(c.esito));
    return fatti;
}

}  // namespace

TEST(Cancella, CinqueOperazioniInOrdineQualunqueEsito) {
    FileGuasto file;
    AnnotaRimozioniERinomine(file);
    Banco b(file);
    Prepara({{"LETTURE.TXT", "R\r\n"}, {"LETTURE.001", "G1\r\n"}});
    b.terminale.Tasti({'1', 'x'});
    EXPECT_TRUE(Cancella(b));
    const std::vector<std::string> attesi = {
        "remove LETTURE.003 -1",
        "rename LETTURE.002 LETTURE.003 -1",
        "rename LETTURE.001 LETTURE.002 0",
        "rename LETTURE.000 LETTURE.001 -1",
        "rename LETTURE.TXT LETTURE.000 0",
    };
    EXPECT_EQ(Fatti(file), attesi);
}

TEST(Cancella, UnoSpegnimentoPerdeSoloLaGenerazionePiuVecchia) {
    const Insieme conBuco = {
        {"LETTURE.TXT", "R\r\n"}, {"LETTURE.000", "G0\r\n"}, {"LETTURE.002", "G2\r\n"}, {"LETTURE.003", "G3\r\n"}};
    for (const Insieme* prima : {&QuattroGenerazioni, &conBuco}) {
        for (int passi = 0; passi <= 5; ++passi) {
            SCOPED_TRACE("spento dopo " + std::to_string(passi) + " passi, " + std::to_string(prima->size()) + " file");
            CartellaTemporanea cartella;
            Prepara(*prima);
            pid_t figlio = fork();
            ASSERT_GE(figlio, 0);
            if (figlio == 0) {
                // The program on a terminal of its own; nothing of the test's
                // state (the folder, the results) may be undone from here.
                // After `passi` removes and renames the power goes.
                FileGuasto file;
                AnnotaRimozioniERinomine(file);
                file.Spegni(passi + 1);
                TerminaleCopione terminale;
                OrologioCopione orologio;
                Macchina m{terminale, file, orologio};
                m.Aggiungi(&terminale);
                UsaMacchina(&m);
                terminale.Tasti({'1', 'x'});
                // Whatever happens, the child ends here: it must never go on
                // to the test runner's next test.
                try {
                    _exit(Esegui(CancellaDatiMagazzino) == Uscita::Ritorno() ? 0 : 1);
                } catch (...) {
                    _exit(1);
                }
            }
            int stato = 0;
            ASSERT_EQ(waitpid(figlio, &stato, 0), figlio);
            ASSERT_TRUE(WIFEXITED(stato));
            EXPECT_EQ(WEXITSTATUS(stato), passi < 5 ? FileGuasto::Spento : 0);

            const Insieme dopo = Stato();
            for (const auto& [nome, dati] : *prima) {
                if (nome == "LETTURE.003") continue;
                bool trovato = false;
                for (const auto& [altro, contenuto] : dopo) trovato |= contenuto == dati;
                EXPECT_TRUE(trovato) << nome << " (" << dati << ") is under no name";
            }
        }
    }
}
