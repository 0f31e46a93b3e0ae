// Whole sessions of the program while the disk fails: each kind of file
// operation fails at each of its calls in turn (and at every call), during
// acquisition, deletion and transmission. Afterwards every reading the
// screen acknowledged is in some file, every file holds whole records only,
// and the program either went on or ended on the fatal page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "Attesi.h"
#include "Banco.h"
#include "FileGuasto.h"
#include "PCFinto.h"
#include "Scansione.h"
#include "Variante.h"

namespace {

constexpr int F1 = TASTO_F1, F2 = TASTO_F2, F3 = TASTO_F3, Esc = TASTO_ESC;

const char* const NomiOperazioni[FileGuasto::Operazioni] = {"open to read", "open wt", "open at", "read", "write",
                                                            "close",        "rename",  "remove",  "sync"};

const char* const Nomi[] = {"LETTURE.TXT", "LETTURE.000", "LETTURE.001", "LETTURE.002", "LETTURE.003", "LETTURE.OK"};

// The line of one code in this program's layout, line end included.
using attesi::Record;

std::string SenzaParentesi(const std::string& s) {
    std::string f;
    for (char c : s)
        if (c != '[' && c != ']') f += c;
    return f;
}

std::string Spazi(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The lines of a file, or why it is not made of whole lines.
bool Righe(const std::string& dati, std::vector<std::string>& righe, std::string& perche) {
    size_t inizio = 0;
    while (inizio < dati.size()) {
        size_t fine = dati.find("\r\n", inizio);
        if (fine == std::string::npos) {
            perche = "a line without its end: \"" + dati.substr(inizio) + "\"";
            return false;
        }
        std::string riga = dati.substr(inizio, fine - inizio);
        if (riga.find_first_of("\r\n") != std::string::npos) {
            perche = "a broken line: \"" + riga + "\"";
            return false;
        }
        righe.push_back(riga + "\r\n");
        inizio = fine + 2;
    }
    return true;
}

// What one session found on disk and on the screen.
struct Esito {
    bool fatale = false;                  // ended on the fatal page with status 0
    bool finito = false;                  // ended by ESC at the menu
    std::string problema;                 // anything else: the script ran out, a stray status
    std::vector<std::string> confermati;  // codes the screen showed as recorded
    int trasferimenti = 0;
    std::string offerto;  // what the PC found under LETTURE.TXT
    bool offertoPresente = false;
    // And took it away, and the custody let it go from the folder: those
    // readings are the PC's now. Readings offered as they stand stay.
    bool preso = false;
};

const std::vector<std::string> PaginaErrore = attesi::SulloSchermo(attesi::PaginaErrore);

// The starting disk of every session: readings and four generations, each
// a file of whole records of its own codes; two readings carry brackets, so
// that the copy offered to the PC differs from them.
std::map<std::string, std::string> Partenza() {
    std::map<std::string, std::string> disco;
    disco["LETTURE.TXT"] = Record("[R1]ABC") + Record("R2DEF") + Record("R3]X[");
    for (int g = 0; g < 4; ++g) {
        std::string dati;
        for (int k = 0; k < 2; ++k) dati += Record("G" + std::to_string(g) + "-" + std::to_string(k));
        disco["LETTURE.00" + std::to_string(g)] = dati;
    }
    return disco;
}

enum class Sessione { Acquisizione, Cancellazione, TrasmissioneGet, TrasmissioneRetrieve };

const char* NomeSessione(Sessione s) {
    switch (s) {
    case Sessione::Acquisizione: return "acquisition";
    case Sessione::Cancellazione: return "deletion";
    case Sessione::TrasmissioneGet: return "transmission, PC keeps the copy";
    case Sessione::TrasmissioneRetrieve: return "transmission, PC removes the copy";
    }
    return "";
}

const std::vector<std::string> Scansioni = {"S1-0001", "S2-0002", "S3-0003-LUNGO-20CH", "S4-0004"};

// What the PC found.
void Visite(const PCFinto& pc, Esito& e) {
    e.trasferimenti = pc.chiamate;
    e.offertoPresente = pc.presente;
    e.offerto = pc.offerto;
    e.preso = pc.preso;
}

// One session from the program's start to its end, behind `file`.
Esito Esegui(Banco& b, Sessione s) {
    Esito esito;
    PCFinto pc;
    pc.rimuove = s == Sessione::TrasmissioneRetrieve;
    b.m.kermit = &pc;
    for (const auto& [nome, dati] : Partenza()) ScriviTutto(nome, dati);
    b.terminale.Pausa();
    switch (s) {
    case Sessione::Acquisizione:
        b.terminale.Tasti({F1});
        b.terminale.Pausa();  // the start's look for a waiting key
        for (const auto& codice : Scansioni) {
            Scansione(b, codice);
            // The next wait comes after the record and the page: what the
            // page shows now has been acknowledged.
            b.terminale.Azione([&esito](Macchina& m) {
                std::string titolo = LineaDi(m, 1);
                std::string mostrato(reinterpret_cast<const char*>(m.schermo.Linea(5)), 40);
                if (titolo == attesi::PaginaDati[0] && !Spazi(mostrato).empty())
                    esito.confermati.push_back(Spazi(mostrato));
            });
        }
        b.terminale.Tasti({Esc});
        break;
    case Sessione::Cancellazione: b.terminale.Tasti({F2, '1', 'x'}); break;
    case Sessione::TrasmissioneGet:
    case Sessione::TrasmissioneRetrieve:
        // The deletion prompt follows in the same pass: '1' rotates.
        b.terminale.Tasti({F3, '1', 'x'});
        break;
    }
    b.terminale.Tasti({Esc});
    const Uscita u = b.Esegui();
    switch (u.come) {
    case Uscita::Come::Ritorno:
        if (u.stato == 0 && b.terminale.copione.empty())
            esito.finito = true;
        else
            esito.problema = "ended with status " + std::to_string(u.stato) + ", " +
                             std::to_string(b.terminale.copione.size()) + " steps of the script left";
        break;
    case Uscita::Come::Fine:
        if (u.stato == 0 && b.Schermata() == PaginaErrore)
            esito.fatale = true;
        else
            esito.problema = "ended with status " + std::to_string(u.stato) + " off the fatal page";
        break;
    case Uscita::Come::SenzaCopione: esito.problema = "the script ran out"; break;
    }
    b.m.kermit = nullptr;
    Visite(pc, esito);
    return esito;
}

// Every check that holds whatever failed; `op` is the kind that failed.
void Verifica(Banco& b, Sessione s, const Esito& e, int op) {
    ASSERT_TRUE(e.problema.empty()) << e.problema;
    EXPECT_EQ(b.m.file.Aperti(), 0);
    // Only an append that failed ends the program, and only acquisition appends.
    if (e.fatale) {
        EXPECT_EQ(s, Sessione::Acquisizione);
        EXPECT_TRUE(op == FileGuasto::ApreAt || op == FileGuasto::Scrive || op == FileGuasto::Chiude ||
                    op == FileGuasto::Sincronizza)
            << "the fatal page after a failed " << NomiOperazioni[op];
    }

    // Whole records, each of a known reading, in every file.
    const auto partenza = Partenza();
    std::set<std::string> note;
    for (const auto& [nome, dati] : partenza) {
        std::vector<std::string> righe;
        std::string perche;
        Righe(dati, righe, perche);
        for (const auto& r : righe) note.insert(r), note.insert(SenzaParentesi(r));
    }
    for (const auto& codice : Scansioni) note.insert(Record(codice));
    std::multiset<std::string> suDisco;  // and with the PC
    for (const char* nome : Nomi) {
        if (!Esiste(nome)) continue;
        std::vector<std::string> righe;
        std::string perche;
        EXPECT_TRUE(Righe(Leggi(nome), righe, perche)) << nome << ": " << perche;
        for (const auto& r : righe) {
            EXPECT_TRUE(note.count(r)) << nome << " holds a line of no reading: \"" << r << "\"";
            suDisco.insert(r);
        }
    }
    if (e.preso) {
        std::vector<std::string> righe;
        std::string perche;
        EXPECT_TRUE(Righe(e.offerto, righe, perche)) << "the PC got " << perche;
        suDisco.insert(righe.begin(), righe.end());
    }

    // Nothing lost: every reading of the start but the oldest generation,
    // which a rotation may drop, and every acknowledged code.
    for (const auto& [nome, dati] : partenza) {
        if (nome == "LETTURE.003" && s != Sessione::Acquisizione) continue;
        std::vector<std::string> righe;
        std::string perche;
        Righe(dati, righe, perche);
        for (const auto& r : righe) EXPECT_TRUE(suDisco.count(r)) << "\"" << r << "\" of " << nome << " is lost";
    }
    for (const auto& codice : e.confermati)
        EXPECT_TRUE(suDisco.count(Record(codice))) << "the acknowledged " << codice << " is lost";

    if (s == Sessione::Acquisizione) {
        // The readings file grew by exactly the acknowledged records, in order.
        std::string atteso = partenza.at("LETTURE.TXT");
        for (const auto& codice : e.confermati) atteso += Record(codice);
        EXPECT_EQ(Leggi("LETTURE.TXT"), atteso);
        if (!e.fatale) {
            EXPECT_EQ(e.confermati.size(), Scansioni.size());
        }
        return;
    }
    if (s == Sessione::Cancellazione) return;

    // The PC never gets part of the readings as though it were all of them:
    // the filtered copy whole, or (a rename having failed) the readings
    // themselves, or nothing.
    if (e.trasferimenti && e.offertoPresente) {
        const std::string& letture = partenza.at("LETTURE.TXT");
        EXPECT_TRUE(e.offerto == SenzaParentesi(letture) || e.offerto == letture) << "offered: \"" << e.offerto << "\"";
        // Only the copy goes with the PC; the readings themselves stay.
        if (e.preso) {
            EXPECT_EQ(e.offerto, SenzaParentesi(letture));
        }
    }
}

struct Caso {
    Sessione sessione;
    int op;
    long chiamata;
};

std::string Descrivi(const Caso& c) {
    std::ostringstream o;
    o << NomeSessione(c.sessione) << ": " << NomiOperazioni[c.op] << " fails "
      << (c.chiamata == FileGuasto::Sempre ? std::string("always") : "at call " + std::to_string(c.chiamata));
    return o.str();
}

}  // namespace

TEST(Guasti, OgniOperazioneCheFallisceInOgniSessione) {
    const Sessione sessioni[] = {Sessione::Acquisizione, Sessione::Cancellazione, Sessione::TrasmissioneGet,
                                 Sessione::TrasmissioneRetrieve};
    int provati = 0;
    for (Sessione s : sessioni) {
        // A sound run first: how many calls of each kind the session makes,
        // and the checks hold with nothing failing.
        long chiamate[FileGuasto::Operazioni] = {};
        {
            SCOPED_TRACE(std::string(NomeSessione(s)) + ", nothing fails");
            FileGuasto contatore;
            Banco b(contatore);
            Esito e = Esegui(b, s);
            EXPECT_TRUE(e.finito);
            Verifica(b, s, e, 0);
            for (int op = 0; op < FileGuasto::Operazioni; ++op)
                chiamate[op] = contatore.Chiamate(FileGuasto::Operazione(op));
        }
        for (int op = 0; op < FileGuasto::Operazioni; ++op) {
            std::vector<long> quando = {FileGuasto::Sempre};
            for (long n = 1; n <= chiamate[op]; ++n) quando.push_back(n);
            for (long n : quando) {
                Caso caso{s, op, n};
                SCOPED_TRACE(Descrivi(caso));
                FileGuasto guasto;
                guasto.Guasta(FileGuasto::Operazione(op), n);
                Banco b(guasto);
                Esito e = Esegui(b, s);
                Verifica(b, s, e, op);
                ++provati;
            }
        }
    }
    RecordProperty("cases", provati);
    // The table is not empty: the sessions do reach the disk.
    EXPECT_GT(provati, 100);
}

// A transmission whose copy meets a failing read in the middle of the
// readings: the part before the fault is never offered as the whole.
TEST(Guasti, UnaLetturaCheFallisceNonOffreMezzaCopia) {
    FileGuasto guasto;
    Banco b(guasto);
    std::string letture;
    for (int k = 0; k < 40000; ++k) letture += Record("[N" + std::to_string(k) + "]");
    // F3, '0' at the deletion prompt, ESC: what reached the PC.
    auto Trasmetti = [&letture](Banco& banco) {
        UsaMacchina(&banco.m);
        ScriviTutto("LETTURE.TXT", letture);
        Esito e;
        PCFinto pc;
        banco.m.kermit = &pc;
        banco.terminale.Pausa();
        banco.terminale.Tasti({F3, '0', Esc});
        EXPECT_EQ(banco.Esegui(), Uscita::Ritorno(0));
        banco.m.kermit = nullptr;
        Visite(pc, e);
        return e;
    };
    // The count of the calls: the copy reads in many blocks; the one in the
    // middle fails.
    {
        FileGuasto contatore;
        Banco c(contatore);
        Trasmetti(c);
        ASSERT_GT(contatore.Chiamate(FileGuasto::Legge), 4);
        guasto.Guasta(FileGuasto::Legge, contatore.Chiamate(FileGuasto::Legge) / 2);
    }
    Esito e = Trasmetti(b);
    EXPECT_EQ(guasto.Falliti(FileGuasto::Legge), 1);
    EXPECT_EQ(e.trasferimenti, 0) << "offered " << e.offerto.size() << " of " << letture.size() << " bytes";
    EXPECT_EQ(Leggi("LETTURE.TXT"), letture);
    EXPECT_FALSE(Esiste("TMP.000"));
    EXPECT_FALSE(Esiste("LETTURE.OK"));
}
