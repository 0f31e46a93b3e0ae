// The host settings: the path rule for the Kermit server's commands, and how
// a setting that cannot be used is said.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Banco.h"
#include "HOST/PC/Impostazioni.h"
#include "HOST/PC/LineaScanner.h"
#include "Pty.h"

TEST(Impostazioni, PercorsoSemplice) {
    const struct {
        std::string percorso;
        bool semplice;
    } casi[] = {
        {"/dev/ttyUSB0", true},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true},
        {"/tmp/m90-a", true},
        {"./linea+1:@x.tty", true},
        {"AZaz09/._-+:@", true},
        {"/" + std::string(199, 'a'), true},  // 200 bytes
        {"/" + std::string(200, 'a'), false},
        {"", false},
        {"/tmp/linea, 1", false},
        {"/tmp/linea 1", false},
        {"/tmp/linea,1", false},
        {"/tmp/\"linea\"", false},
        {"/tmp/'linea'", false},
        {"/tmp/linea\\1", false},
        {"/tmp/linea;rm", false},
        {"/tmp/linea\n1", false},
        {"/tmp/linea\t1", false},
        {"/tmp/linea$HOME", false},
        {"/tmp/linea\x8A", false},
        {"/tmp/{linea}", false},
    };
    for (const auto& caso : casi) EXPECT_EQ(PercorsoSemplice(caso.percorso.c_str()), caso.semplice) << caso.percorso;
}

TEST(Impostazioni, ComeSiMostraUnValore) {
    const struct {
        std::string valore, mostrato;
    } casi[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"", ""},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2J\x1b]0;x\x07", "\\x1b[2J\\x1b]0;x\\x07"},
        {"C:\\dos", "C:\\\\dos"},
        {"\x01\x7f\x9b\xff", "\\x01\\x7f\\x9b\\xff"},
        {"/tmp/caff\xc3\xa8", "/tmp/caff\\xc3\\xa8"},
        {std::string(100, 'a'), std::string(100, 'a')},
        {std::string(101, 'a'), std::string(100, 'a') + "..."},
        // Cut before an escape, never inside it.
        {std::string(99, 'a') + "\n", std::string(99, 'a') + "..."},
    };
    for (const auto& caso : casi) EXPECT_EQ(Mostrato(caso.valore.c_str()).c_str(), caso.mostrato) << caso.mostrato;
}

namespace {

const char* const Variabili[] = {"M90_SCANNER",     "M90_SCANNER_SPEED",  "M90_KERMIT_LINE", "M90_KERMIT_SPEED",
                                 "M90_KERMIT_PORT", "M90_KERMIT_TIMEOUT", "M90_AUDIO"};

// The message of a setting that cannot be used, with only that one set.
std::string Rifiuto(const char* variabile, const std::string& valore, bool dallaLinea) {
    for (const char* v : Variabili) unsetenv(v);
    char errore[256] = "";
    bool buono;
    if (dallaLinea) {
        LineaScanner linea;
        buono = linea.Apri(valore.c_str(), 9600, errore, sizeof errore);
    } else {
        setenv(variabile, valore.c_str(), 1);
        Impostazioni i;
        buono = LeggiImpostazioni(i, errore, sizeof errore);
        unsetenv(variabile);
    }
    EXPECT_FALSE(buono) << variabile;
    return errore;
}

}  // namespace

TEST(Impostazioni, UnValoreInutilizzabileSiMostraSenzaByteDiControllo) {
    // A plain file whose name holds a tab, a line end and an escape
    // sequence: it exists, and is no line.
    Banco b;
    const std::string file = "a\tb\n\x1b[2J";
    ScriviTutto(file.c_str(), "x");
    // Laid out by hand, a case a line where it fits; a literal is split where a hex
    // escape would take in the next character.
    // clang-format off
    const struct {
        const char* variabile;
        std::string valore, mostrato;
        bool dallaLinea;  // the message of the line's own open
    } casi[] = {
        {"M90_SCANNER", "/nowhere/\n\x1b[2J", "/nowhere/\\n\\x1b[2J", false},
        {"M90_SCANNER", file, "a\\tb\\n\\x1b[2J", false},
        {"M90_SCANNER", file, "a\\tb\\n\\x1b[2J", true},
        {"M90_SCANNER", "/nowhere/\r\x07", "/nowhere/\\r\\x07", true},
        {"M90_SCANNER_SPEED", "9600\n", "9600\\n", false},
        {"M90_KERMIT_LINE", "/tmp/linea\n\x1b]0;x\x07", "/tmp/linea\\n\\x1b]0;x\\x07", false},
        {"M90_KERMIT_SPEED", "\x1b[31m", "\\x1b[31m", false},
        {"M90_KERMIT_PORT", "\\1\r", "\\\\1\\r", false},
        {"M90_KERMIT_TIMEOUT", "9\x7f\x9b" "2J", "9\\x7f\\x9b2J", false},
        {"M90_AUDIO", "m90\x1b[31m", "m90\\x1b[31m", false},
    };
    // clang-format on
    for (const auto& caso : casi) {
        SCOPED_TRACE(std::string(caso.variabile) + (caso.dallaLinea ? " (the line)" : ""));
        const std::string errore = Rifiuto(caso.variabile, caso.valore, caso.dallaLinea);
        EXPECT_EQ(errore.rfind(std::string(caso.variabile) + "=" + caso.mostrato + ": ", 0), 0u) << errore;
        for (unsigned char c : errore) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c) << " in " << errore;
    }
}

namespace {

// LineaOccupata(percorso) in a child whose standard error is `errore` (-1:
// as it is) and that leads a session of its own whose controlling terminal
// is `controllo` ("": none): what it said, or "(none)".
std::string OccupataInUnFiglio(const std::string& percorso, int errore, const std::string& controllo) {
    int risposta[2];
    if (pipe2(risposta, O_CLOEXEC) != 0) return "pipe";
    pid_t figlio = fork();
    if (figlio == 0) {
        if (errore >= 0) dup2(errore, STDERR_FILENO);
        if (!controllo.empty() && (setsid() < 0 || open(controllo.c_str(), O_RDWR) < 0)) _exit(1);
        const char* perche = LineaOccupata(percorso.c_str());
        std::string detto = perche ? perche : "(none)";
        _exit(write(risposta[1], detto.data(), detto.size()) == ssize_t(detto.size()) ? 0 : 1);
    }
    close(risposta[1]);
    std::string detto;
    char pezzo[256];
    for (ssize_t n; (n = read(risposta[0], pezzo, sizeof pezzo)) > 0;) detto.append(pezzo, size_t(n));
    close(risposta[0]);
    int stato = 0;
    waitpid(figlio, &stato, 0);
    return detto;
}

}  // namespace

TEST(Impostazioni, UnaLineaOccupataDaUnAltraSessioneODalTerminaleProprio) {
    Pty libera, altrui, propria, sessione;
    ASSERT_FALSE(libera.percorso.empty() || altrui.percorso.empty() || propria.percorso.empty() ||
                 sessione.percorso.empty());
    SessioneAltrui shell(altrui.percorso);
    ASSERT_GT(shell.figlio, 0) << "no session took the pty";
    int suErrore = open(propria.percorso.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(suErrore, 0);
    const struct {
        const char* nome;
        std::string percorso;
        int errore;
        std::string controllo;
        std::string detto;
    } casi[] = {
        {"a pty no session holds", libera.percorso, -1, "", "(none)"},
        {"another session's terminal", altrui.percorso, -1, "", "another session's terminal"},
        {"the terminal of the program's standard error", propria.percorso, suErrore, "",
         "the program's own terminal, which is the keypad"},
        {"the controlling terminal of the program's own session", sessione.percorso, -1, sessione.percorso, "(none)"},
        {"/dev/null", "/dev/null", -1, "", "(none)"},
    };
    for (const auto& caso : casi)
        EXPECT_EQ(OccupataInUnFiglio(caso.percorso, caso.errore, caso.controllo), caso.detto) << caso.nome;
    close(suErrore);
    // Once that session has ended, the pty is free again.
    shell.Termina();
    EXPECT_EQ(OccupataInUnFiglio(altrui.percorso, -1, ""), "(none)");
}

// Whether / is a mount point here: in a chroot it may not be, and a mount
// namespace then cannot make its mounts private.
static bool RadiceMontata() {
    std::ifstream f("/proc/self/mountinfo");
    std::string riga;
    while (std::getline(f, riga)) {
        std::istringstream campi(riga);
        std::string id, genitore, numeri, radice, punto;
        if (campi >> id >> genitore >> numeri >> radice >> punto && punto == "/") return true;
    }
    return false;
}

TEST(Impostazioni, UnaPtyColloStessoNumeroInUnAltroDevptsNonLaOccupaDaRadice) {
    // A container's devpts numbers its ptys from 0 too, and its processes
    // are seen from here: a session there that holds its pty N says
    // nothing of the pty N here, which no one holds.
    if (geteuid() != 0) GTEST_SKIP() << "only root can mount a devpts instance of its own";
    if (!RadiceMontata())
        GTEST_SKIP() << "/ is not a mount point here (a chroot, say): a mount namespace cannot make its mounts private";
    Pty qui;
    ASSERT_FALSE(qui.percorso.empty());
    const std::string numero = qui.percorso.substr(qui.percorso.rfind('/') + 1);
    int pronto[2], fatto[2];
    ASSERT_EQ(pipe2(pronto, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fatto, O_CLOEXEC), 0);
    pid_t altrove = fork();
    if (altrove == 0) {
        close(pronto[0]);
        close(fatto[1]);
        // A devpts of its own in a mount namespace of its own: ptys opened
        // there until one has that number, which a session then holds.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0600") != 0)
            _exit(1);
        std::vector<Pty> padroni(size_t(std::stoi(numero)) + 1);
        const std::string altra = padroni.back().percorso;
        if (altra != "/dev/pts/" + numero) _exit(1);
        SessioneAltrui shell(altra);
        char c = 'x';
        bool detto = shell.figlio > 0 && write(pronto[1], &c, 1) == 1;
        close(pronto[1]);
        // Held until the test is done.
        if (detto && read(fatto[0], &c, 1) < 0) detto = false;
        shell.Termina();
        _exit(detto ? 0 : 1);
    }
    close(pronto[1]);
    close(fatto[0]);
    char c;
    const bool tenuta = read(pronto[0], &c, 1) == 1;
    close(pronto[0]);
    if (tenuta) {
        EXPECT_EQ(OccupataInUnFiglio(qui.percorso, -1, ""), "(none)") << qui.percorso;
    }
    close(fatto[1]);
    int stato = 0;
    waitpid(altrove, &stato, 0);
    ASSERT_TRUE(tenuta) << "no session held /dev/pts/" << numero << " of a devpts of its own";
}
