// One program at a time on a disk folder: another process that holds it
// keeps a second one out, naming itself; its death, even by SIGKILL, frees
// the folder at once; and the lock's file is no file of the DOS disk.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Banco.h"
#include "HOST/PC/Disco.h"
#include "HOST/PC/FileDosPosix.h"

namespace {

// A process that takes the current folder and holds it until it is killed.
struct Occupante {
    pid_t pid = -1;
    bool preso = false;

    Occupante() {
        int tubo[2];
        if (pipe(tubo) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(tubo[0]);
            Disco d;
            char errore[160];
            const char esito = d.Prendi(errore, sizeof errore) ? 'y' : 'n';
            if (write(tubo[1], &esito, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(tubo[1]);
        char esito = 0;
        preso = pid > 0 && read(tubo[0], &esito, 1) == 1 && esito == 'y';
        close(tubo[0]);
    }
    // SIGKILL: nothing of the program runs at its end.
    void Uccidi() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Occupante() { Uccidi(); }
};

std::string Rifiuto() {
    Disco d;
    char errore[160] = "";
    return d.Prendi(errore, sizeof errore) ? std::string() : std::string(errore);
}

std::string ConPid(pid_t pid) {
    return "M90: this folder is the disk of another terminal program (PID " + std::to_string(pid) + ")";
}

}  // namespace

TEST(Disco, UnSecondoProgrammaERifiutatoFinoAllaMorteDelPrimo) {
    Banco b;
    {
        Occupante primo;
        ASSERT_TRUE(primo.preso);
        EXPECT_EQ(Rifiuto(), ConPid(primo.pid));
        EXPECT_EQ(Rifiuto(), ConPid(primo.pid));  // a refusal takes nothing
        primo.Uccidi();
        EXPECT_EQ(Rifiuto(), "");
    }
    // The folder held here: a process started after it is refused.
    Disco d;
    char errore[160];
    ASSERT_TRUE(d.Prendi(errore, sizeof errore));
    Occupante secondo;
    EXPECT_FALSE(secondo.preso);
}

// The lock's file is none that the DOS file service names: the programs
// and a guest (whose names come in capitals) cannot open, write or remove it.
TEST(Disco, IlFileDelBloccoNonEUnFileDos) {
    Banco b;
    Disco d;
    char errore[160];
    ASSERT_TRUE(d.Prendi(errore, sizeof errore));
    EXPECT_FALSE(NomeDos(FileDelDisco));
    for (const char* nome : {FileDelDisco, ".M90-DISCO.LOCK"}) {
        SCOPED_TRACE(nome);
        for (const char* modo : {"rb", "rt", "wt", "at"}) EXPECT_EQ(ApriFile(nome, modo), nullptr) << modo;
        EXPECT_EQ(RimuoviFile(nome), -1);
        EXPECT_EQ(RinominaFile(nome, "PRESO.TXT"), -1);
        int e = 0;
        EXPECT_EQ(b.m.file.ApriManiglia(nome, ServizioFile::Accesso::LetturaScrittura, e), nullptr);
        EXPECT_EQ(b.m.file.Crea(nome, e), nullptr);
    }
    EXPECT_TRUE(Esiste(FileDelDisco));
    EXPECT_FALSE(Esiste("PRESO.TXT"));
}

// A folder the program may not write in: with no lock file it runs without
// one; with one that another user left (here: made unwritable), the lock
// is taken through a descriptor that only reads, and keeps others out as
// wholly.
TEST(Disco, CartellaDiSolaLettura) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder: run as an ordinary user (ctest does)";
    Banco b;
    ASSERT_EQ(chmod(".", 0555), 0);
    EXPECT_EQ(Rifiuto(), "");
    EXPECT_FALSE(Esiste(FileDelDisco));

    ASSERT_EQ(chmod(".", 0755), 0);
    {
        Occupante primo;
        ASSERT_TRUE(primo.preso);
    }
    ASSERT_EQ(chmod(FileDelDisco, 0444), 0);
    ASSERT_EQ(chmod(".", 0555), 0);
    Occupante primo;
    ASSERT_TRUE(primo.preso);
    EXPECT_EQ(Rifiuto(), ConPid(primo.pid));
    primo.Uccidi();
    Disco d;
    char errore[160];
    ASSERT_TRUE(d.Prendi(errore, sizeof errore));
    Occupante secondo;
    EXPECT_FALSE(secondo.preso);
    ASSERT_EQ(chmod(".", 0755), 0);
}
