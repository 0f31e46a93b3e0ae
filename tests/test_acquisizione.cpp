// Acquisition sessions: keys and scans on the data-entry page, checked
// against the bytes of LETTURE.TXT and the LCD.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Attesi.h"
#include "Banco.h"
#include "FileGuasto.h"
#include "MAGAZ/Acquisizione.h"
#include "Scansione.h"
#include "Variante.h"

namespace {

enum : int { ESC = TASTO_ESC, ENTER = TASTO_ENTER, BS = TASTO_BACKSPACE, F1 = TASTO_F1, F4 = TASTO_F4 };

const std::vector<std::string> PaginaDati = attesi::SulloSchermo(attesi::PaginaDati);
const std::vector<std::string> PaginaErrore = attesi::SulloSchermo(attesi::PaginaErrore);

using attesi::Record;
using attesi::Riga;

std::string Conteggio(const std::string& numero) {
    std::string riga = "Num.Rec.: [" + numero + "]";
    riga.resize(20, ' ');
    return riga;
}

// Acquisition as the menu runs it: the cursor is hidden there.
void Esegui(Banco& b) {
    b.m.stato.cursore = false;
    EXPECT_EQ(b.Esegui(AccumulaBarcode), Uscita::Ritorno());
    EXPECT_TRUE(b.terminale.copione.empty()) << "steps left over";
    EXPECT_FALSE(b.m.scanner.Acceso()) << "acquisition leaves the scanner off";
    EXPECT_FALSE(b.m.stato.cursore) << "and the cursor hidden";
}

struct Caso {
    const char* nome;
    std::string file;  // LETTURE.TXT before; "-": no file
    std::function<void(Banco&)> copione;
    std::string atteso;                              // LETTURE.TXT after; "-": no file
    std::vector<std::pair<int, std::string>> linee;  // LCD lines at the end
};

}  // namespace

TEST(Acquisizione, SessioniDiTastiEScansioni) {
    // Laid out by hand, a case a line where it fits; a literal is split where a hex
    // escape would take in the next character.
    // clang-format off
    const Caso casi[] = {
        {"no readings file: [0000], the first scan creates it",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             VerificaLinea(b, 8, Conteggio("0000"), "at the start");
             Scansione(b, "8001234567890");
             b.terminale.Tasti({ESC});
         },
         Record("8001234567890"),
         {{5, Riga("8001234567890")}, {8, Conteggio("0001")}, {3, PaginaDati[2]}, {4, PaginaDati[3]}}},
        {"one key waiting at the start is dropped", "-", [](Banco& b) { b.terminale.Tasti({'X', ESC}); }, "-", {}},
        {"of two waiting keys the second begins a code",
         "-",
         [](Banco& b) { b.terminale.Tasti({'X', 'Y', ENTER, ESC}); },
         Record("Y"),
         {{5, Riga("Y")}, {8, Conteggio("0001")}}},
        {"F4 while waiting leaves, nothing recorded", Record("OLD"),
         [](Banco& b) { b.terminale.Pausa(), b.terminale.Tasti({F4}); }, Record("OLD"), {{8, Conteggio("0001")}}},
        {"ENTER while waiting records nothing and blanks the code shown",
         Record("A") + Record("B"),
         [](Banco& b) {
             b.terminale.Pausa();
             Scansione(b, "SCANNED");
             VerificaLinea(b, 5, Riga("SCANNED"), "after the scan");
             b.terminale.Pausa();  // a scanner read that reads nothing
             b.terminale.Tasti({ENTER, ESC});
         },
         Record("A") + Record("B") + Record("SCANNED"),
         {{5, Riga("")}, {8, Conteggio("0003")}}},
        {"backspace then ENTER records an empty code",
         "-",
         [](Banco& b) { b.terminale.Pausa(), b.terminale.Tasti({BS, ENTER, ESC}); },
         Record(""),
         {{5, Riga("")}, {8, Conteggio("0001")}}},
        {"the 25th typed character is neither shown nor stored",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             b.terminale.Tasti("ABCDEFGHIJKLMNOPQRSTUVWXY");
             VerificaLinea(b, 3, "ABCDEFGHIJKLMNOPQRST", "while typing");
             VerificaLinea(b, 4, "UVWX                ", "while typing");
             b.terminale.Tasti({ENTER, ESC});
         },
         Record("ABCDEFGHIJKLMNOPQRSTUVWX"),
         {{5, "ABCDEFGHIJKLMNOPQRST"}, {6, Riga("UVWX")}}},
        {"backspace clears the whole field, the next key lands at position 1",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             b.terminale.Tasti("ABCDEFGHIJKLMNOPQRSTUV");
             b.terminale.Tasti({BS});
             VerificaLinea(b, 3, PaginaDati[2], "after backspace");
             VerificaLinea(b, 4, PaginaDati[3], "after backspace");
             b.terminale.Tasti("Z");
             VerificaLinea(b, 3, "Z___________________", "after Z");
             b.terminale.Tasti({ENTER, ESC});
         },
         Record("Z"),
         {{5, Riga("Z")}}},
        {"a typed code shorter than the code before keeps only its own characters",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             Scansione(b, "LONGCODE1234567");
             b.terminale.Tasti({'A', 'B', ENTER, ESC});
         },
         Record("LONGCODE1234567") + Record("AB"),
         {{5, Riga("AB")}, {8, Conteggio("0002")}}},
        {"F4 while typing drops the code; the next scan is recorded",
         Record("OLD"),
         [](Banco& b) {
             b.terminale.Pausa();
             b.terminale.Tasti({'A', 'B', F4});
             VerificaLinea(b, 3, PaginaDati[2], "after F4");
             VerificaLinea(b, 8, Conteggio("0001"), "after F4");
             Scansione(b, "NEXT");
             b.terminale.Tasti({ESC});
         },
         Record("OLD") + Record("NEXT"),
         {{5, Riga("NEXT")}, {8, Conteggio("0002")}}},
        {"ESC while typing is a character of the code; a scan meanwhile is dropped",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             b.terminale.Tasti({'A', ESC});
             Scansione(b, "WHILEOFF");  // the scanner is off during the entry
             b.terminale.Tasti({'B', ENTER});
             b.terminale.Pausa();
             b.terminale.Tasti({ESC});
         },
         Record("A\x1B" "B"),
         {{5, Riga("A\x1B" "B")}, {8, Conteggio("0001")}}},
        {"a 20-character scan is shown whole",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             Scansione(b, "12345678901234567890");
             b.terminale.Tasti({ESC});
         },
         Record("12345678901234567890"),
         {{5, "12345678901234567890"}, {6, Riga("")}}},
        {"a 100-character scan: its first 40 fill lines 5 and 6, the page stays, the record is whole",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             Scansione(b, std::string(40, 'A') + std::string(60, 'B'));
             b.terminale.Tasti({ESC});
         },
         Record(std::string(40, 'A') + std::string(60, 'B')),
         {{3, PaginaDati[2]}, {4, PaginaDati[3]}, {5, std::string(20, 'A')}, {6, std::string(20, 'A')},
          {8, Conteggio("0001")}}},
        {"a code with control bytes is shown and stored as it is",
         "-",
         [](Banco& b) {
             b.terminale.Pausa();
             Scansione(b, "\x1B[2J\x07\x01");
             b.terminale.Tasti({ESC});
         },
         Record("\x1B[2J\x07\x01"),
         {{5, Riga("\x1B[2J\x07\x01")}}},
    };
    // clang-format on
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        if (caso.file != "-") ScriviTutto("LETTURE.TXT", caso.file);
        caso.copione(b);
        Esegui(b);
        if (caso.atteso == "-")
            EXPECT_FALSE(Esiste("LETTURE.TXT"));
        else
            EXPECT_EQ(Leggi("LETTURE.TXT"), caso.atteso);
        auto schermata = b.Schermata();
        for (int r : {1, 2, 7}) EXPECT_EQ(schermata[r - 1], PaginaDati[r - 1]) << "line " << r;
        for (const auto& [r, testo] : caso.linee) EXPECT_EQ(schermata[r - 1], testo) << "line " << r;
    }
}

TEST(Acquisizione, ConteggioDiCinqueCifre) {
    Banco b;
    std::string file;
    for (int k = 0; k < 10000; ++k) file += Record("X");
    ScriviTutto("LETTURE.TXT", file);
    b.terminale.Pausa();
    VerificaLinea(b, 8, Conteggio("10000"), "at the start");
    Scansione(b, "Y");
    b.terminale.Tasti({ESC});
    Esegui(b);
    EXPECT_EQ(b.Linea(8), Conteggio("10001"));
    EXPECT_EQ(Leggi("LETTURE.TXT"), file + Record("Y"));
}

// The count field has columns 11 to 19 of line 8; a character in column 20
// would scroll the LCD. Up to 9,999,999 the count is shown whole; from ten
// million on in thousands (k), millions (M), ... cut, never rounded.
TEST(Acquisizione, ConteggiGrandiNonScorronoLaPagina) {
    const long massimo = std::numeric_limits<long>::max();
    const struct {
        long conta;
        const char* campo;
    } casi[] = {
        {0, "0000"},
        {9999, "9999"},
        {9999999, "9999999"},
        {10000000, "10000k"},
        {10500000, "10500k"},
        {10999999, "10999k"},
        {999999999, "999999k"},
        {1000000000, "1000M"},
        {massimo, sizeof(long) == 8 ? "9223P" : "2147M"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.conta);
        Banco b;
        DisegnaLaVideata(caso.conta);
        auto schermata = b.Schermata();
        for (int r = 1; r <= 7; ++r) EXPECT_EQ(schermata[r - 1], PaginaDati[r - 1]) << "line " << r;
        EXPECT_EQ(schermata[7], Conteggio(caso.campo));
        EXPECT_EQ(b.m.schermo.Colonna(), 1);
        EXPECT_EQ(b.m.schermo.Riga(), 3);
    }
}

// The count that passes ten million on a scan: the shorter field leaves no
// bracket of the longer one behind, and nothing scrolls.
TEST(Acquisizione, LaLetturaDeiDieciMilioni) {
    Banco b;
    const std::string file(9999999, '\n');
    ScriviTutto("LETTURE.TXT", file);
    b.terminale.Pausa();
    VerificaLinea(b, 8, Conteggio("9999999"), "at the start");
    Scansione(b, "Y");
    b.terminale.Tasti({ESC});
    Esegui(b);
    auto schermata = b.Schermata();
    for (int r : {1, 2, 7}) EXPECT_EQ(schermata[r - 1], PaginaDati[r - 1]) << "line " << r;
    EXPECT_EQ(schermata[4], Riga("Y"));
    EXPECT_EQ(schermata[7], Conteggio("10000k"));
    EXPECT_EQ(Leggi("LETTURE.TXT").size(), file.size() + Record("Y").size());
}

TEST(Acquisizione, F1DalMenuEdEscTornaAlMenu) {
    Banco b;
    b.terminale.Pausa();
    b.terminale.Tasti({F1});
    b.terminale.Pausa();
    b.terminale.Azione([](Macchina& m) { EXPECT_TRUE(m.scanner.Acceso()); });
    VerificaLinea(b, 1, PaginaDati[0], "in acquisition");
    Scansione(b, "FROMMENU");
    b.terminale.Tasti({ESC});
    VerificaLinea(b, 6, attesi::PaginaMenu[5], "back at the menu");
    b.terminale.Tasti({ESC});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
    EXPECT_EQ(Leggi("LETTURE.TXT"), Record("FROMMENU"));
}

namespace {

void FinisceConErrore(Banco& b) {
    b.terminale.Pausa();
    Scansione(b, "FIRST");
    b.terminale.Pausa();
    Scansione(b, "SECOND");
    EXPECT_EQ(b.Esegui(AccumulaBarcode), Uscita::Fine(0));
    EXPECT_EQ(b.Schermata(), PaginaErrore);
}

}  // namespace

TEST(Acquisizione, ErroreFataleSeIlFileNonSiApre) {
    Banco b;
    std::filesystem::create_directory("LETTURE.TXT");  // no stream opens it, whoever runs the test
    FinisceConErrore(b);
    EXPECT_TRUE(std::filesystem::is_directory("LETTURE.TXT"));
}

// The disk fills up after `riuscite` writes: a record is one write, on the
// disk whole or not at all, and the failed close takes the append back.
TEST(Acquisizione, ErroreFataleSeLaScritturaFallisce) {
    for (int riuscite = 0; riuscite < 2; ++riuscite) {
        SCOPED_TRACE(std::to_string(riuscite) + " writes fit");
        FileGuasto disco;
        disco.GuastaDa(FileGuasto::Scrive, riuscite + 1);
        Banco b(disco);
        FinisceConErrore(b);
        if (riuscite == 0) {
            // The append created the file: it is removed again.
            EXPECT_FALSE(Esiste("LETTURE.TXT"));
        } else {
            EXPECT_EQ(Leggi("LETTURE.TXT"), Record("FIRST"));
        }
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}
