// The fakes obey the real rules: the failing file service with no fault set
// answers every call as the PC's own service does, with the same result,
// the same errno and the same last failure's line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Banco.h"
#include "FileGuasto.h"
#include "HOST/PC/FileDosPosix.h"
#include "MAGAZ/Acquisizione.h"
#include "Scansione.h"

namespace {

using Accesso = ServizioFile::Accesso;

// A handle counts only as null or not null: its address would differ between the two runs and no
// trace would ever match. Overload resolution prefers this function to the template for a
// FileAperto*, which static_cast could not turn into a number.
long long Valore(FileAperto* f) { return f != nullptr; }
// Takes the bool, int and length results alike, so NOTA can print them all through one
// std::to_string.
template <class T>
long long Valore(T v) {
    return static_cast<long long>(v);
}

// One call, what it returned, errno after it and the service's line.
#define NOTA(espressione)                                                                            \
    do {                                                                                             \
        errno = 0;                                                                                   \
        const long long valore_ = Valore(espressione);                                               \
        const int errno_ = errno;                                                                    \
        traccia.push_back(std::string(#espressione) + " = " + std::to_string(valore_) + ", errno " + \
                          std::to_string(errno_) + ", \"" + s.UltimoErrore() + "\", open " +         \
                          std::to_string(s.Aperti()));                                               \
    } while (0)

using Traccia = std::vector<std::string>;

// One scenario, run once for each service. The lambda in chiamate must name its parameters s and
// traccia, because NOTA uses those two names without taking them as arguments.
struct CasoServizio {
    const char* nome;
    std::function<void()> prepara;
    std::function<void(ServizioFile& s, Traccia& traccia)> chiamate;
};

// What stands in the folder afterwards: each name, its kind and its bytes.
void Cartella(Traccia& traccia) {
    std::vector<std::string> voci;
    // The iterator gives names in no fixed order, so the lines are sorted below before they join
    // the trace.
    for (const auto& v : std::filesystem::directory_iterator(".")) {
        const std::string nome = v.path().filename().string();
        // The link test comes first because is_directory and is_regular_file follow links: a link
        // to A.TXT would otherwise be listed as a file with A.TXT's bytes. Only regular files are
        // read, so a FIFO is listed as other without being opened here.
        voci.push_back(nome + (v.is_symlink()        ? " link"
                               : v.is_directory()    ? " folder"
                               : v.is_regular_file() ? " " + Leggi(nome)
                                                     : " other"));
    }
    std::sort(voci.begin(), voci.end());
    traccia.insert(traccia.end(), voci.begin(), voci.end());
}

// The folder object is made before prepara and lives until the return, so preparation, calls and
// the final listing all happen while it stands. The listing goes last in the trace, which lets one
// comparison cover both the answers and what they left on disk.
Traccia Esegui(const CasoServizio& c, ServizioFile& s) {
    CartellaTemporanea cartella;
    c.prepara();
    Traccia traccia;
    c.chiamate(s, traccia);
    Cartella(traccia);
    return traccia;
}

const CasoServizio Casi[] = {
    {"the appends", [] { ScriviTutto("A.TXT", "ab"); },
     [](ServizioFile& s, Traccia& traccia) {
         FileAperto* f = nullptr;
         bool creato = false;
         // No file has length -1, so a call that leaves the length unset shows up in the trace.
         long long lunghezza = -1;
         int ultimo = 0, errore = 0;
         char blocco[8] = {};
         NOTA(f = s.ApriInCoda("A.TXT", creato, lunghezza, ultimo, errore));
         NOTA(creato);
         NOTA(lunghezza);
         NOTA(ultimo);
         NOTA(s.Accoda(f, "c\r\n", 3));
         // A move to the start followed by an append brings out whether the append heeds the
         // position. The length and last byte noted at the next open show where the bytes went.
         NOTA(s.Sposta(f, 0, 0));
         NOTA(s.Accoda(f, "d", 1));
         NOTA(s.LeggiA(f, blocco, sizeof blocco));
         NOTA(s.Sposta(f, 1, 0));
         NOTA(s.Tronca(f));
         NOTA(s.Accoda(f, "e", 1));
         NOTA(s.Chiudi(f));
         // Its last byte as the append left it, and as another writer leaves it.
         NOTA(f = s.ApriInCoda("A.TXT", creato, lunghezza, ultimo, errore));
         NOTA(lunghezza);
         NOTA(ultimo);
         NOTA(s.Chiudi(f));
         // These four bytes, the last 0x1A (26), reach the disk without a call to the service. A
         // length or last byte remembered from its own appends would now be stale.
         ScriviTutto("A.TXT", "xyz\x1A");
         NOTA(f = s.ApriInCoda("A.TXT", creato, lunghezza, ultimo, errore));
         NOTA(lunghezza);
         NOTA(ultimo);
         // The comma expression gives NOTA a value to record whatever Scarta returns, and the
         // extra parentheses keep the preprocessor from splitting it into two macro arguments.
         NOTA((s.Scarta(f), true));
         NOTA(f = s.ApriInCoda("B.TXT", creato, lunghezza, ultimo, errore));
         NOTA(creato);
         NOTA(lunghezza);
         NOTA(ultimo);
         NOTA(s.Accoda(f, "b", 1));
         NOTA(s.Chiudi(f));
         // The handle is opened for reading and then asked to append, so the trace holds the
         // answer to a write the mode does not cover.
         NOTA(f = s.ApriManiglia("B.TXT", Accesso::Lettura, errore));
         NOTA(s.Accoda(f, "x", 1));
         NOTA(s.Chiudi(f));
     }},
    {"opens that fail",
     [] {
         std::filesystem::create_directory("LETTURE.TXT");
         // Nothing holds the other end of this FIFO, so a plain blocking open for reading only or
         // writing only would wait for ever and hang the test instead of failing it.
         mkfifo("TMP.000", 0600);
         std::filesystem::create_symlink("LETTURE.TXT", "LINK.TXT");
     },
     [](ServizioFile& s, Traccia& traccia) {
         bool creato = false;
         long long lunghezza = -1;
         int ultimo = 0, errore = 0;
         NOTA(s.ApriInCoda("LETTURE.TXT", creato, lunghezza, ultimo, errore));
         // The out parameter is noted on its own because NOTA prints errno after a call, and the
         // two need not agree.
         NOTA(errore);
         NOTA(s.ApriInCoda("TMP.000", creato, lunghezza, ultimo, errore));
         NOTA(errore);
         NOTA(s.ApriInCoda("LINK.TXT", creato, lunghezza, ultimo, errore));
         NOTA(errore);
         NOTA(s.ApriInCoda("../A.TXT", creato, lunghezza, ultimo, errore));
         NOTA(errore);
         // PRN is a device name to DOS even with an extension, while a POSIX file system would
         // take it as an ordinary file.
         NOTA(s.ApriInCoda("PRN.TXT", creato, lunghezza, ultimo, errore));
         NOTA(errore);
         NOTA(creato);
         NOTA(s.ApriManiglia("LETTURE.TXT", Accesso::Lettura, errore));
         NOTA(s.Crea("TMP.000", errore));
         NOTA(s.ApriManiglia("LINK.TXT", Accesso::Lettura, errore));
     }},
    {"names removed and changed",
     [] {
         ScriviTutto("A.TXT", "a");
         ScriviTutto("B.TXT", "b");
         std::filesystem::create_directory("DIR");
         std::filesystem::create_symlink("A.TXT", "LINK.TXT");
     },
     [](ServizioFile& s, Traccia& traccia) {
         NOTA(s.Piano("A.TXT"));
         NOTA(s.Piano("DIR"));
         NOTA(s.Piano("LINK.TXT"));
         NOTA(s.Piano("NOSUCH"));
         // The target already exists. POSIX rename would replace it and DOS would refuse, and the
         // next call tells which happened, since it needs A.TXT to be still there.
         NOTA(s.Rinomina("A.TXT", "B.TXT"));
         NOTA(s.Rinomina("A.TXT", "C.TXT"));
         NOTA(s.Rinomina("NOSUCH", "D.TXT"));
         NOTA(s.Rinomina("DIR", "E.TXT"));
         NOTA(s.Rinomina("LINK.TXT", "F.TXT"));
         NOTA(s.Rimuovi("B.TXT"));
         // The same name again, to record the answer once the first removal has had its effect.
         NOTA(s.Rimuovi("B.TXT"));
         NOTA(s.Rimuovi("DIR"));
         NOTA(s.Rimuovi("LINK.TXT"));
         NOTA(s.Rimuovi("a/b"));
     }},
    {"the handles", [] { ScriviTutto("A.TXT", "0123456789"); },
     [](ServizioFile& s, Traccia& traccia) {
         FileAperto* f = nullptr;
         int errore = 0;
         char blocco[16] = {};
         NOTA(f = s.Crea("N.TXT", errore));
         NOTA(s.ScriviA(f, "abcdef", 6));
         NOTA(s.Sposta(f, 2, 0));
         NOTA(s.LeggiA(f, blocco, 3));
         // With origins 0, 1 and 2 read as start, current and end, the position goes from 2 to 5
         // after three bytes read, then back to 4, where the cut would leave "abcd".
         NOTA(s.Sposta(f, -1, 1));
         NOTA(s.Tronca(f));
         NOTA(s.Sposta(f, 0, 2));
         // Origin 3 is none of the usual three, yet Linux lseek knows it as SEEK_DATA, so passing
         // it on unchecked need not fail.
         NOTA(s.Sposta(f, 0, 3));
         NOTA(s.Sposta(f, -10, 1));
         // This is 2 to the 32nd, one past the largest unsigned 32-bit offset. Cut to 32 bits it
         // would become 0 and look like a valid move.
         NOTA(s.Sposta(f, 0x100000000LL, 0));
         NOTA(s.Chiudi(f));
         NOTA(f = s.ApriManiglia("A.TXT", Accesso::Lettura, errore));
         NOTA(s.LeggiA(f, blocco, 16));
         // The first read asks for 16 bytes of a ten-byte file; this one starts where that left
         // off and records the answer at the end of the file.
         NOTA(s.LeggiA(f, blocco, 16));
         NOTA(s.ScriviA(f, "x", 1));
         NOTA(s.Tronca(f));
         NOTA(s.Chiudi(f));
         NOTA(f = s.ApriManiglia("A.TXT", Accesso::Scrittura, errore));
         NOTA(s.LeggiA(f, blocco, 1));
         // Two bytes go over a file of ten, so the final listing shows whether opening for writing
         // keeps the rest.
         NOTA(s.ScriviA(f, "xy", 2));
         NOTA(s.Chiudi(f));
         NOTA(f = s.ApriManiglia("A.TXT", Accesso::LetturaScrittura, errore));
         NOTA(s.Sposta(f, 0, 2));
         NOTA(s.ScriviA(f, "z", 1));
         NOTA((s.Scarta(f), true));
     }},
    {"taken back at a signal's end",
     [] {
         ScriviTutto("A.TXT", "a\r\n\x1A");
         ScriviTutto("B.TXT", "0123");
     },
     [](ServizioFile& s, Traccia& traccia) {
         FileAperto* f = nullptr;
         int errore = 0;
         bool creato = false;
         long long lunghezza = -1;
         int ultimo = 0;
         NOTA(f = s.ApriInCoda("A.TXT", creato, lunghezza, ultimo, errore));
         NOTA(s.Accoda(f, "b", 1));
         NOTA((s.Ritira(f), true));
         // C.TXT does not exist beforehand, unlike A.TXT, so the listing shows what Ritira leaves
         // of a file that the open itself made.
         NOTA(f = s.ApriInCoda("C.TXT", creato, lunghezza, ultimo, errore));
         NOTA(s.Accoda(f, "c", 1));
         NOTA((s.Ritira(f), true));
         NOTA(f = s.Crea("D.TXT", errore));
         NOTA(s.ScriviA(f, "d", 1));
         NOTA((s.Ritira(f), true));
         // Here the file existed and grows from four bytes to six through a read and write handle,
         // the counterpart to D.TXT, which Crea made.
         NOTA(f = s.ApriManiglia("B.TXT", Accesso::LetturaScrittura, errore));
         NOTA(s.Sposta(f, 0, 2));
         NOTA(s.ScriviA(f, "45", 2));
         NOTA((s.Ritira(f), true));
     }},
    {"handles that fail",
     [] {
         std::filesystem::create_directory("DIR");
         mkfifo("FIFO", 0600);
         ScriviTutto("A.TXT", "a");
         std::filesystem::create_symlink("A.TXT", "LINK.TXT");
     },
     [](ServizioFile& s, Traccia& traccia) {
         int errore = 0;
         NOTA(s.Crea("DIR", errore));
         NOTA(errore);
         NOTA(s.Crea("FIFO", errore));
         NOTA(errore);
         NOTA(s.Crea("a/b", errore));
         NOTA(errore);
         NOTA(s.ApriManiglia("NOSUCH", Accesso::Lettura, errore));
         NOTA(errore);
         NOTA(s.ApriManiglia("LINK.TXT", Accesso::Lettura, errore));
         NOTA(errore);
         NOTA(s.ApriManiglia("DIR", Accesso::Scrittura, errore));
         NOTA(errore);
         NOTA(s.ApriManiglia("FIFO", Accesso::Lettura, errore));
         NOTA(errore);
         // The stem has eleven characters where DOS allows eight. No such file exists either, so
         // only errore can tell a refused name from a missing one.
         NOTA(s.ApriManiglia("TOOLONGNAME.TXT", Accesso::LetturaScrittura, errore));
         NOTA(errore);
     }},
};

// Every call of the file service, in a folder of its own for each: the
// failing service with no fault set is the real one.
TEST(ServiziFinti, IlGuastoSenzaGuastiRispondeComeIlServizioVero) {
    for (const CasoServizio& c : Casi) {
        SCOPED_TRACE(c.nome);
        FileDosPosix vero;
        FileGuasto guasto;
        // The declarators are initialised in order, so the real service runs first. Both services
        // are new for each case, and no failure line carries over from the one before.
        const Traccia attesa = Esegui(c, vero), vista = Esegui(c, guasto);
        // The loop below indexes both traces by the length of the first, so unequal sizes must
        // stop the test here.
        ASSERT_EQ(vista.size(), attesa.size());
        for (size_t k = 0; k < attesa.size(); ++k) EXPECT_EQ(vista[k], attesa[k]);
    }
}

// The fatal file error behind the failing service with no fault set: its
// cause is the real service's word.
TEST(ServiziFinti, DietroIlGuastoLaCausaFataleResta) {
    FileGuasto guasto;
    Banco b(guasto);
    // A directory under the name the program appends to makes the open fail without any fault
    // being set.
    std::filesystem::create_directory("LETTURE.TXT");
    b.terminale.Pausa();
    Scansione(b, "CODE1");
    EXPECT_EQ(b.Esegui([] { AccumulaBarcode(); }).come, Uscita::Come::Fine);
    ASSERT_NE(b.m.causaFine, nullptr);
    // The words after the last colon are the system's own text for EISDIR.
    EXPECT_STREQ(b.m.causaFine, "LETTURE.TXT: cannot open for appending: Is a directory");
}

}  // namespace
