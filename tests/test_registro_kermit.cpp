// The server's transaction log, line by line: what each line means, and
// what a whole log makes of the status line and of the transfer's outcome.
// The lines are as C-Kermit 10 writes them for a RETRIEVE and a GET of a
// file that is not there.
#include <gtest/gtest.h>

#include <vector>

#include "HOST/PC/AppoggioKermit.h"
#include "HOST/PC/RegistroKermit.h"

namespace {

struct CasoRiga {
    const char* riga;
    EventoKermit::Tipo tipo;
    const char* testo;
    long pid;
};

TEST(RegistroKermit, OgniRigaDiceUnEvento) {
    using E = EventoKermit;
    const CasoRiga casi[] = {
        {"Transaction Log: C-Kermit 10.0 Beta.08, 15 Dec 2022", E::Nulla, "", 0},
        {"Remote system type:  UNIX", E::Nulla, "", 0},
        {"Transaction begins Fri Jan  1 05:07:32 2027", E::Inizio, "", 0},
        {"Sending /tmp/m90/.kermit-Ab12Cd/LETTURE.TXT", E::Invio, "LETTURE.TXT", 0},
        {"Sending LETTURE.000", E::Invio, "LETTURE.000", 0},
        {" as LETTURE.TXT", E::Nulla, "", 0},
        {" mode: binary: 1", E::Nulla, "", 0},
        {" complete, size: 4", E::Completo, "", 0},
        {" deleted LETTURE.TXT", E::Rimosso, "LETTURE.TXT", 0},
        {" deleted /x/y/LETTURE.TXT", E::Rimosso, "LETTURE.TXT", 0},
        {"Transaction complete Fri Jan  1 05:07:32 2027", E::Fine, "", 0},
        {" failed", E::Fine, "", 0},
        {" interrupted", E::Fine, "", 0},
        {"Receiving NUOVO.TXT", E::Ricezione, "NUOVO.TXT", 0},
        {"Receiving dir/", E::Ricezione, "", 0},
        {"Locked by process 4242", E::Bloccata, "", 4242},
        {"Locked by process ", E::Bloccata, "", 0},
        {"Protocol Error: File not found", E::Errore, "File not found", 0},
        {"NOSUCH: open failure - skipped", E::Nulla, "", 0},
        // The beginnings count only at the line's start, with their spaces.
        {"complete, size: 4", E::Nulla, "", 0},
        {"xSending LETTURE.TXT", E::Nulla, "", 0},
        {"Sending", E::Nulla, "", 0},
        {"", E::Nulla, "", 0},
    };
    for (const CasoRiga& c : casi) {
        EventoKermit e = LeggiRigaKermit(c.riga);
        EXPECT_EQ(e.tipo, c.tipo) << '"' << c.riga << '"';
        EXPECT_STREQ(e.testo, c.testo) << '"' << c.riga << '"';
        EXPECT_EQ(e.pid, c.pid) << '"' << c.riga << '"';
    }
}

struct CasoLog {
    const char* nome;
    std::vector<const char*> righe;
    const char* attivita;  // the status line's last word on the transfer
    bool connesso, copiaPresa;
    const char* altro;
    long occupataDa;
};

// With no folder behind it, as after the server: no file is looked at.
TEST(RegistroKermit, UnLogDiceAvvisoEdEsito) {
    const CasoLog casi[] = {
        {"a RETRIEVE",
         {"Transaction begins Fri Jan  1 05:07:32 2027", "Sending /tmp/a/LETTURE.TXT", " complete, size: 4",
          " deleted LETTURE.TXT", "Transaction complete Fri Jan  1 05:07:32 2027"},
         "Kermit: LETTURE.TXT removed",
         true,
         true,
         "",
         0},
        {"a backup fetched",
         {"Sending LETTURE.001", " complete, size: 10"},
         "Kermit: LETTURE.001 done",
         true,
         false,
         "LETTURE.001",
         0},
        {"a file that is not offered",
         {"Sending ALTRO.TXT", " complete, size: 10"},
         "Kermit: ALTRO.TXT done",
         true,
         false,
         "",
         0},
        {"a failed send", {"Sending LETTURE.TXT", " failed"}, "Kermit: sending LETTURE.TXT", true, false, "", 0},
        {"a file not there",
         {"Transaction begins", "Protocol Error: File not found"},
         "Kermit: File not found",
         true,
         false,
         "",
         0},
        {"a line taken first", {"Locked by process 77"}, "", false, false, "", 77},
    };
    for (const CasoLog& c : casi) {
        RegistroKermit r;
        AppoggioKermit appoggio;
        Avvisi a;
        EsitoKermit e;
        r.Azzera();
        for (const char* riga : c.righe) r.Applica(LeggiRigaKermit(riga), a, appoggio, e);
        EXPECT_STREQ(a.Attivita(), c.attivita) << c.nome;
        EXPECT_EQ(e.connesso, c.connesso) << c.nome;
        EXPECT_EQ(e.copiaPresa, c.copiaPresa) << c.nome;
        EXPECT_STREQ(e.altro, c.altro) << c.nome;
        EXPECT_EQ(e.occupataDa, c.occupataDa) << c.nome;
        EXPECT_FALSE(r.Inviando()) << c.nome;
    }
}

}  // namespace
