// The readings file: the bytes of one record in each layout, the count, and
// appends that fail on a full disk or behind a failing file service.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Attesi.h"
#include "Banco.h"
#include "DiscoPiccolo.h"
#include "FileGuasto.h"
#include "MAGAZ/Record.h"
#include "Variante.h"

namespace {

// The code buffer as acquisition fills it: the code, then zero bytes.
struct Codice {
    char szBuffer[130] = {};
    explicit Codice(const std::string& codice) { std::memcpy(szBuffer, codice.data(), codice.size()); }
};

struct CasoRecord {
    const char* nome;
    std::string codice;  // may hold zero bytes
    std::string fisso;   // the line MORVIKB writes
    std::string libero;  // the line MORVIK writes
};

const std::string Spazi14(14, ' ');

// Laid out by hand, a case a line where it fits; a literal is split where a hex
// escape would take in the next character.
// clang-format off
const CasoRecord CasiRecord[] = {
    {"6 characters", "ABC123", "ABC123        \r\n", "ABC123\r\n"},
    {"exactly 14", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN\r\n", "ABCDEFGHIJKLMN\r\n"},
    {"20 characters", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMN\r\n", "ABCDEFGHIJKLMNOPQRST\r\n"},
    {"empty", "", Spazi14 + "\r\n", "\r\n"},
    {"129 characters", std::string(129, 'x'), std::string(14, 'x') + "\r\n", std::string(129, 'x') + "\r\n"},
    {"zero byte inside", std::string("AB\0CD", 5), "AB CD         \r\n", "AB\r\n"},
    {"code page 437 bytes kept", "S\x8D\xB0\t", "S\x8D\xB0\t          \r\n", "S\x8D\xB0\t\r\n"},
    {"LF in the code", "AB\nCD", "AB CD         \r\n", "AB CD\r\n"},
    {"CR in the code", "AB\rCD", "AB CD         \r\n", "AB CD\r\n"},
    {"0x1A in the code", "AB\x1A" "CD", "AB CD         \r\n", "AB CD\r\n"},
    {"line-breaking byte at 14", "ABCDEFGHIJKLM\n", "ABCDEFGHIJKLM \r\n", "ABCDEFGHIJKLM \r\n"},
};
// clang-format on

const std::string& Riga(const CasoRecord& c) { return M90_RECORD_FISSO ? c.fisso : c.libero; }

// A record of this program's layout for the code "ABCDEFGH".
std::string RecordAbc() { return M90_RECORD_FISSO ? "ABCDEFGH      \r\n" : "ABCDEFGH\r\n"; }

}  // namespace

TEST(Record, PrimoRecordCreaIlFileConUnaRigaPerCaso) {
    for (const auto& caso : CasiRecord) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 0);
        Codice c(caso.codice);
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        EXPECT_EQ(Leggi("LETTURE.TXT"), Riga(caso));
        EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 1);
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

// The record the other tests and the model expect is the one of this table.
TEST(Record, IlRecordAttesoEQuelloDellaTabella) {
    for (const auto& caso : CasiRecord) EXPECT_EQ(attesi::Record(caso.codice), Riga(caso)) << caso.nome;
}

TEST(Record, OgniCodiceAccodatoRestaUnaRiga) {
    Banco b;
    std::string atteso = "PRIMA\r\n";
    ScriviTutto("LETTURE.TXT", atteso);
    for (const auto& caso : CasiRecord) {
        Codice c(caso.codice);
        ASSERT_TRUE(ScriviRecord(c.szBuffer)) << caso.nome;
        atteso += Riga(caso);
    }
    EXPECT_EQ(Leggi("LETTURE.TXT"), atteso);
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), long(std::size(CasiRecord)) + 1);
}

TEST(Record, ConteggioDiFileFattiAltrove) {
    struct Caso {
        const char* nome;
        std::string dati;
        char xxx;
        long conta;
    };
    std::string mille;
    for (int k = 0; k < 1000; ++k) mille += "0123456789ABCD\r\n";
    // Laid out by hand, a case a line where it fits; a literal is split where a hex
    // escape would take in the next character.
    // clang-format off
    const Caso casi[] = {
        {"empty file", "", '\n', 0},
        {"CR LF lines", "A\r\nB\r\n", '\n', 2},
        {"bare LF lines", "A\nB\nC\n", '\n', 3},
        {"last line without its end", "A\r\nB\r\nC", '\n', 2},
        {"lone CR is no line end", "A\rB\rC\r", '\n', 0},
        {"0x1A in the middle", "A\r\nB\r\n\x1A" "C\r\nD\r\n", '\n', 2},
        {"0x1A first", "\x1A" "A\r\n", '\n', 0},
        {"0x1A after many blocks", mille + "\x1A" + mille, '\n', 1000},
        {"CR never counted", "A\r\nB\r\n", '\r', 0},
        {"other byte", "AXB\r\nX\x1AX", 'X', 2},
    };
    // clang-format on
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("LETTURE.TXT", caso.dati);
        EXPECT_EQ(ContaRecord("LETTURE.TXT", caso.xxx), caso.conta);
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

// A file copied in by hand may end without its last line's end: the next
// record must not be glued onto that line.
TEST(Record, UnaRigaSenzaFineVieneChiusaPrimaDelRecord) {
    struct Caso {
        const char* nome;
        std::string prima, dopo;  // before the append, and what precedes the record after it
    };
    const Caso casi[] = {
        {"no line end", "A\r\nB", "A\r\nB\r\n"},
        {"a CR alone", "A\r\nB\r", "A\r\nB\r\r\n"},
        {"a bare LF is an end", "A\nB\n", "A\nB\n"},
        {"CR LF", "A\r\n", "A\r\n"},
        {"empty", "", ""},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("LETTURE.TXT", caso.prima);
        Codice c("ABCDEFGH");
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        EXPECT_EQ(Leggi("LETTURE.TXT"), caso.dopo + RecordAbc() + RecordAbc());
    }
}

// The end of a file the program appended to last is known without a look;
// a file changed since by another writer is looked at again, whoever
// changed it and however.
TEST(Record, UnaRigaSenzaFineDiUnAltroScrittoreVieneChiusa) {
    struct Caso {
        const char* nome;
        void (*altro)();  // what another writer does between two records: its last line has no end
    };
    const Caso casi[] = {
        {"appends a line without its end",
         [] {
             int fd = open("LETTURE.TXT", O_WRONLY | O_APPEND);
             ASSERT_EQ(write(fd, "X", 1), 1);
             close(fd);
         }},
        {"puts another file of the same length in its place",
         [] {
             std::string dati = Leggi("LETTURE.TXT");
             dati.back() = 'X';
             ScriviTutto("NUOVO.TXT", dati);
             ASSERT_EQ(rename("NUOVO.TXT", "LETTURE.TXT"), 0);
         }},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        Codice c("ABCDEFGH");
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        caso.altro();
        const std::string prima = Leggi("LETTURE.TXT");
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        ASSERT_TRUE(ScriviRecord(c.szBuffer));
        EXPECT_EQ(Leggi("LETTURE.TXT"), prima + "\r\n" + RecordAbc() + RecordAbc());
    }
}

// A link under the readings' name would carry them out of the disk: the
// append refuses it like any file it cannot open, and the file it points
// at stays as it was.
TEST(Record, UnCollegamentoNonVieneSeguito) {
    Banco b;
    const std::string fuori = b.cartella.percorso + "-fuori.txt";
    ScriviTutto(fuori, "ALTRO\r\n");
    ASSERT_EQ(symlink(fuori.c_str(), "LETTURE.TXT"), 0);
    Codice c("ABCDEFGH");
    EXPECT_FALSE(ScriviRecord(c.szBuffer));
    EXPECT_EQ(Leggi(fuori), "ALTRO\r\n");
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 0);
    std::remove(fuori.c_str());
}

// A readings file that ends in DOS's end-of-file mark (made elsewhere):
// the records appended after it are counted, as those in front of it are.
// A mark inside the file still ends what is counted.
TEST(Record, Uno1AFinaleNonNascondeIRecord) {
    Banco b;
    ScriviTutto("LETTURE.TXT", "AAA\r\n\x1A");
    Codice c("ABCDEFGH");
    ASSERT_TRUE(ScriviRecord(c.szBuffer));
    ASSERT_TRUE(ScriviRecord(c.szBuffer));
    EXPECT_EQ(Leggi("LETTURE.TXT"), "AAA\r\n" + RecordAbc() + RecordAbc());
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 3);

    ScriviTutto("LETTURE.TXT",
                "A\r\n\x1A"
                "B\r\n");
    ASSERT_TRUE(ScriviRecord(c.szBuffer));
    EXPECT_EQ(Leggi("LETTURE.TXT"),
              "A\r\n\x1A"
              "B\r\n" +
                  RecordAbc());
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 1);
}

TEST(Record, IlConteggioNonSiRiavvolgeOltre32767) {
    Banco b;
    std::string dati;
    for (int k = 0; k < 40000; ++k) dati += RecordAbc();
    ScriviTutto("LETTURE.TXT", dati);
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 40000);
}

// A record that fails anywhere leaves the file as it was, whether the file
// was there (its last 0x1A, taken away for the record, put back) or the
// append would have created it.
TEST(Record, AccodareCheFallisceNonLasciaNulla) {
    // A record is one write; taking a last 0x1A away is one more before it.
    struct Caso {
        const char* nome;
        FileGuasto::Operazione op;
        long chiamata;
    };
    const char* const prime[] = {"PRIMA\r\n", "PRIMA\r\n\x1A", nullptr};
    for (const char* prima : prime) {
        std::vector<Caso> casi = {
            {"open", FileGuasto::ApreAt, 1}, {"close", FileGuasto::Chiude, 1}, {"sync", FileGuasto::Sincronizza, 1}};
        const long scritture = prima && std::strchr(prima, 0x1A) ? 2 : 1;
        for (long k = 1; k <= scritture; ++k) casi.push_back({"write", FileGuasto::Scrive, k});
        for (const auto& caso : casi) {
            SCOPED_TRACE(std::string(caso.nome) + " " + std::to_string(caso.chiamata) +
                         (!prima                     ? ", no file"
                          : std::strchr(prima, 0x1A) ? ", ends in 0x1A"
                                                     : ", file present"));
            FileGuasto guasto;
            guasto.Guasta(caso.op, caso.chiamata);
            Banco b(guasto);
            if (prima) ScriviTutto("LETTURE.TXT", prima);
            Codice c("ABCDEFGH");
            EXPECT_FALSE(ScriviRecord(c.szBuffer));
            EXPECT_EQ(guasto.Falliti(caso.op), 1);
            if (prima)
                EXPECT_EQ(Leggi("LETTURE.TXT"), prima);
            else
                EXPECT_FALSE(Esiste("LETTURE.TXT"));
            EXPECT_EQ(b.m.file.Aperti(), 0);
            // The disk is sound again: the next record lands right behind.
            EXPECT_TRUE(ScriviRecord(c.szBuffer));
            EXPECT_EQ(Leggi("LETTURE.TXT"), (prima ? "PRIMA\r\n" : "") + RecordAbc());
        }
    }
    FileGuasto contatore;
    Banco b(contatore);
    Codice c("ABCDEFGH");
    ASSERT_TRUE(ScriviRecord(c.szBuffer));
    EXPECT_EQ(contatore.Chiamate(FileGuasto::Scrive), 1);
    EXPECT_EQ(contatore.Chiamate(FileGuasto::ApreAt), 1);
    EXPECT_EQ(contatore.Chiamate(FileGuasto::Chiude), 1);
}

TEST(Record, UnaLetturaCheFallisceChiudeIlConteggio) {
    FileGuasto guasto;
    guasto.Guasta(FileGuasto::Legge, 2);
    Banco b(guasto);
    std::string dati;
    // Blocks of the streams' buffer, the PC's the larger.
    for (int k = 0; k < 30000; ++k) dati += "ABC\r\n";
    ScriviTutto("LETTURE.TXT", dati);
    long conta = ContaRecord("LETTURE.TXT", '\n');
    EXPECT_GT(conta, 0);  // the lines of the first block
    EXPECT_LT(conta, 30000);
    EXPECT_EQ(b.m.file.Aperti(), 0);
    guasto.Guasta(FileGuasto::ApreRb);
    EXPECT_EQ(ContaRecord("LETTURE.TXT", '\n'), 0);
}

TEST(Record, DiscoPienoNonLasciaMezzoRecordDaRadice) {
    // 6 bytes free in the file's last page: the record starts there and
    // the page behind it cannot be had.
    std::string prima;
    while (prima.size() + 16 <= 4090) prima += "0123456789ABCD\r\n";
    prima += std::string(4090 - prima.size() - 2, 'Z') + "\r\n";
    // The same with DOS's end-of-file mark behind it: the record takes it
    // away, and the failed append puts it back.
    for (const std::string& sulDisco : {prima, prima + "\x1A", std::string()}) {
        const bool esiste = !sulDisco.empty();
        SCOPED_TRACE(!esiste ? "no file" : sulDisco.back() == 0x1A ? "ends in 0x1A" : "file present");
        Banco b;
        DiscoPiccolo disco;
        if (!disco.montato) GTEST_SKIP() << "no small tmpfs for the full-disk case (" << disco.motivo << ")";
        if (esiste) ScriviTutto("LETTURE.TXT", sulDisco);
        disco.Riempi();
        Codice c("ABCDEFGH");
        EXPECT_FALSE(ScriviRecord(c.szBuffer));
        if (esiste)
            EXPECT_EQ(Leggi("LETTURE.TXT"), sulDisco);
        else
            EXPECT_FALSE(Esiste("LETTURE.TXT"));
        ASSERT_EQ(unlink("PIENO"), 0);
        EXPECT_TRUE(ScriviRecord(c.szBuffer));
        EXPECT_EQ(Leggi("LETTURE.TXT"), (esiste ? prima : "") + RecordAbc());
    }
}

// Run by tests/e2e/sync_rifiutato.sh under fiu-run, with every fsync of the
// process failing: the record is on the disk only when the sync says so.
TEST(Record, SyncRifiutatoNonLasciaNulla) {
    if (!std::getenv("M90_SYNC_RIFIUTATO")) GTEST_SKIP() << "runs from the e2e script, under fiu-run";
    for (bool esiste : {true, false}) {
        SCOPED_TRACE(esiste ? "file present" : "no file");
        Banco b;
        if (esiste) ScriviTutto("LETTURE.TXT", "PRIMA\r\n");
        Codice c("ABCDEFGH");
        EXPECT_FALSE(ScriviRecord(c.szBuffer));
        if (esiste)
            EXPECT_EQ(Leggi("LETTURE.TXT"), "PRIMA\r\n");
        else
            EXPECT_FALSE(Esiste("LETTURE.TXT"));
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}
