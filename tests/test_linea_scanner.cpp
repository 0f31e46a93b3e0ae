// The scanner line on a real FIFO and on a real pty pair (socat): line ends,
// bursts, over-long lines, what arrives while the scanner is off, codes that
// come at different moments, and a device that goes away and comes back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Banco.h"
#include "HOST/PC/LineaScanner.h"
#include "Pty.h"

namespace {

// A scanner line on a FIFO of the test folder, with its writing end.
struct Fifo {
    Banco b;
    LineaScanner linea;
    int scrittore = -1;

    Fifo() {
        EXPECT_EQ(mkfifo("SCANNER", 0600), 0);
        char errore[128];
        EXPECT_TRUE(linea.Apri("SCANNER", 9600, errore, sizeof errore)) << errore;
        scrittore = open("SCANNER", O_WRONLY | O_CLOEXEC);
        b.m.Aggiungi(&linea);
        b.m.scanner.Aggiungi(&linea);
        b.m.scanner.Attiva(true);
    }
    ~Fifo() {
        if (scrittore >= 0) close(scrittore);
    }
    void Scrivi(const std::string& dati) const {
        ASSERT_EQ(write(scrittore, dati.data(), dati.size()), ssize_t(dati.size()));
    }
};

// One wait on what the line asks for, as the machine's does it, at most `ms`
// milliseconds (or until the line's own moment): true when it woke on
// something, which the line was handed.
bool Sveglia(Macchina& m, LineaScanner& linea, long long ms) {
    Attesa a;
    linea.Aspetta(a);
    const long long ora = Macchina::Adesso();
    long long limite = ora + ms * 1000000LL;
    if (a.fino >= 0 && a.fino < limite) limite = a.fino;
    const long long resta = limite > ora ? limite - ora : 0;
    timespec t{time_t(resta / 1000000000LL), long(resta % 1000000000LL)};
    const int n = ppoll(a.fd, nfds_t(a.quanti), &t, nullptr);
    const bool scaduto = a.fino >= 0 && Macchina::Adesso() >= a.fino;
    if (n <= 0 && !scaduto) return false;
    if (n <= 0)
        for (int k = 0; k < a.quanti; ++k) a.fd[k].revents = 0;
    linea.Pronto(m, a, scaduto);
    return true;
}

// Waits as the PC terminal does (poll on the line unless something waits),
// and makes a scanner read after each wake, until one gives a code. False:
// nothing came within `ms`. A wake need not bring a code: the line's own
// changes (a watch put away) wake the wait too.
bool Leggi(Macchina& m, LineaScanner& linea, std::string& codice, int ms = 200) {
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        unsigned char buffer[130] = {};
        if (m.scanner.Leggi(buffer)) {
            codice.assign(reinterpret_cast<const char*>(buffer));
            return true;
        }
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(fine - std::chrono::steady_clock::now()).count();
        if (resta <= 0 || linea.InAttesa()) return false;
        Sveglia(m, linea, resta);
    }
}

std::vector<std::string> TuttiICodici(Macchina& m, LineaScanner& linea, int ms = 200) {
    std::vector<std::string> codici;
    std::string c;
    while (Leggi(m, linea, c, ms)) codici.push_back(c);
    return codici;
}

using Codici = std::vector<std::string>;

// Lets the line take what comes, as the waits of the program do, until
// `fatto` holds; false when it never does within 20 s.
template <class Condizione>
bool FinoA(Macchina& m, LineaScanner& linea, Condizione fatto) {
    for (int k = 0; k < 200 && !fatto(); ++k) Sveglia(m, linea, 100);
    return fatto();
}

// Once what is pending has been taken, what the line waits on wakes no
// wait: true when a wait on it sleeps its whole time.
bool Quieta(Macchina& m, LineaScanner& linea) {
    for (int k = 0; k < 20; ++k)
        if (!Sveglia(m, linea, 300)) return true;
    return false;
}

bool Contiene(const char* testo, const char* parte) { return std::strstr(testo, parte) != nullptr; }

// Lets the line take what comes for `ms` milliseconds, as the waits of the
// program do: long enough for a line that comes back to be taken up.
void Lascia(Macchina& m, LineaScanner& linea, int ms) {
    const auto fine = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto ora = std::chrono::steady_clock::now(); ora < fine; ora = std::chrono::steady_clock::now()) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fine - ora).count();
        Sveglia(m, linea, resta + 1);
    }
}

// Puts a symbolic link to `bersaglio` at `nome` in one step, as `ln -sf`
// followed by a rename does.
void Punta(const std::string& nome, const std::string& bersaglio) {
    const std::string nuovo = nome + ".nuovo";
    unlink(nuovo.c_str());
    ASSERT_EQ(symlink(bersaglio.c_str(), nuovo.c_str()), 0);
    ASSERT_EQ(rename(nuovo.c_str(), nome.c_str()), 0);
}

// Standard input on another file for a while, as it was again at the end.
struct Ingresso0 {
    int vecchio = dup(STDIN_FILENO);
    explicit Ingresso0(int fd) { dup2(fd, STDIN_FILENO); }
    ~Ingresso0() {
        dup2(vecchio, STDIN_FILENO);
        close(vecchio);
    }
};

bool Cotto(int fd) {
    termios t;
    return tcgetattr(fd, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

}  // namespace

TEST(LineaScanner, FineRigaLFCRoCRLF) {
    struct {
        const char* nome;
        std::string dati;
        Codici codici;
    } casi[] = {
        {"LF", "A1\nB2\n", {"A1", "B2"}},
        {"CR", "A1\rB2\r", {"A1", "B2"}},
        {"CR LF is one end", "A1\r\nB2\r\n", {"A1", "B2"}},
        // An empty line is no code, whatever made it: a scanner that ends
        // its codes with LF CR, a stray CR, lines that are only line ends.
        {"LF CR is one end too", "A1\n\rB2\n\r", {"A1", "B2"}},
        {"a stray CR", "A1\r\rB2\n\r\n", {"A1", "B2"}},
        {"empty lines", "\n\nA1\n\r\n\n", {"A1"}},
        {"a line without its end is no code yet", "A1\nB2", {"A1"}},
        {"bytes as they come", "\x1b[2J\x03\x7f\xc9\n", {"\x1b[2J\x03\x7f\xc9"}},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Fifo f;
        f.Scrivi(caso.dati);
        EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), caso.codici);
    }
}

TEST(LineaScanner, CRLFDivisoTraDueLetture) {
    Fifo f;
    f.Scrivi("A1\r");
    std::string c;
    ASSERT_TRUE(Leggi(f.b.m, f.linea, c));
    EXPECT_EQ(c, "A1");
    f.Scrivi("\nB2\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"B2"});
}

TEST(LineaScanner, UnoScrittoreCheChiudeNonFinisceLaLinea) {
    Fifo f;
    close(f.scrittore);
    f.scrittore = -1;
    std::string c;
    EXPECT_FALSE(Leggi(f.b.m, f.linea, c, 50));  // no end of file to wake on
    int altro = open("SCANNER", O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(write(altro, "AGAIN\n", 6), 6);
    close(altro);
    ASSERT_TRUE(Leggi(f.b.m, f.linea, c));
    EXPECT_EQ(c, "AGAIN");
}

TEST(LineaScanner, UnaRafficaArrivaInOrdineUnCodicePerLettura) {
    // Far more than the line's own buffer and the kernel's: the writer is
    // held back and nothing is lost.
    Fifo f;
    const int quanti = 20000;
    std::thread scrittore([&f] {
        std::string tutto;
        for (int k = 0; k < quanti; ++k) tutto += "C" + std::to_string(k) + (k % 3 ? "\n" : "\r\n");
        size_t fatto = 0;
        while (fatto < tutto.size()) {
            ssize_t n = write(f.scrittore, tutto.data() + fatto, tutto.size() - fatto);
            if (n <= 0) break;
            fatto += size_t(n);
        }
    });
    Codici codici = TuttiICodici(f.b.m, f.linea, 1000);
    scrittore.join();
    ASSERT_EQ(codici.size(), size_t(quanti));
    for (int k = 0; k < quanti; ++k) ASSERT_EQ(codici[k], "C" + std::to_string(k));
}

TEST(LineaScanner, UnaRigaPiuLungaDi129ByteNonECodice) {
    Fifo f;
    std::string lunga(130, 'L'), giusta(129, 'G');
    f.Scrivi(lunga + "\n" + giusta + "\r\n");
    f.Scrivi(std::string(100, 'P'));  // over-long across two reads
    std::string c;
    ASSERT_TRUE(Leggi(f.b.m, f.linea, c));
    EXPECT_EQ(c, giusta);
    EXPECT_NE(std::string(f.b.m.avvisi.Evento()), "");
    f.b.m.avvisi.TastoPreso();
    f.Scrivi(std::string(100, 'P') + "\nOK\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"OK"});
    EXPECT_NE(std::string(f.b.m.avvisi.Evento()), "");
}

TEST(LineaScanner, QuelloCheArrivaASpentoVaPerso) {
    Fifo f;
    std::string c;
    // Read while off: dropped.
    f.b.m.scanner.Attiva(false);
    f.Scrivi("OFF1\n");
    EXPECT_FALSE(Leggi(f.b.m, f.linea, c, 50));
    // Still in the FIFO when the scanner goes on, the tail of a line in
    // progress included: dropped too.
    f.Scrivi("OFF2\nHALF");
    f.b.m.scanner.Attiva(true);
    f.Scrivi("-REST\nON\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"ON"});
    // Held back behind a waiting code, then the scanner goes off and on:
    // neither the code nor the held lines are decoded.
    f.Scrivi("H1\nH2\nH3\n");
    ASSERT_TRUE(Sveglia(f.b.m, f.linea, 1000));
    EXPECT_TRUE(f.b.m.scanner.CodiceInAttesa());
    EXPECT_TRUE(f.linea.InAttesa());
    f.b.m.scanner.Attiva(false);
    EXPECT_FALSE(f.linea.InAttesa());
    f.b.m.scanner.Attiva(true);
    f.Scrivi("AFTER\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"AFTER"});
}

namespace {

// A pty pair made by socat, as a scanner in USB-COM mode would appear: the
// scanner's line and its other end.
struct CoppiaScanner : CoppiaPty {
    explicit CoppiaScanner(const std::string& cartella) : CoppiaPty(cartella + "/ttyS", cartella + "/ttyP") {}
    const std::string& scanner = a;
    const std::string& altro = b;
};

void ScriviSu(int fd, const std::string& dati) { ASSERT_EQ(write(fd, dati.data(), dati.size()), ssize_t(dati.size())); }

}  // namespace

TEST(LineaScanner, SuUnaCoppiaPtyInModoRaw) {
    Banco b;
    CoppiaScanner pty(b.cartella.percorso);
    ASSERT_EQ(access(pty.scanner.c_str(), F_OK), 0) << "socat made no pty pair";
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri(pty.scanner.c_str(), 19200, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Aggiungi(&linea);
    b.m.scanner.Attiva(true);
    int lato = open(pty.altro.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lato, 0);
    // CR stays CR, ^C and ESC are bytes of a code: nothing is cooked.
    std::string dati =
        "P1\r\nP\x03\x1b"
        "2\rP3\n";
    ASSERT_EQ(write(lato, dati.data(), dati.size()), ssize_t(dati.size()));
    EXPECT_EQ(TuttiICodici(b.m, linea, 500), (Codici{"P1",
                                                     "P\x03\x1b"
                                                     "2",
                                                     "P3"}));
    close(lato);
}

// A terminal device gets back the mode it had, as `stty -g` tells it, when
// the line closes and when the program ends by exit, which runs no
// destructor.
TEST(LineaScanner, UnaPtyRiavraIlSuoModo) {
    for (const bool conExit : {false, true}) {
        SCOPED_TRACE(conExit ? "the program's exit" : "the line closed");
        CartellaTemporanea cartella;
        Pty pty;
        ASSERT_FALSE(pty.percorso.empty()) << "no pty";
        const std::string prima = ModoStty(pty.percorso);
        ASSERT_FALSE(prima.empty()) << "stty cannot read " << pty.percorso;
        std::string durante;
        if (conExit) {
            pid_t figlio = fork();
            if (figlio == 0) {
                // Never destroyed, as the program's, which lives in main.
                auto* linea = new LineaScanner;
                char errore[128];
                if (!linea->Apri(pty.percorso.c_str(), 19200, errore, sizeof errore)) _exit(2);
                std::exit(ModoStty(pty.percorso) != prima ? 0 : 3);
            }
            int stato = 0;
            ASSERT_EQ(waitpid(figlio, &stato, 0), figlio);
            ASSERT_TRUE(WIFEXITED(stato));
            EXPECT_EQ(WEXITSTATUS(stato), 0) << "2: the line did not open; 3: it was not set raw";
        } else {
            LineaScanner linea;
            char errore[128];
            ASSERT_TRUE(linea.Apri(pty.percorso.c_str(), 19200, errore, sizeof errore)) << errore;
            durante = ModoStty(pty.percorso);
            EXPECT_NE(durante, prima) << "the line is not raw";
        }
        EXPECT_EQ(ModoStty(pty.percorso), prima);
    }
}

TEST(LineaScanner, SuUnaPtyICodiciScrittiAMomentiDiversiArrivanoTutti) {
    // A tty line with no bytes at the moment reads 0 bytes: that is no
    // hang-up, and the codes after the first keep coming.
    Banco b;
    CoppiaScanner pty(b.cartella.percorso);
    ASSERT_EQ(access(pty.scanner.c_str(), F_OK), 0) << "socat made no pty pair";
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri(pty.scanner.c_str(), 19200, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Aggiungi(&linea);
    b.m.scanner.Attiva(true);
    int lato = open(pty.altro.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lato, 0);
    struct {
        const char* dati;
        const char* codice;  // nullptr: the line is not whole yet
    } passi[] = {
        {"P1\n", "P1"}, {"P2\r", "P2"}, {"P3", nullptr}, {"3\r\n", "P33"}, {"P4\n", "P4"}, {"P5\n", "P5"},
    };
    for (const auto& passo : passi) {
        SCOPED_TRACE(passo.dati);
        ScriviSu(lato, passo.dati);
        std::string c;
        if (passo.codice) {
            ASSERT_TRUE(Leggi(b.m, linea, c, 5000));
            EXPECT_EQ(c, passo.codice);
        } else {
            EXPECT_FALSE(Leggi(b.m, linea, c, 300));
        }
    }
    EXPECT_EQ(TuttiICodici(b.m, linea, 50), Codici{});
    EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::LineaScanner), "");
    EXPECT_STREQ(b.m.avvisi.Evento(), "");
    close(lato);
}

TEST(LineaScanner, UnaPtyCheSeNeVaLoDiceEPoiTornaDaSola) {
    Banco b;
    CoppiaScanner pty(b.cartella.percorso);
    ASSERT_EQ(access(pty.scanner.c_str(), F_OK), 0) << "socat made no pty pair";
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri(pty.scanner.c_str(), 19200, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Aggiungi(&linea);
    b.m.scanner.Attiva(true);
    int lato = open(pty.altro.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lato, 0);
    ScriviSu(lato, "BEFORE\n");
    std::string c;
    ASSERT_TRUE(Leggi(b.m, linea, c, 5000));
    EXPECT_EQ(c, "BEFORE");
    ScriviSu(lato, "HALF");  // cut by the hang-up: never a code
    EXPECT_FALSE(Leggi(b.m, linea, c, 300));
    close(lato);

    pty.Ferma();
    ASSERT_TRUE(FinoA(b.m, linea, [&b] { return b.m.avvisi.Stato(Avvisi::LineaScanner)[0] != 0; }))
        << "the line's end went unnoticed";
    EXPECT_TRUE(Contiene(b.m.avvisi.Stato(Avvisi::LineaScanner), "gone")) << b.m.avvisi.Stato(Avvisi::LineaScanner);
    // The hung-up line is out of the wait: it would wake it for nothing.
    EXPECT_TRUE(Quieta(b.m, linea));
    EXPECT_TRUE(Contiene(b.m.avvisi.Stato(Avvisi::LineaScanner), "gone")) << "a condition stays while it holds";

    pty.Avvia();
    ASSERT_EQ(access(pty.altro.c_str(), F_OK), 0) << "socat made no pty pair";
    ASSERT_TRUE(FinoA(b.m, linea, [&b] { return b.m.avvisi.Stato(Avvisi::LineaScanner)[0] == 0; }))
        << "the line was not taken up again";
    EXPECT_TRUE(Contiene(b.m.avvisi.Evento(), "back")) << b.m.avvisi.Evento();
    // Taken up as it was first opened: raw, at its speed.
    int vista = open(pty.scanner.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(vista, 0);
    termios t;
    ASSERT_EQ(tcgetattr(vista, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
    close(vista);
    lato = open(pty.altro.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lato, 0);
    ScriviSu(lato, "AFTER\r");
    ASSERT_TRUE(Leggi(b.m, linea, c, 5000));
    EXPECT_EQ(c, "AFTER");
    ScriviSu(lato, "\nLATER\n");
    ASSERT_TRUE(Leggi(b.m, linea, c, 5000));
    EXPECT_EQ(c, "LATER");
    EXPECT_EQ(TuttiICodici(b.m, linea, 50), Codici{});
    close(lato);
}

TEST(LineaScanner, UnaFifoRifattaColloStessoNomeEPresa) {
    // A FIFO held open for reading and writing never hangs up: only its
    // name in the folder says that it went and that another stands there.
    struct {
        const char* nome;
        bool sparisce;  // the name names nothing for a while
    } casi[] = {
        {"removed, then made again", true},
        {"another FIFO renamed over it", false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Fifo f;
        f.Scrivi("F1\n");
        std::string c;
        ASSERT_TRUE(Leggi(f.b.m, f.linea, c, 5000));
        EXPECT_EQ(c, "F1");
        close(f.scrittore);
        f.scrittore = -1;
        if (caso.sparisce) {
            ASSERT_EQ(unlink("SCANNER"), 0);
            ASSERT_TRUE(FinoA(f.b.m, f.linea, [&f] { return f.b.m.avvisi.Stato(Avvisi::LineaScanner)[0] != 0; }));
            EXPECT_TRUE(Contiene(f.b.m.avvisi.Stato(Avvisi::LineaScanner), "gone"))
                << f.b.m.avvisi.Stato(Avvisi::LineaScanner);
            ASSERT_EQ(mkfifo("SCANNER", 0600), 0);
        } else {
            ASSERT_EQ(mkfifo("NEW", 0600), 0);
            ASSERT_EQ(rename("NEW", "SCANNER"), 0);
        }
        // A writer opens at once only when the line reads the new FIFO.
        ASSERT_TRUE(FinoA(f.b.m, f.linea, [&f] {
            f.scrittore = open("SCANNER", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return f.scrittore >= 0;
        })) << "the new FIFO was not taken up";
        EXPECT_STREQ(f.b.m.avvisi.Stato(Avvisi::LineaScanner), "");
        f.Scrivi("F2\n");
        EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 1000), Codici{"F2"});
    }
}

TEST(LineaScanner, UnCollegamentoRipuntatoAUnAltraFifoNeFaLaLinea) {
    // The path is a link: pointed at another FIFO while the line is up,
    // the line is that FIFO from then on, though nothing happened to the
    // FIFO it was.
    Banco b;
    ASSERT_EQ(mkfifo("A", 0600), 0);
    ASSERT_EQ(mkfifo("B", 0600), 0);
    ASSERT_EQ(symlink("A", "SCANNER"), 0);
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri("SCANNER", 9600, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Aggiungi(&linea);
    b.m.scanner.Attiva(true);
    Punta("SCANNER", "B");
    int scrittore = -1;
    ASSERT_TRUE(FinoA(b.m, linea, [&scrittore] {
        scrittore = open("B", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return scrittore >= 0;
    })) << "the FIFO the link names now was not taken up";
    ASSERT_EQ(write(scrittore, "B1\n", 3), 3);
    EXPECT_EQ(TuttiICodici(b.m, linea, 1000), Codici{"B1"});
    close(scrittore);
}

TEST(LineaScanner, SenzaLaSuaCartellaLaLineaTornaQuandoCeDiNuovo) {
    // The folder that holds the name can go too (as the folder of the
    // by-id links of serial devices does with the last device): nothing
    // to watch then, the line is looked for once a second.
    Banco b;
    ASSERT_EQ(mkdir("serie", 0700), 0);
    ASSERT_EQ(mkfifo("serie/SCANNER", 0600), 0);
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri("serie/SCANNER", 9600, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Aggiungi(&linea);
    b.m.scanner.Attiva(true);
    ASSERT_EQ(unlink("serie/SCANNER"), 0);
    ASSERT_EQ(rmdir("serie"), 0);
    ASSERT_TRUE(FinoA(b.m, linea, [&b] { return b.m.avvisi.Stato(Avvisi::LineaScanner)[0] != 0; }));
    ASSERT_EQ(mkdir("serie", 0700), 0);
    ASSERT_EQ(mkfifo("serie/SCANNER", 0600), 0);
    int scrittore = -1;
    ASSERT_TRUE(FinoA(b.m, linea, [&scrittore] {
        scrittore = open("serie/SCANNER", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return scrittore >= 0;
    })) << "the new FIFO was not taken up";
    EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::LineaScanner), "");
    ASSERT_EQ(write(scrittore, "S1\n", 3), 3);
    EXPECT_EQ(TuttiICodici(b.m, linea, 1000), Codici{"S1"});
    close(scrittore);
}

TEST(LineaScanner, UnaLineaRipresaPassaIControlliDellAvvio) {
    // What the path names when the line comes back is taken up only if it
    // would have been at start: no FIFO for a tty nor a tty for a FIFO,
    // never the program's own terminal or another session's, whose keys
    // would become readings and whose mode would be left raw.
    enum Cosa { UnaFifo, UnaPtyLibera, UnaPtyAltrui, UnaPtyPresaPocoDopo, IlTerminaleProprio };
    const struct {
        const char* nome;
        Cosa prima, dopo;
        bool ripresa;
    } casi[] = {
        {"a pty, back as a pty", UnaPtyLibera, UnaPtyLibera, true},
        {"a FIFO, back as a FIFO", UnaFifo, UnaFifo, true},
        {"a FIFO, back as a pty", UnaFifo, UnaPtyLibera, false},
        {"a pty, back as a FIFO", UnaPtyLibera, UnaFifo, false},
        {"a pty, back as another session's terminal", UnaPtyLibera, UnaPtyAltrui, false},
        // As a terminal window's: its shell takes it just after it appears.
        {"a pty, back as a pty that a session takes a moment later", UnaPtyLibera, UnaPtyPresaPocoDopo, false},
        {"a pty, back as the program's own terminal", UnaPtyLibera, IlTerminaleProprio, false},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        Pty primo, secondo;
        ASSERT_FALSE(primo.percorso.empty() || secondo.percorso.empty());
        if (caso.prima == UnaFifo) {
            ASSERT_EQ(mkfifo("SCANNER", 0600), 0);
        } else {
            Punta("SCANNER", primo.percorso);
        }
        LineaScanner linea;
        char errore[256];
        ASSERT_TRUE(linea.Apri("SCANNER", 9600, errore, sizeof errore)) << errore;
        b.m.Aggiungi(&linea);
        b.m.scanner.Aggiungi(&linea);
        b.m.scanner.Attiva(true);

        // Gone: the FIFO removed, the pty's other end closed.
        if (caso.prima == UnaFifo) {
            ASSERT_EQ(unlink("SCANNER"), 0);
        } else {
            primo.Chiudi();
        }
        ASSERT_TRUE(FinoA(b.m, linea, [&b] { return b.m.avvisi.Stato(Avvisi::LineaScanner)[0] != 0; }));

        std::unique_ptr<SessioneAltrui> shell;
        std::unique_ptr<Ingresso0> ingresso;
        if (caso.dopo == UnaFifo) {
            unlink("SCANNER");
            ASSERT_EQ(mkfifo("SCANNER", 0600), 0);
        } else {
            if (caso.dopo == UnaPtyAltrui) {
                shell = std::make_unique<SessioneAltrui>(secondo.percorso);
                ASSERT_GT(shell->figlio, 0) << "no session took the pty";
            } else if (caso.dopo == IlTerminaleProprio) {
                // The program's own terminal: its standard input, for the
                // time of the case.
                int lato = open(secondo.percorso.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
                ASSERT_GE(lato, 0);
                ingresso = std::make_unique<Ingresso0>(lato);
                close(lato);
            }
            Punta("SCANNER", secondo.percorso);
            if (caso.dopo == UnaPtyPresaPocoDopo) {
                Lascia(b.m, linea, 200);
                shell = std::make_unique<SessioneAltrui>(secondo.percorso);
                ASSERT_GT(shell->figlio, 0) << "no session took the pty";
            }
        }
        if (caso.ripresa) {
            EXPECT_TRUE(FinoA(b.m, linea, [&b] { return b.m.avvisi.Stato(Avvisi::LineaScanner)[0] == 0; }))
                << "the line was not taken up again";
        } else {
            // Longer than a terminal device waits before it is taken.
            Lascia(b.m, linea, 2500);
            EXPECT_TRUE(Contiene(b.m.avvisi.Stato(Avvisi::LineaScanner), "gone"))
                << b.m.avvisi.Stato(Avvisi::LineaScanner);
        }
        // What is written there next becomes a reading only on a line taken up.
        if (caso.dopo == UnaFifo) {
            int scrittore = open("SCANNER", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_EQ(scrittore >= 0, caso.ripresa) << "a writer opens only when the line reads the FIFO";
            if (scrittore >= 0) {
                ASSERT_EQ(write(scrittore, "TYPED\n", 6), 6);
                close(scrittore);
            }
        } else {
            EXPECT_EQ(Cotto(secondo.padrone), !caso.ripresa) << "raw only when taken as the line";
            ASSERT_EQ(write(secondo.padrone, "TYPED\r", 6), 6);
        }
        EXPECT_EQ(TuttiICodici(b.m, linea, 300), caso.ripresa ? Codici{"TYPED"} : Codici{});
    }
}

// A line opens at each speed that the settings take, the lowest and the
// highest too, and at no other.
TEST(LineaScanner, LeVelocitaDelleImpostazioni) {
    CartellaTemporanea cartella;
    Pty pty;
    ASSERT_FALSE(pty.percorso.empty()) << "no pty";
    const struct {
        long baud;
        speed_t codice;
    } casi[] = {{1200, B1200}, {9600, B9600}, {115200, B115200}, {230400, B230400}, {9601, B0}, {460800, B0}};
    for (const auto& c : casi) {
        LineaScanner linea;
        char errore[128] = "";
        const bool aperta = linea.Apri(pty.percorso.c_str(), c.baud, errore, sizeof errore);
        EXPECT_EQ(aperta, c.codice != B0) << c.baud << ": " << errore;
        if (!aperta) {
            EXPECT_NE(std::string(errore).find("not a serial speed"), std::string::npos) << errore;
            continue;
        }
        termios t;
        ASSERT_EQ(tcgetattr(pty.padrone, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.codice) << c.baud;
    }
}

TEST(LineaScanner, UnFileQualunqueNonEUnaLinea) {
    Banco b;
    ScriviTutto("PLAIN", "x");
    LineaScanner linea;
    char errore[128] = "";
    EXPECT_FALSE(linea.Apri("PLAIN", 9600, errore, sizeof errore));
    EXPECT_NE(std::string(errore).find("M90_SCANNER"), std::string::npos);
    EXPECT_FALSE(linea.Apri("MISSING", 9600, errore, sizeof errore));
    Attesa a;
    linea.Aspetta(a);
    EXPECT_EQ(a.quanti, 0);
    EXPECT_LT(a.fino, 0);
}

namespace {

int LetturaFirmware(unsigned char* buffer) {
    Registri r, out;
    r.ah(0x50);
    r.ds = Segmento(buffer);
    r.dx = Offset(buffer);
    Int86(0x21, r, out);
    return out.al();
}

void Accendi(int acceso) {
    Registri r, out;
    r.ah(0x51);
    r.al(uint8_t(acceso));
    Int86(0x21, r, out);
}

}  // namespace

TEST(LineaScanner, IlFirmwareTieneUnCodiceFinoAllaLettura) {
    Banco b;
    unsigned char buffer[130] = {};
    auto riga = [&b](const char* codice) {
        return b.m.scanner.Riga(reinterpret_cast<const unsigned char*>(codice), std::strlen(codice));
    };
    riga("OFF");  // off: dropped
    Accendi(1);
    EXPECT_EQ(LetturaFirmware(buffer), 1);
    EXPECT_TRUE(riga("ONE"));
    EXPECT_FALSE(riga("TWO"));  // the slot is taken: the source keeps it
    EXPECT_EQ(LetturaFirmware(buffer), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "ONE");
    EXPECT_EQ(LetturaFirmware(buffer), 1);
    EXPECT_TRUE(riga("LOST"));
    Accendi(0);  // off forgets the code not read
    Accendi(1);
    EXPECT_EQ(LetturaFirmware(buffer), 1);
}
