#include "BloccoLinea.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// C-Kermit's lock folder on Debian (a link to /run/lock).
constexpr char CartellaBlocchi[] = "/var/lock";

// The lock open on `fd`, read: a plain file whose text is a process id.
Blocco Leggi(int fd, struct stat& st) {
    Blocco b;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return b;
    b.presente = true;
    b.utente = st.st_uid;
    char testo[32];
    ssize_t n = read(fd, testo, sizeof testo - 1);
    if (n <= 0) return b;
    testo[n] = 0;
    char* fine = nullptr;
    errno = 0;
    long pid = std::strtol(testo, &fine, 10);
    while (fine && (*fine == '\n' || *fine == ' ')) ++fine;
    if (errno || fine == testo || *fine || pid <= 0 || pid > INT_MAX) return b;
    b.pid = pid;
    // Another user's process exists too when it may not be signalled.
    b.vivo = kill(pid_t(pid), 0) == 0 || errno == EPERM;
    return b;
}

}  // namespace

bool PercorsoBlocco(const char* linea, char* percorso, size_t spazio) {
    if (spazio) percorso[0] = 0;
    char* reale = realpath(linea, nullptr);
    if (!reale) return false;
    const char* barra = std::strrchr(reale, '/');
    const char* nome = barra ? barra + 1 : reale;
    int n = *nome ? std::snprintf(percorso, spazio, "%s/LCK..%s", CartellaBlocchi, nome) : -1;
    std::free(reale);
    if (n < 0 || size_t(n) >= spazio) {
        if (spazio) percorso[0] = 0;
        return false;
    }
    return true;
}

Blocco LeggiBlocco(const char* percorso) {
    int fd = open(percorso, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Blocco{};
    struct stat st;
    Blocco b = Leggi(fd, st);
    close(fd);
    return b;
}

bool TogliBlocco(const char* percorso, long pid) {
    if (!percorso[0] || pid <= 0) return false;
    int fd = open(percorso, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st, ora;
    Blocco b = Leggi(fd, st);
    close(fd);
    // Only the file just read goes: one put in its place meanwhile stays.
    return b.presente && b.pid == pid && b.utente == geteuid() && lstat(percorso, &ora) == 0 &&
           ora.st_dev == st.st_dev && ora.st_ino == st.st_ino && unlink(percorso) == 0;
}
