// The DOS file services on the PC: what each stream mode does to the bytes,
// names, remove, and the rename that never replaces; none of them goes
// through a link or acts on anything but a plain file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "Banco.h"
#include "PCFinto.h"
#include "MAGAZ/Trasmissione.h"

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
    // Laid out by hand, a case a line where it fits; a literal is split where a hex
    // escape would take in the next character.
    // clang-format off
    const Caso casi[] = {
        {"CR dropped everywhere", "a\r\nb\rc\r\r\n", "a\nbc\n"},
        {"0x1A ends the data", "a\r\nb\x1A" "c\r\n\x1A", "a\nb"},
        {"0x1A first", "\x1A" "abc", ""},
        {"empty", "", ""},
        {"only CR bytes", std::string(9000, '\r'), ""},
        {"long, across many blocks", lungo + "\x1A" "tail", SenzaCR(lungo)},
        {"CR bytes anywhere", sparso, SenzaCR(sparso)},
    };
    // clang-format on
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
    FileDos* f;
    // A stream is read or written, not both.
    f = ApriFile("DATI.TXT", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ScriviCarattere('z', f), -1);
    EXPECT_EQ(ChiudiFile(f), 0);
    f = ApriFile("DATI.TXT", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LeggiCarattere(f), -1);
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "c\r\nd\r\n");
    EXPECT_EQ(b.m.file.Aperti(), 0);
}

// Another writer appends between an append's open and its close (an office
// tool, a second program on the folder by mistake): the record goes behind
// its bytes, whole, and overwrites none of them.
TEST(FileDos, AccodareScriveDietroUnAltroScrittore) {
    Banco b;
    ScriviTutto("DATI.TXT", "a\r\n");
    FileDos* f = ApriFile("DATI.TXT", "at");
    ASSERT_NE(f, nullptr);
    for (char c : std::string("rec\n")) EXPECT_EQ(ScriviCarattere(c, f), c);
    const int altro = open("DATI.TXT", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(altro, 0);
    EXPECT_EQ(write(altro, "XY\r\n", 4), 4);
    close(altro);
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("DATI.TXT"), "a\r\nXY\r\nrec\r\n");
}

// "at" over a file that ends in DOS's end-of-file mark: the mark goes
// before the first byte, so that what is appended is read, as DOS's C
// libraries do; a 0x1A inside the file stays, and so does everything behind it.
TEST(FileDos, AccodareToglieLo1AFinale) {
    struct Caso {
        const char* nome;
        std::string prima;
        std::string dopo;   // after "B\n" and "C\n", appended one stream each
        std::string letto;  // as "rt" gives it
    };
    // Laid out by hand, a case a line; a literal is split where a hex escape
    // would take in the next character.
    // clang-format off
    const Caso casi[] = {
        {"last byte", "AAA\r\n\x1A", "AAA\r\nB\r\nC\r\n", "AAA\nB\nC\n"},
        {"the only byte", "\x1A", "B\r\nC\r\n", "B\nC\n"},
        {"behind a line without its end", "AAA\x1A", "AAA\r\nB\r\nC\r\n", "AAA\nB\nC\n"},
        {"inside the file", "AAA\r\n\x1A" "X\r\n", "AAA\r\n\x1A" "X\r\nB\r\nC\r\n", "AAA\n"},
        {"two at the end: the last goes", "AAA\r\n\x1A\x1A", "AAA\r\n\x1A" "B\r\nC\r\n", "AAA\n"},
    };
    // clang-format on
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("DATI.TXT", caso.prima);
        EXPECT_EQ(Scrivi("DATI.TXT", "at", "B\n"), 0);
        EXPECT_EQ(Scrivi("DATI.TXT", "at", "C\n"), 0);
        EXPECT_EQ(Leggi("DATI.TXT"), caso.dopo);
        EXPECT_EQ(LeggiTutto("DATI.TXT", "rt"), caso.letto);
        // A stream that writes nothing changes nothing.
        ScriviTutto("DATI.TXT", caso.prima);
        FileDos* f = ApriFile("DATI.TXT", "at");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ChiudiFile(f), 0);
        EXPECT_EQ(Leggi("DATI.TXT"), caso.prima);
    }
    // Another writer put bytes behind the mark since the open: it is no
    // longer the last byte, and stays.
    Banco b;
    ScriviTutto("DATI.TXT", "AAA\r\n\x1A");
    FileDos* f = ApriFile("DATI.TXT", "at");
    ASSERT_NE(f, nullptr);
    ScriviTutto("DATI.TXT",
                "AAA\r\n\x1A"
                "X\r\n");
    EXPECT_EQ(ScriviCarattere('B', f), 'B');
    EXPECT_EQ(ScriviCarattere('\n', f), '\n');
    EXPECT_EQ(ChiudiFile(f), 0);
    EXPECT_EQ(Leggi("DATI.TXT"),
              "AAA\r\n\x1A"
              "X\r\nB\r\n");
}

TEST(FileDos, SoloNomi83NellaCartellaCorrente) {
    Banco b;
    ScriviTutto("A.TXT", "x");
    mkdir("CARTELLA", 0755);
    ScriviTutto("CARTELLA/DENTRO.TXT", "y");
    for (const char* nome : {"", ".", "..", "A.", ".TXT", "NOVECARAT.TXT", "A.TXTX", "A.B.C", "A B.TXT", "../A.TXT",
                             "CARTELLA/DENTRO.TXT", "C:A.TXT", "\\A.TXT", "A\t.TXT"}) {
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

namespace {

// What a name is, as lstat sees it.
char Tipo(const char* nome) {
    struct stat st;
    if (lstat(nome, &st) != 0) return '-';
    if (S_ISREG(st.st_mode)) return 'f';
    if (S_ISLNK(st.st_mode)) return 'l';
    if (S_ISDIR(st.st_mode)) return 'd';
    if (S_ISFIFO(st.st_mode)) return 'p';
    return '?';
}

}  // namespace

// "wt" gives the name a new file: whatever stood under it, nothing that it
// pointed at is truncated or written.
TEST(FileDos, ScritturaNuovaNonPassaPerUnCollegamento) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        bool apre;   // false: what stands there is no file and stays
        char prima;  // its kind, when it stays
    };
    const Caso casi[] = {
        {"symlink to a file of the folder", [] { ASSERT_EQ(symlink("LETTURE.TXT", "TMP.000"), 0); }, true, 0},
        {"hard link of a file of the folder", [] { ASSERT_EQ(link("LETTURE.TXT", "TMP.000"), 0); }, true, 0},
        {"symlink out of the folder", [] { ASSERT_EQ(symlink("ALTROVE/FUORI.TXT", "TMP.000"), 0); }, true, 0},
        {"symlink to a missing file", [] { ASSERT_EQ(symlink("MANCA.TXT", "TMP.000"), 0); }, true, 0},
        {"symlink to a folder", [] { ASSERT_EQ(symlink("ALTROVE", "TMP.000"), 0); }, true, 0},
        {"plain file", [] { ScriviTutto("TMP.000", "vecchio contenuto\r\n"); }, true, 0},
        {"folder", [] { mkdir("TMP.000", 0755); }, false, 'd'},
        {"FIFO", [] { mkfifo("TMP.000", 0644); }, false, 'p'},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("LETTURE.TXT", "R\r\n");
        mkdir("ALTROVE", 0755);
        ScriviTutto("ALTROVE/FUORI.TXT", "F");
        caso.prepara();
        EXPECT_EQ(Scrivi("TMP.000", "wt", "nuovo\n"), caso.apre ? 0 : -2);
        if (caso.apre) {
            EXPECT_EQ(Tipo("TMP.000"), 'f');
            EXPECT_EQ(Leggi("TMP.000"), "nuovo\r\n");
        } else {
            EXPECT_EQ(Tipo("TMP.000"), caso.prima);
        }
        EXPECT_EQ(Leggi("LETTURE.TXT"), "R\r\n");
        EXPECT_EQ(Leggi("ALTROVE/FUORI.TXT"), "F");
        EXPECT_FALSE(Esiste("MANCA.TXT"));
        EXPECT_EQ(Tipo("ALTROVE"), 'd');
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
}

// The transmission over a TMP.000 that is a second name of the readings:
// the copy goes to a file of its own, the readings stay whole.
TEST(FileDos, TMPCollegatoAlleLettureNonLeDistrugge) {
    for (bool simbolico : {true, false}) {
        SCOPED_TRACE(simbolico ? "symlink" : "hard link");
        Banco b;
        PCFinto pc;
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", "[A]1\r\n[B]2\r\n");
        ASSERT_EQ(simbolico ? symlink("LETTURE.TXT", "TMP.000") : link("LETTURE.TXT", "TMP.000"), 0);
        FiltraLetture();
        EXPECT_EQ(pc.offerto, "A1\r\nB2\r\n");
        EXPECT_EQ(pc.tenuto, "[A]1\r\n[B]2\r\n");
        EXPECT_EQ(Leggi("LETTURE.OK"), "[A]1\r\n[B]2\r\n");
        EXPECT_EQ(Tipo("LETTURE.TXT"), 'f');
        EXPECT_EQ(Tipo("LETTURE.OK"), 'f');
        EXPECT_FALSE(Esiste("TMP.000"));
    }
}

// Remove and rename act on plain files only: anything else under the name
// stays as it was, and nothing takes the new name.
TEST(FileDos, RimozioneERinominaSoloDiFilePiani) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        char tipo;
    };
    const Caso casi[] = {
        {"folder", [] { mkdir("NOME.OK", 0755); }, 'd'},
        {"symlink to a file", [] { ASSERT_EQ(symlink("A.TXT", "NOME.OK"), 0); }, 'l'},
        {"symlink to a folder", [] { ASSERT_EQ(symlink("CARTELLA", "NOME.OK"), 0); }, 'l'},
        {"dangling symlink", [] { ASSERT_EQ(symlink("MANCA.TXT", "NOME.OK"), 0); }, 'l'},
        {"FIFO", [] { mkfifo("NOME.OK", 0644); }, 'p'},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("A.TXT", "a");
        mkdir("CARTELLA", 0755);
        caso.prepara();
        EXPECT_EQ(RinominaFile("NOME.OK", "LIBERO.TXT"), -1);
        EXPECT_EQ(Tipo("LIBERO.TXT"), '-');
        EXPECT_EQ(RimuoviFile("NOME.OK"), -1);
        EXPECT_EQ(Tipo("NOME.OK"), caso.tipo);
        EXPECT_EQ(Leggi("A.TXT"), "a");
        EXPECT_EQ(Tipo("CARTELLA"), 'd');
    }
}

// A folder named LETTURE.OK and a PC that takes LETTURE.TXT away: the
// readings, offered as they stand, stay, and the last step of the
// transmission leaves the folder where it is, so that the readings' name
// never becomes a folder.
TEST(FileDos, UnaCartellaLETTUREOKNonDiventaLeLetture) {
    PCFinto pc;
    pc.rimuove = true;
    Banco b;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", "R\r\n");
    mkdir("LETTURE.OK", 0755);
    FiltraLetture();
    EXPECT_EQ(pc.offerto, "R\r\n");
    EXPECT_FALSE(pc.preso);
    EXPECT_EQ(Tipo("LETTURE.OK"), 'd');
    EXPECT_EQ(Leggi("LETTURE.TXT"), "R\r\n");
    // Readings acquired after it go into a file again.
    FileDos* f = ApriFile("LETTURE.TXT", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ChiudiFile(f), 0);
}

// A cut between the link and the unlink of the fallback left both names on
// one file; the rename made again finishes it. The pair of a TMP.000 and
// the readings is broken by the next "wt" (above).
TEST(FileDos, RinominaInterrottaSiCompleta) {
    using Modo = FileDosPosix::ModoRinomina;
    Banco b;
    ScriviTutto("LETTURE.TXT", "R\r\n");
    ASSERT_EQ(link("LETTURE.TXT", "LETTURE.OK"), 0);
    EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("LETTURE.TXT", "LETTURE.OK", Modo::Collegamento), 0);
    EXPECT_FALSE(Esiste("LETTURE.TXT"));
    EXPECT_EQ(Leggi("LETTURE.OK"), "R\r\n");
    // One name is no pair: it is never dropped.
    EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("LETTURE.OK", "LETTURE.OK", Modo::Collegamento), -1);
    EXPECT_EQ(Leggi("LETTURE.OK"), "R\r\n");
    // Two files of the same bytes are no pair either.
    ScriviTutto("COPIA.TXT", "R\r\n");
    EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("COPIA.TXT", "LETTURE.OK", Modo::Collegamento), -1);
    EXPECT_EQ(Leggi("COPIA.TXT"), "R\r\n");
    EXPECT_EQ(Leggi("LETTURE.OK"), "R\r\n");
}

// Every open of a name that is already there, stream or DOS handle, takes
// a plain file only: a link (to a file of the folder, out of it, to the
// process's own environment, to a device), a FIFO or a folder is refused,
// at once (a FIFO with no writer does not hang the open), and nothing it
// points at is read or written. A DOS handle says "access denied".
TEST(FileDos, NessunaAperturaPassaPerUnCollegamento) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        char tipo;  // what stays under the name
    };
    // clang-format off
    const Caso casi[] = {
        {"symlink to a file of the folder", [] { ASSERT_EQ(symlink("A.TXT", "NOME.TXT"), 0); }, 'l'},
        {"symlink out of the folder", [] { ASSERT_EQ(symlink("ALTROVE/FUORI.TXT", "NOME.TXT"), 0); }, 'l'},
        {"symlink to /proc/self/environ", [] { ASSERT_EQ(symlink("/proc/self/environ", "NOME.TXT"), 0); }, 'l'},
        {"symlink to /dev/null", [] { ASSERT_EQ(symlink("/dev/null", "NOME.TXT"), 0); }, 'l'},
        {"symlink to a folder", [] { ASSERT_EQ(symlink("ALTROVE", "NOME.TXT"), 0); }, 'l'},
        {"FIFO", [] { ASSERT_EQ(mkfifo("NOME.TXT", 0644), 0); }, 'p'},
        {"folder", [] { ASSERT_EQ(mkdir("NOME.TXT", 0755), 0); }, 'd'},
    };
    // clang-format on
    using A = ServizioFile::Accesso;
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        ScriviTutto("A.TXT", "a\r\n");
        mkdir("ALTROVE", 0755);
        ScriviTutto("ALTROVE/FUORI.TXT", "F\r\n");
        caso.prepara();
        for (const char* modo : {"rb", "rt", "at"}) {
            EXPECT_EQ(ApriFile("NOME.TXT", modo), nullptr) << modo;
            const std::string perche = b.m.file.UltimoErrore();
            EXPECT_TRUE(perche.find("not a plain file") != std::string::npos ||
                        (caso.tipo == 'd' && perche.find("Is a directory") != std::string::npos))
                << modo << ": " << perche;
        }
        for (A a : {A::Lettura, A::Scrittura, A::LetturaScrittura}) {
            int errore = 0;
            EXPECT_EQ(b.m.file.ApriManiglia("NOME.TXT", a, errore), nullptr) << int(a);
            // Each is DOS's "access denied" (a FIFO without a reader: ENXIO).
            EXPECT_TRUE(errore == EACCES || errore == EISDIR || errore == ENXIO) << int(a) << ": " << errore;
        }
        EXPECT_EQ(Tipo("NOME.TXT"), caso.tipo);
        EXPECT_EQ(Leggi("A.TXT"), "a\r\n");
        EXPECT_EQ(Leggi("ALTROVE/FUORI.TXT"), "F\r\n");
        EXPECT_EQ(b.m.file.Aperti(), 0);
    }
    // The same name as a plain file opens every way.
    Banco b;
    ScriviTutto("NOME.TXT", "n\r\n");
    EXPECT_EQ(LeggiTutto("NOME.TXT", "rb"), "n\r\n");
    EXPECT_EQ(LeggiTutto("NOME.TXT", "rt"), "n\n");
    EXPECT_EQ(Scrivi("NOME.TXT", "at", "m\n"), 0);
    for (A a : {A::Lettura, A::Scrittura, A::LetturaScrittura}) {
        int errore = 0;
        FileAperto* f = b.m.file.ApriManiglia("NOME.TXT", a, errore);
        ASSERT_NE(f, nullptr) << int(a);
        EXPECT_EQ(b.m.file.Chiudi(f), 0);
    }
    EXPECT_EQ(Leggi("NOME.TXT"), "n\r\nm\r\n");
}

// The rename's new name a link (to a file, dangling): taken, never
// replaced, and nothing it points at moves or changes, whichever way the
// rename is made.
TEST(FileDos, RinominaSuUnCollegamentoNonPassaOltre) {
    using Modo = FileDosPosix::ModoRinomina;
    for (Modo modo : {Modo::Atomica, Modo::Collegamento, Modo::Controllo}) {
        for (const char* bersaglio : {"ALTROVE/FUORI.TXT", "MANCA.TXT"}) {
            SCOPED_TRACE(std::to_string(int(modo)) + " " + bersaglio);
            Banco b;
            ScriviTutto("VECCHIO", "v");
            mkdir("ALTROVE", 0755);
            ScriviTutto("ALTROVE/FUORI.TXT", "F");
            ASSERT_EQ(symlink(bersaglio, "NUOVO"), 0);
            EXPECT_EQ(FileDosPosix::RinominaSenzaSostituire("VECCHIO", "NUOVO", modo), -1);
            EXPECT_EQ(Leggi("VECCHIO"), "v");
            EXPECT_EQ(Tipo("NUOVO"), 'l');
            EXPECT_EQ(Leggi("ALTROVE/FUORI.TXT"), "F");
            EXPECT_FALSE(Esiste("MANCA.TXT"));
        }
    }
}
