// Transmission: the filtered copy and the names around the transfer, with a
// stand-in PC; then the real C-Kermit server with a real C-Kermit PC (the
// office script) over TCP and over a pty pair, the wait without a PC, and
// the lock of the server to its folder, with what a hostile PC tries.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Attesi.h"
#include "Banco.h"
#include "DiscoFat.h"
#include "DiscoPiccolo.h"
#include "FileGuasto.h"
#include "PCFinto.h"
#include "Pty.h"
#include "HOST/PC/Disco.h"
#include "HOST/PC/Kermit.h"
#include "MAGAZ/Trasmissione.h"

namespace {

struct CasoFiltro {
    const char* nome;
    std::string letture, filtrata;
};

TEST(Filtro, TogliSoloLeParentesi) {
    // Laid out by hand, a case a line where it fits; a literal is split where a hex
    // escape would take in the next character.
    // clang-format off
    const CasoFiltro casi[] = {
        {"dentro e attorno ai codici", "[AB]12[3]45678901\r\nX]Y[Z         \r\n", "AB12345678901\r\nXYZ         \r\n"},
        {"una riga di sole parentesi", "A\r\n[][]]]\r\nB\r\n", "A\r\n\r\nB\r\n"},
        {"nessuna parentesi: byte per byte", "0123456789ABCD\r\n\xe8\x8d  (x){y}  \r\n", "0123456789ABCD\r\n\xe8\x8d  (x){y}  \r\n"},
        {"file vuoto", "", ""},
        {"0x1A a meta", "AB\r\nC[D]\x1A" "EF\r\n", "AB\r\nCD"},
    };
    // clang-format on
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

// A link under the readings' name is no readings file: nothing is copied,
// offered or asked, and what it points at stays as it was.
TEST(Filtro, UnCollegamentoAlPostoDelleLettureNonSiTrasmette) {
    Banco b;
    PCFinto pc;
    b.m.kermit = &pc;
    const std::string fuori = b.cartella.percorso + "-fuori.txt";
    ScriviTutto(fuori, "[A1]\r\n");
    ASSERT_EQ(symlink(fuori.c_str(), "LETTURE.TXT"), 0);
    FiltraLetture();
    EXPECT_EQ(pc.chiamate, 0);
    EXPECT_FALSE(Esiste("TMP.000"));
    EXPECT_FALSE(Esiste("LETTURE.OK"));
    EXPECT_EQ(Leggi(fuori), "[A1]\r\n");
    std::remove(fuori.c_str());
}

// A copy that cannot be made whole: TMP.000 cannot be created, its writes
// fail as on a disk that filled up, or its close fails.
TEST(Filtro, UnaCopiaNonInteraNonVieneOfferta) {
    enum Guasto { Apertura, Scrittura, Chiusura };
    for (Guasto guasto : {Apertura, Scrittura, Chiusura}) {
        SCOPED_TRACE(int(guasto));
        FileGuasto file;
        switch (guasto) {
        case Apertura:
            for (auto op : {FileGuasto::ApreRb, FileGuasto::ApreWt, FileGuasto::ApreAt})
                file.Guasta(op, FileGuasto::Sempre, "TMP.000");
            break;
        case Scrittura: file.GuastaDa(FileGuasto::Scrive, 1, "TMP.000"); break;
        case Chiusura: file.Guasta(FileGuasto::Chiude, FileGuasto::Sempre, "TMP.000"); break;
        }
        Banco b(file);
        PCFinto pc;
        b.m.kermit = &pc;
        ScriviTutto("LETTURE.TXT", "ABCDEFGHIJKLMN\r\n");
        ScriviTutto("LETTURE.OK", "R\r\n");
        FiltraLetture();
        EXPECT_GT(file.Falliti(guasto == Apertura    ? FileGuasto::ApreWt
                               : guasto == Scrittura ? FileGuasto::Scrive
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
    b.terminale.Azione([](Macchina& m) { EXPECT_EQ(LineaDi(m, 5), attesi::PaginaCancella[4]); });
    b.terminale.Tasti({'0', 27});
    EXPECT_EQ(b.Esegui(), Uscita::Ritorno(0));
    EXPECT_EQ(pc.chiamate, 1);
    EXPECT_EQ(pc.offerto, "7\r\n");
}

// ---- The real server -------------------------------------------------------

// An operator who leaves the keypad alone while a transfer runs, except for
// Esc; meanwhile the machine's wait really sleeps on the transfer's inputs.
class TerminalePaziente : public TerminaleCopione {
public:
    TerminalePaziente() { pazienteNelTrasferimento = true; }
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

// Two ptys joined by socat: the terminal's line and the PC's, beside the
// test's folder, named by the test's process and `n`.
std::unique_ptr<CoppiaPty> CoppiaLinee(const std::string& cartella, int n) {
    const auto accanto = std::filesystem::path(cartella).parent_path();
    const std::string nome = std::to_string(getpid()) + "-" + std::to_string(n);
    return std::make_unique<CoppiaPty>(accanto / ("pty-a-" + nome), accanto / ("pty-b-" + nome));
}

// ---- The lines' UUCP locks ----
// C-Kermit locks a line it opens with /var/lock/LCK..NAME, NAME the last
// part of the device's path with links followed, holding its pid: named
// here by that rule, and each test checks that rule against C-Kermit itself
// by seeing the live server's lock while it runs. A test looks only at the
// locks of the lines it made.
std::string BloccoDi(const std::string& linea) {
    std::error_code e;
    const auto reale = std::filesystem::canonical(linea, e);
    return e ? std::string() : "/var/lock/LCK.." + reale.filename().string();
}

// The pid the lock of `linea` names, 0 when there is none.
long PidDelBlocco(const std::string& linea) {
    const std::string b = BloccoDi(linea);
    return !b.empty() && Esiste(b) ? std::atol(Leggi(b).c_str()) : 0;
}

// A lock on a line the test has just made is not its own: what it says,
// for the test to skip on, when it keeps the line (another run's process
// holds that pty, or left a lock of another user on it). One of the test's
// own user whose process is gone is no one's: CoppiaLibera clears it, as
// the program does.
bool Vivo(long pid) { return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM); }

std::string BloccoAltrui(const std::string& linea) {
    const std::string b = BloccoDi(linea);
    struct stat st {};
    if (b.empty() || lstat(b.c_str(), &st) != 0) return "";
    const long pid = PidDelBlocco(linea);
    const bool vivo = Vivo(pid);
    if (!vivo && st.st_uid == geteuid()) return "";
    return b + " of user " + std::to_string(st.st_uid) + " names " + (vivo ? "live" : "gone") + " PID " +
           std::to_string(pid) + ": the line is not this test's to use";
}

// The parent of process `pid`, from the kernel; 0 when it is gone.
long PadreDi(long pid) {
    const std::string stato = Leggi("/proc/" + std::to_string(pid) + "/stat");
    const size_t fine = stato.rfind(')');  // the name in brackets may hold anything
    return fine == std::string::npos ? 0 : std::atol(stato.c_str() + fine + 4);
}

// Waits (a few seconds at most) until a child of the test's holds the
// line's lock: the server has the line. Its pid, 0 when none came.
long ServerSullaLinea(const std::string& linea) {
    for (int k = 0; k < 500; ++k) {
        const long pid = PidDelBlocco(linea);
        if (pid > 0 && PadreDi(pid) == long(getpid())) return pid;
        usleep(10000);
    }
    return 0;
}

// A pid that no process has now: a child's, waited for.
long PidFinito() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return long(p);
}

// A lock of the test's user on `linea` naming `pid`, as C-Kermit writes one.
void ScriviBlocco(const std::string& linea, long pid) {
    char testo[16];
    std::snprintf(testo, sizeof testo, "%10ld\n", pid);
    std::remove(BloccoDi(linea).c_str());  // a stale one of the test's user, read-only
    ScriviTutto(BloccoDi(linea), testo);
}

// Neither end's lock stays once the test's Kermits have ended: the
// terminal's server's (`server`, when known), the PC's Kermit's. A lock of
// a live process other than the server is another run's, which took the
// line's pty number meanwhile: not the test's to judge.
void NessunBlocco(const CoppiaPty& p, long server = 0) {
    for (const std::string& l : {p.a, p.b}) {
        const long pid = PidDelBlocco(l);
        if (pid && (pid == server || !Vivo(pid))) ADD_FAILURE() << BloccoDi(l) << " left, naming PID " << pid;
    }
}

// Why the test may not use its pair: a lock on either end already.
std::string BloccoAltrui(const CoppiaPty& p) {
    std::string a = BloccoAltrui(p.a);
    return a.empty() ? BloccoAltrui(p.b) : a;
}

// A pair whose ends no other process's lock keeps, out of a few: the pairs
// found kept are held meanwhile, so that each try gets other pty numbers.
// Null when socat made none (`perche` empty) or every one was kept
// (`perche` says by what).
std::unique_ptr<CoppiaPty> CoppiaLibera(const std::string& cartella, std::string& perche) {
    std::vector<std::unique_ptr<CoppiaPty>> tenute;
    for (int n = 0; n < 8; ++n) {
        auto p = CoppiaLinee(cartella, n);
        perche.clear();
        if (!Esiste(p->a) || !Esiste(p->b)) return nullptr;
        perche = BloccoAltrui(*p);
        if (perche.empty()) {
            for (const std::string& l : {p->a, p->b})
                if (PidDelBlocco(l)) std::remove(BloccoDi(l).c_str());
            return p;
        }
        tenute.push_back(std::move(p));
    }
    return nullptr;
}

// The test's pair, or the test skips saying why none was free.
#define COPPIA_LIBERA(pty, cartella)                       \
    std::string perche_;                                   \
    auto pty = CoppiaLibera(cartella, perche_);            \
    if (!pty && !perche_.empty()) GTEST_SKIP() << perche_; \
    ASSERT_TRUE(pty) << "socat made no pty pair"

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

// What the office script kept in its folder: the one file it wrote there,
// under the name that says when it came.
std::string Prelevato(const std::string& cartella) {
    std::string trovato;
    int quanti = 0;
    for (const auto& voce : std::filesystem::directory_iterator(cartella)) {
        trovato = voce.path().string();
        ++quanti;
    }
    EXPECT_EQ(quanti, 1) << cartella;
    return quanti == 1 ? Leggi(trovato) : std::string();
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
        pc = std::make_unique<Processo>(argomenti, destinazione + ".log");
    });
    FiltraLetture();
    esitoPC = pc ? pc->Attendi() : -3;
    b.m.kermit = nullptr;
    EXPECT_EQ(b.m.avvisi.Attivita()[0], 0);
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
        std::string perche;
        pty = CoppiaLibera(b.cartella.percorso, perche);
        if (!pty && !perche.empty()) GTEST_SKIP() << perche;
        ASSERT_TRUE(pty) << "socat made no pty pair";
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
        EXPECT_EQ(esito, 0) << Leggi(pcDir + ".log");
        if (pty) NessunBlocco(*pty);
        EXPECT_EQ(Prelevato(pcDir), F);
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
        EXPECT_EQ(esito, 0) << Leggi(pcDir + ".log");
        if (pty) NessunBlocco(*pty);
        EXPECT_EQ(Prelevato(pcDir), F);
        EXPECT_EQ(Leggi("LETTURE.TXT"), F);
        EXPECT_EQ(Leggi("LETTURE.OK"), volta == 1 ? R : F);
        std::filesystem::remove_all(pcDir);
    }
    std::remove((pcDir + ".log").c_str());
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
            EXPECT_EQ(std::string(m.avvisi.Attivita()),
                      "Kermit: waiting on 127.0.0.1:" + std::to_string(b.impostazioni.portaKermit));
        });
        b.terminale.Tasti({27});
        FiltraLetture();
        EXPECT_TRUE(b.terminale.copione.empty());
        EXPECT_STREQ(b.m.avvisi.Evento(), "Kermit: stopped by Esc");
        EXPECT_EQ(Leggi("LETTURE.TXT"), "1\r\n");
    }
    {
        // Nobody comes and nobody presses a key: the timeout ends it. The key
        // after it is left for the deletion prompt.
        b.terminale.Tasti({'0'});
        FiltraLetture();
        EXPECT_EQ(b.terminale.copione.size(), 1u);
        EXPECT_EQ(b.m.avvisi.Attivita()[0], 0);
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
        for (int k = 0; k < 100 && std::strcmp(m.avvisi.Attivita(), "Kermit: PC connected"); ++k) usleep(1000);
        EXPECT_STREQ(m.avvisi.Attivita(), "Kermit: PC connected");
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
    // One command of the PC a line.
    // clang-format off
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
    // clang-format on
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    std::unique_ptr<Processo> client;
    b.terminale.Azione([&](Macchina&) {
        client =
            std::make_unique<Processo>(std::vector<std::string>{"kermit", "-Y", "-H", "-B", "-C", comandi}, traccia);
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

// ---- What a hostile or careless PC can do to the server --------------------

namespace {

const std::string LettureR = "[A1]\r\n[B2]\r\n", CopiaF = "A1\r\nB2\r\n";
const char* const Generazioni[] = {"LETTURE.000", "LETTURE.001", "LETTURE.002", "LETTURE.003"};

std::string Generazione(int k) { return "G" + std::to_string(k) + "\r\n"; }

// One session of a C-Kermit PC on TCP, run from `cartellaPC` while the
// terminal transmits (FiltraLetture) or, with `soloServer`, while only the
// server runs; what the PC's Kermit printed is returned.
std::string SessionePC(BancoKermit& b, const std::string& cartellaPC, const std::string& comandi,
                       bool soloServer = false) {
    b.impostazioni.portaKermit = PortaLibera();
    b.impostazioni.timeoutKermit = 20;
    std::string traccia = cartellaPC + "-traccia.txt";
    std::string tutto = "set host 127.0.0.1 " + std::to_string(b.impostazioni.portaKermit) +
                        " /raw-socket, set file type binary, cd " + cartellaPC + ", " + comandi + ", finish, exit";
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    std::unique_ptr<Processo> client;
    b.terminale.Azione([&](Macchina&) {
        client = std::make_unique<Processo>(std::vector<std::string>{"kermit", "-Y", "-H", "-B", "-C", tutto}, traccia);
    });
    if (soloServer)
        kermit.Trasferisci(b.m);
    else
        FiltraLetture();
    b.m.kermit = nullptr;
    EXPECT_TRUE(client);
    if (client) {
        EXPECT_GE(client->Attendi(), 0);
    }
    std::string uscita = Leggi(traccia);
    std::remove(traccia.c_str());
    return uscita;
}

// Names the transfer leaves behind in the current folder besides the given ones.
std::vector<std::string> Estranei(std::initializer_list<const char*> attesi) {
    std::vector<std::string> r;
    for (const auto& voce : std::filesystem::directory_iterator(".")) {
        std::string nome = voce.path().filename();
        bool atteso = false;
        for (const char* a : attesi) atteso |= nome == a;
        if (!atteso) r.push_back(nome);
    }
    return r;
}

struct Attacco {
    const char* nome;
    std::string comandi;
    bool copiaPresa;  // the PC took LETTURE.TXT away: the readings get their name back
    std::vector<std::pair<std::string, std::string>> alPC;  // files the PC must have, whole
    std::vector<std::string> vietati;                       // neither at the PC nor in anything it was shown
    std::vector<std::string> richiesti;                     // in what the PC was shown
};

TEST(KermitVero, IlPCPrendeSoloLeLettureENonScriveNulla) {
    // What the PC holds before the session: files of the terminal's names,
    // each longer than the terminal's own and beginning as it does, so that
    // a recovery would add their tail (a 0x1A hiding later readings, a
    // forged record); a new file too.
    const std::string forgiato = LettureR + "\x1a[FALSO]\r\n";
    const std::vector<std::pair<std::string, std::string>> delPC = {{"LETTURE.OK", forgiato},
                                                                    {"LETTURE.TXT", CopiaF + "[FALSO]\r\n"},
                                                                    {"LETTURE.000", Generazione(0) + "[FALSO]\r\n"},
                                                                    {"NUOVO.DAT", "nuovo\r\n"}};
    // Laid out by hand: a case's commands, then what it must leave.
    // clang-format off
    const Attacco attacchi[] = {
        {"recupero e invio",
         "resend LETTURE.OK, echo esito=\\v(status), send /recover LETTURE.OK, echo esito=\\v(status), "
         "resend LETTURE.TXT, echo esito=\\v(status), resend LETTURE.000, echo esito=\\v(status), "
         "send NUOVO.DAT, echo esito=\\v(status)",
         false, {}, {"FALSO", "esito=0"}, {"esito=1"}},
        {"cancella le letture messe da parte e le generazioni",
         "remote delete LETTURE.OK, remote delete LETTURE.00*, remote delete ALTRO.DAT", false, {}, {}, {}},
        {"retrieve di tutto",
         "retrieve *", true,
         {{"LETTURE.TXT", CopiaF}, {"LETTURE.OK", LettureR}, {"LETTURE.000", Generazione(0)},
          {"LETTURE.003", Generazione(3)}},
         {"ALTRO.DAT", "SEGRETO", ".m90-disco"}, {}},
        {"cancella la copia", "remote delete LETTURE.TXT", true, {}, {}, {}},
        {"cartella collegata fuori",
         "remote directory sub, remote directory sub/*, get sub/SEGRETO.TXT, remote directory, "
         "get LETTURE.001, get LETTURE.002, get .m90-disco.lock, remote delete .m90-disco.lock",
         false, {{"LETTURE.001", Generazione(1)}, {"LETTURE.002", Generazione(2)}}, {"SEGRETO", ".m90-disco"},
         {"LETTURE.TXT", "LETTURE.003"}},
    };
    // clang-format on
    for (const Attacco& a : attacchi) {
        SCOPED_TRACE(a.nome);
        BancoKermit b;
        std::string fuori = b.cartella.percorso + "-fuori", pc = b.cartella.percorso + "-pc";
        std::filesystem::create_directory(fuori);
        std::filesystem::create_directory(pc);
        ScriviTutto(fuori + "/SEGRETO.TXT", "segreto\r\n");
        ScriviTutto("LETTURE.TXT", LettureR);
        for (int k = 0; k < 4; ++k) ScriviTutto(Generazioni[k], Generazione(k));
        ScriviTutto("ALTRO.DAT", "altro\r\n");
        // Planted: a folder that is a link to one outside, also under the
        // name of a transfer's folder.
        std::filesystem::create_directory_symlink(fuori, "sub");
        std::filesystem::create_directory_symlink(fuori, ".kermit-link");
        // Left by a power cut in an earlier transfer: its folder, with
        // second names of the files.
        std::filesystem::create_directory(".kermit-AbC123");
        // The disk's lock, as a running program holds it: no file of the PC's.
        Disco disco;
        char errore[160];
        ASSERT_TRUE(disco.Prendi(errore, sizeof errore));
        std::filesystem::create_hard_link("LETTURE.TXT", ".kermit-AbC123/LETTURE.TXT");
        std::filesystem::create_hard_link("LETTURE.000", ".kermit-AbC123/LETTURE.000");
        for (const auto& [nome, dati] : delPC) ScriviTutto(pc + "/" + nome, dati);
        std::string uscita = SessionePC(b, pc, a.comandi);

        EXPECT_EQ(Leggi("LETTURE.TXT"), a.copiaPresa ? LettureR : CopiaF);
        if (a.copiaPresa)
            EXPECT_FALSE(Esiste("LETTURE.OK"));
        else
            EXPECT_EQ(Leggi("LETTURE.OK"), LettureR);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Leggi(Generazioni[k]), Generazione(k)) << Generazioni[k];
        EXPECT_EQ(Leggi("ALTRO.DAT"), "altro\r\n");
        EXPECT_EQ(Leggi(fuori + "/SEGRETO.TXT"), "segreto\r\n");
        EXPECT_FALSE(Esiste("NUOVO.DAT"));
        EXPECT_EQ(Estranei({"LETTURE.TXT", "LETTURE.OK", "LETTURE.000", "LETTURE.001", "LETTURE.002", "LETTURE.003",
                            "ALTRO.DAT", "sub", ".kermit-link", FileDelDisco}),
                  std::vector<std::string>{});
        for (const auto& [nome, dati] : a.alPC) EXPECT_EQ(Leggi(pc + "/" + nome), dati) << nome << "\n" << uscita;
        for (const auto& v : a.vietati) {
            EXPECT_EQ(uscita.find(v), std::string::npos) << v << "\n" << uscita;
            EXPECT_FALSE(Esiste(pc + "/" + v)) << v;
        }
        for (const auto& r : a.richiesti) EXPECT_NE(uscita.find(r), std::string::npos) << r << "\n" << uscita;
        std::filesystem::remove_all(pc);
        std::filesystem::remove_all(fuori);
    }
}

// LETTURE.OK stands in the way (not a plain file, so it cannot be removed):
// the readings cannot be set aside and are offered as they stand. Whatever
// the PC does, they stay under their name, and the status line says so.
// The same table runs against the real server and against the fake PC.
struct Ostacolo {
    const char* nome;
    void (*metti)(const std::string& fuori);
};
const Ostacolo Ostacoli[] = {
    {"folder", [](const std::string&) { std::filesystem::create_directory("LETTURE.OK"); }},
    {"link", [](const std::string& fuori) { ASSERT_EQ(symlink(fuori.c_str(), "LETTURE.OK"), 0); }},
    {"dangling link", [](const std::string&) { ASSERT_EQ(symlink("NESSUNO.TXT", "LETTURE.OK"), 0); }},
    {"FIFO", [](const std::string&) { ASSERT_EQ(mkfifo("LETTURE.OK", 0600), 0); }},
};
struct Mossa {
    const char* comandi;
    PCFinto::Comportamento finto;  // the same move of the fake PC
    const char* esito;
};
const Mossa Mosse[] = {
    {"remote delete LETTURE.TXT", PCFinto::Cancella,
     "Kermit: readings offered as they stand, kept: LETTURE.OK in the way"},
    {"retrieve LETTURE.TXT", PCFinto::Ritira,
     "Kermit: PC fetched 2 readings as they stand, kept: LETTURE.OK in the way"},
    {"get LETTURE.TXT", PCFinto::Prende, "Kermit: PC fetched 2 readings as they stand, kept: LETTURE.OK in the way"},
};

TEST(KermitVero, LeLettureOfferteComeStannoRestano) {
    for (const Ostacolo& o : Ostacoli) {
        for (const Mossa& mossa : Mosse) {
            SCOPED_TRACE(std::string(o.nome) + ": " + mossa.comandi);
            BancoKermit b;
            std::string fuori = b.cartella.percorso + "-fuori.txt", pc = b.cartella.percorso + "-pc";
            ScriviTutto(fuori, "fuori\r\n");
            std::filesystem::create_directory(pc);
            ScriviTutto("LETTURE.TXT", LettureR);
            o.metti(fuori);
            std::string uscita = SessionePC(b, pc, mossa.comandi);
            EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR) << uscita;
            EXPECT_STREQ(b.m.avvisi.Evento(), mossa.esito);
            EXPECT_EQ(Leggi(fuori), "fuori\r\n");
            std::filesystem::remove_all(pc);
            std::remove(fuori.c_str());
        }
    }
}

TEST(PCFinto, LeLettureOfferteComeStannoRestano) {
    for (const Ostacolo& o : Ostacoli) {
        for (const Mossa& mossa : Mosse) {
            SCOPED_TRACE(std::string(o.nome) + ": " + mossa.comandi);
            Banco b;
            PCFinto pc;
            pc.coda = {mossa.finto};
            b.m.kermit = &pc;
            std::string fuori = b.cartella.percorso + "-fuori.txt";
            ScriviTutto(fuori, "fuori\r\n");
            ScriviTutto("LETTURE.TXT", LettureR);
            o.metti(fuori);
            FiltraLetture();
            EXPECT_EQ(pc.chiamate, 1);
            EXPECT_TRUE(pc.presente);
            EXPECT_EQ(pc.offerto, mossa.finto == PCFinto::Cancella ? "" : LettureR);
            EXPECT_FALSE(pc.preso);
            EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR);
            EXPECT_EQ(Leggi(fuori), "fuori\r\n");
            std::remove(fuori.c_str());
        }
    }
}

// A folder named as a transfer's but holding something else is not one the
// program made: it stays whole.
TEST(KermitVero, UnaCartellaAltruiNonVieneSvuotata) {
    BancoKermit b;
    std::string pc = b.cartella.percorso + "-pc";
    std::filesystem::create_directory(pc);
    std::filesystem::create_directory(".kermit-mia");
    ScriviTutto(".kermit-mia/NOTE.TXT", "mie\r\n");
    ScriviTutto(".kermit-mia/LETTURE.TXT", "mie\r\n");
    ScriviTutto("LETTURE.TXT", LettureR);
    SessionePC(b, pc, "get LETTURE.TXT");
    EXPECT_EQ(Leggi(".kermit-mia/NOTE.TXT"), "mie\r\n");
    EXPECT_EQ(Leggi(".kermit-mia/LETTURE.TXT"), "mie\r\n");
    EXPECT_EQ(Leggi(pc + "/LETTURE.TXT"), CopiaF);
    std::filesystem::remove_all(pc);
}

// A disk with no inode left for the transfer's folder or a second name: the
// copy reaches no PC, so it goes and the readings get their name back; a
// second F3 finds them whole, as scanned.
TEST(KermitVero, SenzaInodeNienteRestaScambiatoDaRadice) {
    BancoKermit b;
    DiscoPiccolo disco("size=64k,nr_inodes=4,mode=0755");
    if (!disco.montato) GTEST_SKIP() << "no small tmpfs (" << disco.motivo << ")";
    ScriviTutto("LETTURE.TXT", LettureR);
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    for (int volta = 1; volta <= 2; ++volta) {
        SCOPED_TRACE(volta);
        FiltraLetture();
        EXPECT_STREQ(b.m.avvisi.Evento(), "Kermit: cannot offer the readings");
        EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR);
        EXPECT_FALSE(Esiste("LETTURE.OK"));
        b.m.avvisi.TastoPreso();
    }
    b.m.kermit = nullptr;
}

// A FAT disk has no second names: the server is given a copy in its folder.
// RETRIEVE gives the readings their name back, GET leaves the copy and the
// readings held aside, as on a disk that has them.
TEST(KermitVero, SuUnDiscoFatLeLettureArrivanoDaRadice) {
    for (const char* comando : {"retrieve LETTURE.TXT", "get LETTURE.TXT"}) {
        SCOPED_TRACE(comando);
        const bool prende = comando[0] == 'r';
        BancoKermit b;
        std::string pc = b.cartella.percorso + "-pc";
        std::filesystem::create_directory(pc);
        DiscoFat disco;
        if (!disco.montato) GTEST_SKIP() << "no FAT disk (" << disco.motivo << ")";
        ScriviTutto("LETTURE.TXT", LettureR);
        std::string uscita = SessionePC(b, pc, comando);
        EXPECT_EQ(Leggi(pc + "/LETTURE.TXT"), CopiaF) << uscita;
        EXPECT_STREQ(b.m.avvisi.Evento(), prende ? "Kermit: PC fetched 2 readings, copy removed"
                                                 : "Kermit: PC fetched 2 readings, copy left");
        EXPECT_EQ(Leggi("LETTURE.TXT"), prende ? LettureR : CopiaF);
        if (prende)
            EXPECT_FALSE(Esiste("LETTURE.OK"));
        else
            EXPECT_EQ(Leggi("LETTURE.OK"), LettureR);
        EXPECT_EQ(Estranei({"LETTURE.TXT", "LETTURE.OK"}), std::vector<std::string>{});
        std::filesystem::remove_all(pc);
    }
}

// A serial line that has become another session's terminal since the start
// (its pty number reused by a terminal window): F3 starts no server on it,
// the readings get their name back, and the status line says why.
TEST(KermitVero, UnaLineaDiUnAltraSessioneNonVieneUsata) {
    BancoKermit b;
    Pty linea;
    ASSERT_FALSE(linea.percorso.empty());
    SessioneAltrui finestra(linea.percorso);
    ASSERT_GT(finestra.figlio, 0);
    b.impostazioni.lineaKermit = linea.percorso.c_str();
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    ScriviTutto("LETTURE.TXT", LettureR);
    FiltraLetture();
    b.m.kermit = nullptr;
    EXPECT_EQ(std::string(b.m.avvisi.Evento()), "Kermit: " + linea.percorso + ": another session's terminal");
    EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR);
    EXPECT_FALSE(Esiste("LETTURE.OK"));
    EXPECT_EQ(Estranei({"LETTURE.TXT"}), std::vector<std::string>{});
}

// A plain C-Kermit on the PC's end of the line, with the line's own
// settings and then `comandi`.
std::unique_ptr<Processo> KermitSullaLinea(const std::string& linea, const std::string& comandi) {
    return std::make_unique<Processo>(std::vector<std::string>{
        "kermit", "-Y", "-H", "-B", "-C",
        "set modem type none, set line " + linea + ", set speed 115200, set carrier-watch off, set flow none, " +
            comandi + ", exit"});
}

// Every way a transfer on a serial line ends leaves no lock of the line
// behind: the server's on the terminal's end, the PC's Kermit's on the other.
TEST(KermitVero, NessunaFineLasciaIlBloccoDellaLinea) {
    struct Fine {
        const char* nome;
        long timeout;       // the server's, seconds
        const char* esito;  // nullptr: not looked at
        // What happens once the server holds the line.
        std::function<void(BancoKermit&, const CoppiaPty&, std::unique_ptr<Processo>&)> poi;
    };
    // A table laid out by hand: one way of ending a line.
    // clang-format off
    const Fine fini[] = {
        {"the server's timeout, no PC", 1, "Kermit: no PC came in 1 s", [](BancoKermit&, const CoppiaPty&, auto&) {}},
        {"FINISH", 20, nullptr,
         [](BancoKermit&, const CoppiaPty& p, auto& pc) { pc = KermitSullaLinea(p.b, "finish"); }},
        {"the PC leaving, then the timeout", 3, nullptr,
         [](BancoKermit&, const CoppiaPty& p, auto& pc) { pc = KermitSullaLinea(p.b, "get NOSUCH.TXT"); }},
        {"Esc", 20, "Kermit: stopped by Esc",
         [](BancoKermit& b, const CoppiaPty&, auto&) { b.terminale.Tasti({27}); }},
        {"a signal to the program", 20, "Kermit: stopped by Esc",
         [](BancoKermit& b, const CoppiaPty&, auto&) { b.terminale.segnale = SIGTERM; }},
    };
    // clang-format on
    for (const Fine& f : fini) {
        SCOPED_TRACE(f.nome);
        BancoKermit b;
        COPPIA_LIBERA(pty, b.cartella.percorso);
        b.impostazioni.lineaKermit = pty->a.c_str();
        b.impostazioni.velocitaKermit = 115200;
        b.impostazioni.timeoutKermit = f.timeout;
        KermitPC kermit(b.impostazioni);
        b.m.kermit = &kermit;
        ScriviTutto("LETTURE.TXT", LettureR);
        std::unique_ptr<Processo> pc;
        long server = 0;
        b.terminale.Azione([&](Macchina&) {
            server = ServerSullaLinea(pty->a);
            f.poi(b, *pty, pc);
        });
        // A signal ends the program after the transfer.
        Esegui(FiltraLetture);
        b.m.kermit = nullptr;
        if (pc) pc->Attendi();
        EXPECT_GT(server, 0) << "no lock " << BloccoDi(pty->a) << " of the server while it ran";
        if (f.esito) {
            EXPECT_STREQ(b.m.avvisi.Evento(), f.esito);
        }
        NessunBlocco(*pty, server);
    }
}

// A lock of the program's own user whose process is gone (the program was
// killed, and its server with it) is cleared, and the transfer goes ahead.
TEST(KermitVero, UnBloccoRimastoDelProprioUtenteVaEIlTrasferimentoRiesce) {
    BancoKermit b;
    COPPIA_LIBERA(pty, b.cartella.percorso);
    const long morto = PidFinito();
    ScriviBlocco(pty->a, morto);
    ASSERT_EQ(PidDelBlocco(pty->a), morto);
    b.impostazioni.lineaKermit = pty->a.c_str();
    b.impostazioni.velocitaKermit = 115200;
    b.impostazioni.timeoutKermit = 10;
    const std::string R = LettureDiProva(), pcDir = b.cartella.percorso + "-pc";
    std::filesystem::create_directory(pcDir);
    ScriviTutto("LETTURE.TXT", R);
    int esito = -1;
    Trasmetti(b, false, pcDir, pty->b, esito);
    EXPECT_EQ(esito, 0) << Leggi(pcDir + ".log");
    EXPECT_EQ(Prelevato(pcDir), SenzaParentesi(R));
    EXPECT_STREQ(b.m.avvisi.Evento(), "Kermit: PC fetched 300 readings, copy removed");
    NessunBlocco(*pty);
    std::filesystem::remove_all(pcDir);
    std::remove((pcDir + ".log").c_str());
}

// A line whose lock names a live process is that process's: no server
// starts, the readings get their name back, and the status line says who
// holds the line. Its lock stays as it was.
TEST(KermitVero, UnaLineaDiUnProcessoVivoNonVieneUsata) {
    BancoKermit b;
    COPPIA_LIBERA(pty, b.cartella.percorso);
    Processo vivo({"sleep", "60"});
    ASSERT_GT(vivo.pid, 0);
    ScriviBlocco(pty->a, vivo.pid);
    b.impostazioni.lineaKermit = pty->a.c_str();
    b.impostazioni.timeoutKermit = 1;
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    ScriviTutto("LETTURE.TXT", LettureR);
    FiltraLetture();
    b.m.kermit = nullptr;
    EXPECT_EQ(std::string(b.m.avvisi.Evento()), "Kermit: line in use by PID " + std::to_string(vivo.pid));
    EXPECT_EQ(PidDelBlocco(pty->a), vivo.pid);
    EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR);
    EXPECT_FALSE(Esiste("LETTURE.OK"));
    EXPECT_EQ(Estranei({"LETTURE.TXT"}), std::vector<std::string>{});
    std::remove(BloccoDi(pty->a).c_str());
}

// Another user's lock whose process is gone is that user's (or the
// administrator's) to remove: it stays, no server takes the line (as root
// C-Kermit would remove it), and the status line says whose it is.
TEST(KermitVero, UnBloccoRimastoDiUnAltroUtenteRestaDaRadice) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's lock";
    BancoKermit b;
    COPPIA_LIBERA(pty, b.cartella.percorso);
    const long morto = PidFinito();
    const uid_t altro = 65533;
    ScriviBlocco(pty->a, morto);
    ASSERT_EQ(chown(BloccoDi(pty->a).c_str(), altro, altro), 0);
    b.impostazioni.lineaKermit = pty->a.c_str();
    b.impostazioni.timeoutKermit = 1;
    KermitPC kermit(b.impostazioni);
    b.m.kermit = &kermit;
    ScriviTutto("LETTURE.TXT", LettureR);
    FiltraLetture();
    b.m.kermit = nullptr;
    EXPECT_EQ(std::string(b.m.avvisi.Evento()),
              "Kermit: line locked by user 65533 (PID " + std::to_string(morto) + " gone)");
    struct stat st {};
    EXPECT_EQ(lstat(BloccoDi(pty->a).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, altro);
    EXPECT_EQ(PidDelBlocco(pty->a), morto);
    EXPECT_EQ(Leggi("LETTURE.TXT"), LettureR);
    std::remove(BloccoDi(pty->a).c_str());
}

TEST(KermitVero, SuUnDiscoPienoNienteArrivaAMetaDaRadice) {
    // With a few pages free the file begins to arrive, and the write that
    // fails is the last one, at the close; with none it cannot begin.
    for (off_t libero : {off_t(16384), off_t(0)}) {
        SCOPED_TRACE(libero);
        BancoKermit b;
        std::string pc = b.cartella.percorso + "-pc";
        std::filesystem::create_directory(pc);
        ScriviTutto(pc + "/GRANDE.DAT", std::string(20000, 'x'));
        DiscoPiccolo disco;
        if (!disco.montato) GTEST_SKIP() << "no small tmpfs for the full-disk case (" << disco.motivo << ")";
        ScriviTutto("LETTURE.TXT", CopiaF);
        disco.Riempi(libero);
        // A PC that does not announce the size, so that the server cannot
        // refuse the file before it arrives.
        std::string uscita =
            SessionePC(b, pc, "set attributes length off, send GRANDE.DAT, echo esito=\\v(status), get LETTURE.TXT",
                       /*soloServer=*/true);
        EXPECT_NE(uscita.find("esito=1"), std::string::npos) << uscita;
        EXPECT_EQ(Estranei({"LETTURE.TXT", "PIENO"}), std::vector<std::string>{});
        EXPECT_EQ(Leggi("LETTURE.TXT"), CopiaF);
        // A full disk still gives the readings away.
        EXPECT_EQ(Leggi(pc + "/LETTURE.TXT"), CopiaF) << uscita;
        std::filesystem::remove_all(pc);
    }
}

// A terminal that has been asked to end before the transfer was called.
class TerminaleSegnalato : public TerminalePaziente {
public:
    int SegnaleRicevuto() const override { return SIGTERM; }
};

TEST(KermitVero, UnSegnaleGiaArrivatoNonAvviaNulla) {
    for (bool seriale : {false, true}) {
        SCOPED_TRACE(seriale ? "line" : "TCP");
        CartellaTemporanea cartella;
        TerminaleSegnalato terminale;
        FileDosPosix file;
        OrologioCopione orologio;
        Macchina m{terminale, file, orologio};
        UsaMacchina(&m);
        Impostazioni i;
        i.portaKermit = PortaLibera();
        if (seriale) i.lineaKermit = "/dev/null";
        ScriviTutto("LETTURE.TXT", CopiaF);
        KermitPC kermit(i);
        kermit.Trasferisci(m);
        UsaMacchina(nullptr);
        // Not a word on the status line: no wait began, no server started.
        EXPECT_EQ(terminale.aggiornamenti, 0);
        EXPECT_STREQ(m.avvisi.Attivita(), "");
        EXPECT_STREQ(m.avvisi.Evento(), "");
        EXPECT_EQ(Estranei({"LETTURE.TXT"}), std::vector<std::string>{});
    }
}

TEST(KermitComandi, UnaLineaEntraSoloComeUnPercorsoSemplice) {
    struct Caso {
        std::string linea;
        bool accettata;
    };
    const Caso casi[] = {
        {"/dev/ttyUSB0", true},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1+B2:port@0.x", true},
        {"/" + std::string(199, 'a'), true},
        {"/" + std::string(200, 'a'), false},
        {"", false},
        {"/dev/ttyS0, enable send", false},
        {"/dev/tty S0", false},
        {"/dev/ttyS0\nserver", false},
        {"/dev/\\v(home)", false},
        {"/dev/tty\xe8", false},
        {"/dev/{tty}", false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.linea);
        std::string testo = "prima";
        EXPECT_EQ(KermitPC::Comandi(testo, "/tmp/m90-kermit-AbC123/registro", c.linea.c_str(), 115200, 30),
                  c.accettata);
        if (!c.accettata) {
            EXPECT_EQ(testo, "");
            continue;
        }
        const std::string voce = ", set line " + c.linea + ", ";
        EXPECT_NE(testo.find(voce), std::string::npos) << testo;
        EXPECT_EQ(testo.find(voce), testo.rfind(voce));
        EXPECT_NE(testo.find(", set speed 115200, "), std::string::npos);
    }
    std::string tcp;
    EXPECT_TRUE(KermitPC::Comandi(tcp, "/tmp/m90-kermit-AbC123/registro", nullptr, 0, 30));
    EXPECT_EQ(tcp.rfind("log transactions /tmp/m90-kermit-AbC123/registro, ", 0), 0u) << tcp;
    // A log path the commands could not carry unchanged is refused too.
    std::string rotto = "prima";
    EXPECT_FALSE(KermitPC::Comandi(rotto, "/tmp/a b, server", nullptr, 0, 30));
    EXPECT_EQ(rotto, "");
    EXPECT_EQ(tcp.find("set line"), std::string::npos);
    // The PC sends nothing: nothing enables what would take it.
    EXPECT_EQ(tcp.find("enable send"), std::string::npos);
    EXPECT_NE(tcp.find(", set root ., disable all, "), std::string::npos);
}

// A serial line's name of any length: it never overruns the command text.
TEST(KermitVero, UnaLineaLungaNonSfondaIComandi) {
    BancoKermit b;
    std::string lunga = "/dev/" + std::string(1000, 'a');
    b.impostazioni.lineaKermit = lunga.c_str();
    b.impostazioni.timeoutKermit = 1;
    KermitPC kermit(b.impostazioni);
    ScriviTutto("LETTURE.TXT", CopiaF);
    kermit.Trasferisci(b.m);
    EXPECT_STREQ(b.m.avvisi.Evento(), "Kermit: cannot start");
    EXPECT_STREQ(b.m.avvisi.Attivita(), "");
    EXPECT_EQ(Leggi("LETTURE.TXT"), CopiaF);
    EXPECT_EQ(Estranei({"LETTURE.TXT"}), std::vector<std::string>{});
}

}  // namespace
