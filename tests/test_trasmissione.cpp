// Transmission: the filtered copy and the names around the transfer, with a
// stand-in PC; then the real C-Kermit server with a real C-Kermit PC (the
// office script) over TCP and over a pty pair, the wait without a PC, and
// the lock of the server to its folder.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Attesi.h"
#include "Banco.h"
#include "FileGuasto.h"
#include "PCFinto.h"
#include "HOST/PC/Kermit.h"
#include "MAGAZ/Trasmissione.h"

namespace {

struct CasoFiltro {
    const char* nome;
    std::string letture, filtrata;
};

TEST(Filtro, TogliSoloLeParentesi) {
    const CasoFiltro casi[] = {
        {"dentro e attorno ai codici", "[AB]12[3]45678901\r\nX]Y[Z         \r\n", "AB12345678901\r\nXYZ         \r\n"},
        {"una riga di sole parentesi", "A\r\n[][]]]\r\nB\r\n", "A\r\n\r\nB\r\n"},
        {"nessuna parentesi: byte per byte", "0123456789ABCD\r\n\xe8\x8d  (x){y}  \r\n", "0123456789ABCD\r\n\xe8\x8d  (x){y}  \r\n"},
        {"file vuoto", "", ""},
        {"0x1A a meta", "AB\r\nC[D]\x1A" "EF\r\n", "AB\r\nCD"},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.nome);
        Banco b;
        PCFinto pc;
        b.m.kermit = &pc;
        const std::string& atteso = caso.filtrata;
        ScriviTutto("LETTURE.TXT", caso.letture);
        FiltraLetture();
        EXPECT_EQ(pc.chiamate, 1);
        EXPECT_EQ(pc.offerto, atteso);
        EXPECT_EQ(pc.tenuto, caso.letture);
        EXPECT_FALSE(pc.tmpPresente);
        // The PC left the copy: it keeps the name, the readings wait aside.
        EXPECT_EQ(Leggi("LETTURE.TXT"), atteso);
        EXPECT_EQ(Leggi("LETTURE.OK"), caso.letture);
        EXPECT_FALSE(Esiste("TMP.000"));
    }
}

TEST(Filtro, IlPCCheTogliLaCopiaRiportaLeLetture) {
    Banco b;
    PCFinto pc;
    pc.rimuove = true;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", "[1]\r\n");
    FiltraLetture();
    EXPECT_EQ(pc.offerto, "1\r\n");
    EXPECT_EQ(Leggi("LETTURE.TXT"), "[1]\r\n");
    EXPECT_FALSE(Esiste("LETTURE.OK"));
    EXPECT_FALSE(Esiste("TMP.000"));
}

TEST(Filtro, TMPELETTUREOKRimastiDaPrimaSonoSostituiti) {
    Banco b;
    PCFinto pc;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", "[N]\r\n");
    ScriviTutto("TMP.000", "vecchia copia molto piu lunga\r\n");
    ScriviTutto("LETTURE.OK", "letture di prima\r\n");
    FiltraLetture();
    EXPECT_EQ(pc.offerto, "N\r\n");
    EXPECT_EQ(Leggi("LETTURE.OK"), "[N]\r\n");
    EXPECT_FALSE(Esiste("TMP.000"));
}

TEST(Filtro, SenzaLettureNienteCambiaENessunTrasferimento) {
    Banco b;
    PCFinto pc;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.OK", "R\r\n");
    FiltraLetture();
    EXPECT_EQ(pc.chiamate, 0);
    EXPECT_FALSE(Esiste("TMP.000"));
    EXPECT_FALSE(Esiste("LETTURE.TXT"));
    EXPECT_EQ(Leggi("LETTURE.OK"), "R\r\n");
}

// A copy that cannot be made whole: TMP.000 cannot be created, its writes
// fail from the fourth byte on as on a disk that filled up, or its close
// fails.
TEST(Filtro, UnaCopiaNonInteraNonVieneOfferta) {
    enum Guasto { Apertura, Scrittura, Chiusura };
    for (Guasto guasto : {Apertura, Scrittura, Chiusura}) {
        SCOPED_TRACE(int(guasto));
        FileGuasto file;
        switch (guasto) {
        case Apertura:
            for (auto op : {FileGuasto::ApreRb, FileGuasto::ApreRt, FileGuasto::ApreWt, FileGuasto::ApreAt})
                file.Guasta(op, FileGuasto::Sempre, "TMP.000");
            break;
        case Scrittura: file.GuastaDa(FileGuasto::Scrive, 4, "TMP.000"); break;
        case Chiusura: file.Guasta(FileGuasto::Chiude, FileGuasto::Sempre, "TMP.000"); break;
        }
        Banco b(file);
        PCFinto pc;
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", "ABCDEFGHIJKLMN\r\n");
        ScriviTutto("LETTURE.OK", "R\r\n");
        FiltraLetture();
        EXPECT_GT(file.Falliti(guasto == Apertura ? FileGuasto::ApreWt : guasto == Scrittura ? FileGuasto::Scrive
                                                                                              : FileGuasto::Chiude),
                  0);
        EXPECT_EQ(pc.chiamate, 0);
        EXPECT_EQ(Leggi("LETTURE.TXT"), "ABCDEFGHIJKLMN\r\n");
        EXPECT_EQ(Leggi("LETTURE.OK"), "R\r\n");
        EXPECT_FALSE(Esiste("TMP.000"));
        EXPECT_EQ(file.Aperti(), 0);
    }
}

TEST(Filtro, F3AlMenuTrasmetteEPoiTornaAlMenu) {
    Banco b;
    PCFinto pc;
    b.m.kermit = &pc;
    ScriviTutto("LETTURE.TXT", "[7]\r\n");
    b.terminale.Pausa();
    // The deletion prompt follows the transfer in the same pass: '0' keeps the readings.
    b.terminale.Tasti({136});
    b.terminale.Azione([](Macchina& m) {
        EXPECT_EQ(LineaDi(m, 5), attesi::PaginaCancella[4]);
    });
    b.terminale.Tasti({'0', 27});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
    EXPECT_EQ(pc.chiamate, 1);
    EXPECT_EQ(pc.offerto, "7\r\n");
}

// ---- The real server -------------------------------------------------------

// An operator who leaves the keypad alone while a transfer runs, except for
// Esc; meanwhile the wait really sleeps on the inputs, as the PC terminal's.
class TerminalePaziente : public TerminaleCopione {
public:
    bool Attendi(Macchina& m, int ms) override {
        bool trasferisce = m.stato.kermit[0] != 0;
        if (!trasferisce || (!copione.empty() && (copione.front().tasto < 0 || copione.front().tasto == 27)))
            return TerminaleCopione::Attendi(m, ms);
        pollfd attesa[Macchina::MaxSorgenti];
        Sorgente* quale[Macchina::MaxSorgenti];
        nfds_t n = 0;
        for (Sorgente* s : m.sorgenti)
            if (s && s->Descrittore() >= 0) {
                attesa[n] = {s->Descrittore(), POLLIN, 0};
                quale[n++] = s;
            }
        if (poll(attesa, n, ms < 0 || ms > 200 ? 200 : ms) > 0)
            for (nfds_t k = 0; k < n; ++k)
                if (attesa[k].revents) quale[k]->Pronta(m);
        return false;
    }
};

// The bench with that operator, and the settings the server reads.
struct BancoKermit : BancoCon<TerminalePaziente> {
    Impostazioni impostazioni;
};

std::string Sorgenti() { return std::filesystem::path(__FILE__).parent_path().parent_path().string(); }

int PortaLibera() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    close(s);
    return ntohs(a.sin_port);
}

// A program run in the background, its output in a file; waited for with a limit.
struct Processo {
    pid_t pid = -1;
    explicit Processo(std::vector<std::string> argomenti, const std::string& uscita = "/dev/null") {
        pid = fork();
        if (pid == 0) {
            FILE* f = std::freopen(uscita.c_str(), "w", stdout);
            if (f) dup2(fileno(stdout), 2);
            std::vector<char*> v;
            for (auto& a : argomenti) v.push_back(a.data());
            v.push_back(nullptr);
            execvp(v[0], v.data());
            _exit(127);
        }
    }
    int Attendi(int secondi = 30) {
        for (int k = 0; k < secondi * 100; ++k) {
            int stato;
            if (waitpid(pid, &stato, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
            }
            usleep(10000);
        }
        Ferma();
        return -2;
    }
    void Ferma() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Processo() { Ferma(); }
};

// Two ptys joined by socat: the terminal's line and the PC's.
struct CoppiaPty {
    std::string a, b;
    std::unique_ptr<Processo> socat;
    explicit CoppiaPty(const std::string& cartella) : a(cartella + "/../pty-m90-a"), b(cartella + "/../pty-m90-b") {
        a = std::filesystem::path(cartella).parent_path() / ("pty-a-" + std::to_string(getpid()));
        b = std::filesystem::path(cartella).parent_path() / ("pty-b-" + std::to_string(getpid()));
        socat = std::make_unique<Processo>(std::vector<std::string>{
            "socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        for (int k = 0; k < 300 && !(Esiste(a) && Esiste(b)); ++k) usleep(10000);
    }
    ~CoppiaPty() {
        socat.reset();
        std::remove(a.c_str());
        std::remove(b.c_str());
    }
};

std::string LettureDiProva() {
    std::string r;
    for (int k = 0; k < 300; ++k) r += "[" + std::to_string(k) + "]\x1b\x7f\xe8 " + (k % 7 ? "" : "]") + "\r\n";
    return r;
}
std::string SenzaParentesi(std::string s) {
    std::string f;
    for (char c : s)
        if (c != '[' && c != ']') f += c;
    return f;
}

// One transmission with the office script as the PC: GET or RETRIEVE.
void Trasmetti(BancoKermit& b, bool tieni, const std::string& destinazione, const std::string& sullaLinea,
               int& esitoPC) {
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    std::unique_ptr<Processo> pc;
    b.terminale.Azione([&](Macchina&) {
        std::vector<std::string> argomenti = {"bash", Sorgenti() + "/pc/preleva-letture"};
        if (tieni) argomenti.push_back("--keep");
        argomenti.push_back(sullaLinea);
        argomenti.push_back(destinazione);
        pc = std::make_unique<Processo>(argomenti, destinazione + "/../pc.log");
    });
    FiltraLetture();
    esitoPC = pc ? pc->Attendi() : -3;
    b.m.kermit = nullptr;
    EXPECT_EQ(b.m.stato.kermit[0], 0);
}

struct Linea {
    const char* nome;
    bool seriale;
};

void PrintTo(const Linea& l, std::ostream* o) { *o << l.nome; }

class KermitVero : public ::testing::TestWithParam<Linea> {};

TEST_P(KermitVero, RetrieveEGetDannoLeDueRigheFinali) {
    BancoKermit b;
    const std::string R = LettureDiProva(), F = SenzaParentesi(R);
    std::string pcDir = b.cartella.percorso + "-pc";
    std::unique_ptr<CoppiaPty> pty;
    std::string sullaLinea;
    b.impostazioni.timeoutKermit = 10;
    if (GetParam().seriale) {
        pty = std::make_unique<CoppiaPty>(b.cartella.percorso);
        ASSERT_TRUE(Esiste(pty->a));
        b.impostazioni.lineaKermit = pty->a.c_str();
        b.impostazioni.velocitaKermit = 115200;
        sullaLinea = pty->b;
    } else {
        b.impostazioni.portaKermit = PortaLibera();
        sullaLinea = "127.0.0.1:" + std::to_string(b.impostazioni.portaKermit);
    }
    {
        // RETRIEVE: the PC takes the copy away, the readings get their name back.
        std::filesystem::create_directory(pcDir);
        ScriviTutto("LETTURE.TXT", R);
        int esito = -1;
        Trasmetti(b, false, pcDir, sullaLinea, esito);
        EXPECT_EQ(esito, 0) << Leggi(pcDir + "/../pc.log");
        EXPECT_EQ(Leggi(pcDir + "/LETTURE.TXT"), F);
        EXPECT_EQ(Leggi("LETTURE.TXT"), R);
        EXPECT_FALSE(Esiste("LETTURE.OK"));
        EXPECT_FALSE(Esiste("TMP.000"));
        std::filesystem::remove_all(pcDir);
    }
    for (int volta = 1; volta <= 2; ++volta) {
        // GET only, twice in a row with no deletion between: the second
        // transmission offers F again and R is gone from LETTURE.OK.
        SCOPED_TRACE(volta);
        std::filesystem::create_directory(pcDir);
        int esito = -1;
        Trasmetti(b, true, pcDir, sullaLinea, esito);
        EXPECT_EQ(esito, 0) << Leggi(pcDir + "/../pc.log");
        EXPECT_EQ(Leggi(pcDir + "/LETTURE.TXT"), F);
        EXPECT_EQ(Leggi("LETTURE.TXT"), F);
        EXPECT_EQ(Leggi("LETTURE.OK"), volta == 1 ? R : F);
        std::filesystem::remove_all(pcDir);
    }
    std::remove((pcDir + "/../pc.log").c_str());
}

INSTANTIATE_TEST_SUITE_P(Linee, KermitVero, ::testing::Values(Linea{"TCP", false}, Linea{"pty", true}),
                         [](const auto& i) { return std::string(i.param.nome); });

TEST(KermitVero, SenzaPCEscChiudeLAttesaEIlTimeoutAnche) {
    BancoKermit b;
    b.impostazioni.portaKermit = PortaLibera();
    b.impostazioni.timeoutKermit = 1;
    ScriviTutto("LETTURE.TXT", "[1]\r\n");
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    {
        // Esc while the server waits for a PC.
        b.terminale.Azione([&](Macchina& m) {
            EXPECT_EQ(std::string(m.stato.kermit), "Kermit: waiting on 127.0.0.1:" + std::to_string(b.impostazioni.portaKermit));
        });
        b.terminale.Tasti({27});
        FiltraLetture();
        EXPECT_TRUE(b.terminale.copione.empty());
        EXPECT_STREQ(b.m.stato.avviso, "Kermit: stopped");
        EXPECT_EQ(Leggi("LETTURE.TXT"), "1\r\n");
    }
    {
        // Nobody comes and nobody presses a key: the timeout ends it. The key
        // after it is left for the deletion prompt.
        b.terminale.Tasti({'0'});
        FiltraLetture();
        EXPECT_EQ(b.terminale.copione.size(), 1u);
        EXPECT_EQ(b.m.stato.kermit[0], 0);
    }
    // Esc also ends a server that a PC is connected to.
    b.terminale.copione.clear();
    int s = -1;
    b.terminale.Azione([&](Macchina&) {
        s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(b.impostazioni.portaKermit));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    });
    b.terminale.Azione([](Macchina& m) {
        for (int k = 0; k < 100 && std::strcmp(m.stato.kermit, "Kermit: PC connected"); ++k) usleep(1000);
        EXPECT_STREQ(m.stato.kermit, "Kermit: PC connected");
    });
    b.terminale.Tasti({27});
    FiltraLetture();
    char c;
    EXPECT_EQ(read(s, &c, 1), 0);  // the server is gone with its end of the connection
    close(s);
}

TEST(KermitVero, IlServerNonEsceDallaCartella) {
    BancoKermit b;
    b.impostazioni.portaKermit = PortaLibera();
    b.impostazioni.timeoutKermit = 10;
    std::string fuori = b.cartella.percorso + "-x";
    ScriviTutto(fuori, "fuori\n");
    std::string pc = b.cartella.percorso + "-pc";
    std::filesystem::create_directory(pc);
    ScriviTutto(pc + "/LETTURE.OK", "dal PC\r\n");
    std::string nomeFuori = std::filesystem::path(fuori).filename();
    std::string traccia = pc + "/esiti.txt";
    std::string porta = std::to_string(b.impostazioni.portaKermit);
    std::string comandi = "set host 127.0.0.1 " + porta + " /raw-socket, set file type binary, "
        "cd " + pc + ", "
        "get /etc/hostname, echo get-etc=\\v(status), "
        "get ../" + nomeFuori + ", echo get-up=\\v(status), "
        "remote host touch " + pc + "/shell, echo host=\\v(status), "
        "remote cd /, echo cd=\\v(status), "
        "remote directory /etc, echo dir=\\v(status), "
        "remote set file collision overwrite, echo set=\\v(status), "
        "remote delete ../" + nomeFuori + ", echo del=\\v(status), "
        "send LETTURE.OK, "
        "finish, exit";
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    std::unique_ptr<Processo> client;
    b.terminale.Azione([&](Macchina&) {
        client = std::make_unique<Processo>(std::vector<std::string>{"kermit", "-Y", "-H", "-B", "-C", comandi}, traccia);
    });
    ScriviTutto("LETTURE.TXT", "[F]\r\n");
    FiltraLetture();
    ASSERT_TRUE(client);
    client->Attendi();
    std::string esiti = Leggi(traccia);
    for (const char* rifiutato : {"get-etc=1", "get-up=1", "host=1", "cd=1", "dir=1", "set=1", "del=1"})
        EXPECT_NE(esiti.find(rifiutato), std::string::npos) << rifiutato << "\n" << esiti;
    EXPECT_FALSE(Esiste(pc + "/hostname"));
    EXPECT_FALSE(Esiste(pc + "/" + nomeFuori));
    EXPECT_FALSE(Esiste(pc + "/shell"));
    EXPECT_EQ(Leggi(fuori), "fuori\n");
    // The PC's LETTURE.OK did not replace the readings held aside.
    EXPECT_EQ(Leggi("LETTURE.OK"), "[F]\r\n");
    EXPECT_EQ(Leggi("LETTURE.TXT"), "F\r\n");
    std::filesystem::remove_all(pc);
    std::remove(fuori.c_str());
}

}  // namespace
