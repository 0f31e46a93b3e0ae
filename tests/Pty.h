// Real ptys for the tests of the lines: one whose master the test holds;
// a pair joined by socat, as a scanner in USB-COM mode or a PC's serial
// line appears; a process that holds one as its controlling terminal in a
// session of its own, as a terminal window's shell does.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

// A pty of the test's own: its master held here, its slave named by path.
// Closing the master takes the slave away, as an unplugged device goes.
struct Pty {
    int padrone = -1;
    std::string percorso;
    Pty() {
        padrone = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (padrone >= 0 && grantpt(padrone) == 0 && unlockpt(padrone) == 0) percorso = ptsname(padrone);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() { Chiudi(); }
    void Chiudi() {
        if (padrone >= 0) close(padrone);
        padrone = -1;
    }
};

// Two ptys joined by socat, named by the links `a` and `b`. Ended, socat
// takes the links away, as an unplugged device goes; started again, it
// makes them anew (other ptys under the same names).
struct CoppiaPty {
    std::string a, b;
    pid_t socat = -1;

    CoppiaPty(std::string primo, std::string secondo) : a(std::move(primo)), b(std::move(secondo)) { Avvia(); }
    CoppiaPty(const CoppiaPty&) = delete;
    CoppiaPty& operator=(const CoppiaPty&) = delete;
    ~CoppiaPty() {
        Ferma();
        std::remove(a.c_str());
        std::remove(b.c_str());
        std::remove(Diario().c_str());
    }
    // Whether socat made the pair.
    bool Pronta() const { return access(a.c_str(), F_OK) == 0 && access(b.c_str(), F_OK) == 0; }
    // Returns once socat has set both ptys up (raw, no echo): it makes the
    // links before that, and a byte written meanwhile is still cooked.
    void Avvia() {
        const std::string pa = "pty,raw,echo=0,link=" + a, pb = "pty,raw,echo=0,link=" + b;
        const std::string diario = Diario();
        unlink(diario.c_str());  // what the last socat said is not this one's
        socat = fork();
        if (socat == 0) {
            int fd = open(diario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) dup2(fd, STDERR_FILENO);
            execlp("socat", "socat", "-d", "-d", pa.c_str(), pb.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int k = 0; k < 1000; ++k) {
            std::string detto;
            char pezzo[512];
            int fd = open(diario.c_str(), O_RDONLY | O_CLOEXEC);
            for (ssize_t n; fd >= 0 && (n = read(fd, pezzo, sizeof pezzo)) > 0;) detto.append(pezzo, size_t(n));
            if (fd >= 0) close(fd);
            if (detto.find("starting data transfer loop") != std::string::npos) break;
            if (socat > 0 && waitpid(socat, nullptr, WNOHANG) == socat) {
                socat = -1;  // it could not make the pair
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Ferma() {
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
        socat = -1;
    }

private:
    std::string Diario() const { return a + ".log"; }
};

// The mode of the terminal at `percorso` as `stty -g` gives it; empty when
// stty could not tell.
inline std::string ModoStty(const std::string& percorso) {
    std::string comando = "stty -F '" + percorso + "' -g 2>/dev/null", modo;
    FILE* p = popen(comando.c_str(), "r");
    if (!p) return modo;
    char pezzo[256];
    while (std::fgets(pezzo, sizeof pezzo, p)) modo += pezzo;
    return pclose(p) == 0 ? modo : std::string();
}

// A process of a session of its own whose controlling terminal is the pty
// at `percorso`: it holds it until it is ended.
struct SessioneAltrui {
    pid_t figlio = -1;
    explicit SessioneAltrui(const std::string& percorso) {
        int pronto[2];
        if (pipe2(pronto, O_CLOEXEC) != 0) return;
        figlio = fork();
        if (figlio == 0) {
            // Opened without O_NOCTTY by a session leader with none: the
            // pty becomes its controlling terminal.
            if (setsid() < 0 || open(percorso.c_str(), O_RDWR) < 0) _exit(1);
            if (write(pronto[1], "x", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(pronto[1]);
        char c;
        if (figlio > 0 && read(pronto[0], &c, 1) != 1) Termina();
        close(pronto[0]);
    }
    SessioneAltrui(const SessioneAltrui&) = delete;
    SessioneAltrui& operator=(const SessioneAltrui&) = delete;
    ~SessioneAltrui() { Termina(); }
    void Termina() {
        if (figlio > 0) {
            kill(figlio, SIGKILL);
            waitpid(figlio, nullptr, 0);
        }
        figlio = -1;
    }
};
