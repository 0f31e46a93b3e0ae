// The scanner line on a real FIFO and on a real pty pair (socat): line ends,
// bursts, over-long lines, and what arrives while the scanner is off.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Banco.h"
#include "HOST/PC/LineaScanner.h"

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
        b.m.scanner.Attiva(b.m, true);
    }
    ~Fifo() {
        if (scrittore >= 0) close(scrittore);
    }
    void Scrivi(const std::string& dati) const {
        ASSERT_EQ(write(scrittore, dati.data(), dati.size()), ssize_t(dati.size()));
    }
};

// Waits as the PC terminal does (poll on the line unless something waits),
// then makes one scanner read. Empty optional: nothing came within `ms`.
bool Leggi(Macchina& m, LineaScanner& linea, std::string& codice, int ms = 200) {
    if (!m.scanner.CodiceInAttesa() && !linea.InAttesa()) {
        pollfd p{linea.Descrittore(), POLLIN, 0};
        if (poll(&p, 1, ms) > 0) linea.Pronta(m);
    }
    unsigned char buffer[130] = {};
    if (!m.scanner.Leggi(m, buffer)) return false;
    codice.assign(reinterpret_cast<const char*>(buffer));
    return true;
}

std::vector<std::string> TuttiICodici(Macchina& m, LineaScanner& linea, int ms = 200) {
    std::vector<std::string> codici;
    std::string c;
    while (Leggi(m, linea, c, ms)) codici.push_back(c);
    return codici;
}

using Codici = std::vector<std::string>;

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
        {"LF CR is two", "A1\n\rB2\n", {"A1", "", "B2"}},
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
    EXPECT_NE(std::string(f.b.m.stato.avviso), "");
    f.b.m.stato.avviso[0] = 0;
    f.Scrivi(std::string(100, 'P') + "\nOK\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"OK"});
    EXPECT_NE(std::string(f.b.m.stato.avviso), "");
}

TEST(LineaScanner, QuelloCheArrivaASpentoVaPerso) {
    Fifo f;
    std::string c;
    // Read while off: dropped.
    f.b.m.scanner.Attiva(f.b.m, false);
    f.Scrivi("OFF1\n");
    EXPECT_FALSE(Leggi(f.b.m, f.linea, c, 50));
    // Still in the FIFO when the scanner goes on, the tail of a line in
    // progress included: dropped too.
    f.Scrivi("OFF2\nHALF");
    f.b.m.scanner.Attiva(f.b.m, true);
    f.Scrivi("-REST\nON\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"ON"});
    // Held back behind a waiting code, then the scanner goes off and on:
    // neither the code nor the held lines are decoded.
    f.Scrivi("H1\nH2\nH3\n");
    pollfd p{f.linea.Descrittore(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    f.linea.Pronta(f.b.m);
    EXPECT_TRUE(f.b.m.scanner.CodiceInAttesa());
    EXPECT_TRUE(f.linea.InAttesa());
    f.b.m.scanner.Attiva(f.b.m, false);
    EXPECT_FALSE(f.linea.InAttesa());
    f.b.m.scanner.Attiva(f.b.m, true);
    f.Scrivi("AFTER\n");
    EXPECT_EQ(TuttiICodici(f.b.m, f.linea, 50), Codici{"AFTER"});
}

namespace {

// A pty pair made by socat, as a scanner in USB-COM mode would appear.
struct CoppiaPty {
    pid_t socat = -1;
    std::string scanner, altro;

    explicit CoppiaPty(const std::string& cartella) : scanner(cartella + "/ttyS"), altro(cartella + "/ttyP") {
        socat = fork();
        if (socat == 0) {
            execlp("socat", "socat", ("pty,raw,echo=0,link=" + scanner).c_str(),
                   ("pty,raw,echo=0,link=" + altro).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int k = 0; k < 500 && (access(scanner.c_str(), F_OK) || access(altro.c_str(), F_OK)); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~CoppiaPty() {
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
    }
};

}  // namespace

TEST(LineaScanner, SuUnaCoppiaPtyInModoRaw) {
    Banco b;
    CoppiaPty pty(b.cartella.percorso);
    ASSERT_EQ(access(pty.scanner.c_str(), F_OK), 0) << "socat made no pty pair";
    LineaScanner linea;
    char errore[128];
    ASSERT_TRUE(linea.Apri(pty.scanner.c_str(), 19200, errore, sizeof errore)) << errore;
    b.m.Aggiungi(&linea);
    b.m.scanner.Attiva(b.m, true);
    int lato = open(pty.altro.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lato, 0);
    // CR stays CR, ^C and ESC are bytes of a code: nothing is cooked.
    std::string dati = "P1\r\nP\x03\x1b" "2\rP3\n";
    ASSERT_EQ(write(lato, dati.data(), dati.size()), ssize_t(dati.size()));
    EXPECT_EQ(TuttiICodici(b.m, linea, 500), (Codici{"P1", "P\x03\x1b" "2", "P3"}));
    close(lato);
}

TEST(LineaScanner, UnFileQualunqueNonEUnaLinea) {
    Banco b;
    ScriviTutto("PLAIN", "x");
    LineaScanner linea;
    char errore[128] = "";
    EXPECT_FALSE(linea.Apri("PLAIN", 9600, errore, sizeof errore));
    EXPECT_NE(std::string(errore).find("M90_SCANNER"), std::string::npos);
    EXPECT_FALSE(linea.Apri("MISSING", 9600, errore, sizeof errore));
    EXPECT_EQ(linea.Descrittore(), -1);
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
        return b.m.scanner.Riga(b.m, reinterpret_cast<const unsigned char*>(codice), std::strlen(codice));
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
