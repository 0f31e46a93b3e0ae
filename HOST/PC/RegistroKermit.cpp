#include "RegistroKermit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Impostazioni.h"
#include "Macchina.h"

namespace {

// C-Kermit opens a log only where it could create a file, so /dev/stdout is
// refused to every user but root: the log is a FIFO in a private folder of
// the PC's temporary files. Not in the disk, which may be a FAT one that
// has no FIFO, and out of the server's root, out of the PC's reach.
constexpr char Registro[] = "registro";

const char* NomeSemplice(const char* percorso) {
    const char* barra = std::strrchr(percorso, '/');
    return barra ? barra + 1 : percorso;
}

// The lines that matter, each by how it begins.
struct Inizio {
    const char* testo;
    EventoKermit::Tipo tipo;
};
constexpr Inizio Inizi[] = {
    {"Transaction begins", EventoKermit::Inizio},
    {"Sending ", EventoKermit::Invio},
    {"Receiving ", EventoKermit::Ricezione},
    {" complete", EventoKermit::Completo},
    {" failed", EventoKermit::Fine},
    {" interrupted", EventoKermit::Fine},
    {"Transaction complete", EventoKermit::Fine},
    {" deleted ", EventoKermit::Rimosso},
    {"Locked by process ", EventoKermit::Bloccata},
    {"Protocol Error: ", EventoKermit::Errore},
};

// C-Kermit's server tells nothing of a file while it sends it: its
// transaction log has a line when a file starts and one when it ends. How
// far it has got is read from the kernel instead: the offset of the
// server's descriptor on the file, in /proc/PID/fdinfo/FD, looked at a few
// times a second while a file is on its way (and never otherwise). It runs
// ahead of the line by what the server has read and not yet sent (its
// buffer and its window), so 100% may show for a moment before the end.

// The descriptor of process `pid` open on the file dev/ino, or -1.
int DescrittoreSulFile(pid_t pid, dev_t dispositivo, ino_t inode) {
    char cartella[40];
    std::snprintf(cartella, sizeof cartella, "/proc/%d/fd", int(pid));
    DIR* d = opendir(cartella);
    if (!d) return -1;
    int trovato = -1;
    while (dirent* voce = readdir(d)) {
        if (!std::strcmp(voce->d_name, ".") || !std::strcmp(voce->d_name, "..")) continue;
        struct stat st;
        // fstatat through the magic link reaches the open file itself.
        if (fstatat(dirfd(d), voce->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_dev == dispositivo &&
            st.st_ino == inode) {
            trovato = std::atoi(voce->d_name);
            break;
        }
    }
    closedir(d);
    return trovato;
}

// The offset of descriptor `fd` of process `pid`, or -1.
long long Posizione(pid_t pid, int fd) {
    char percorso[48];
    std::snprintf(percorso, sizeof percorso, "/proc/%d/fdinfo/%d", int(pid), fd);
    int f = open(percorso, O_RDONLY | O_CLOEXEC);
    if (f < 0) return -1;
    char testo[256];
    ssize_t n = read(f, testo, sizeof testo - 1);
    close(f);
    if (n <= 0) return -1;
    testo[n] = 0;
    long long pos = -1;
    if (std::sscanf(testo, "pos: %lld", &pos) != 1) return -1;
    return pos;
}

}  // namespace

EventoKermit LeggiRigaKermit(const char* riga) {
    EventoKermit e;
    for (const Inizio& i : Inizi) {
        const size_t n = std::strlen(i.testo);
        if (std::strncmp(riga, i.testo, n)) continue;
        e.tipo = i.tipo;
        const char* resto = riga + n;
        if (i.tipo == EventoKermit::Invio || i.tipo == EventoKermit::Ricezione || i.tipo == EventoKermit::Rimosso)
            e.testo = NomeSemplice(resto);
        else if (i.tipo == EventoKermit::Errore)
            e.testo = resto;
        else if (i.tipo == EventoKermit::Bloccata)
            e.pid = std::atol(resto);
        break;
    }
    return e;
}

// The name goes into the server's commands, so a TMPDIR they could not
// carry unchanged is passed over for /tmp.
bool RegistroKermit::Prepara() {
    const char* temporanei = std::getenv("TMPDIR");
    if (!temporanei || !*temporanei || std::strlen(temporanei) > 100 || !PercorsoSemplice(temporanei))
        temporanei = "/tmp";
    std::snprintf(cartella_, sizeof cartella_, "%s/m90-kermit-XXXXXX", temporanei);
    if (!mkdtemp(cartella_)) {
        cartella_[0] = 0;
        return false;
    }
    std::snprintf(percorso_, sizeof percorso_, "%s/%s", cartella_, Registro);
    // The FIFO's read end is open before the server starts, so that the
    // server's opening of it never waits.
    struct stat st;
    return mkfifo(percorso_, 0600) == 0 &&
           (pronto_ = open(percorso_, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) >= 0 &&
           fstat(pronto_, &st) == 0 && S_ISFIFO(st.st_mode);
}

int RegistroKermit::ApriScrittura() const {
    return pronto_ >= 0 ? open(percorso_, O_WRONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
}

void RegistroKermit::Avviato() {
    resoconto_ = pronto_;
    pronto_ = -1;
    lunghezza_ = 0;
    file_[0] = 0;
}

void RegistroKermit::Chiudi() {
    if (resoconto_ >= 0) close(resoconto_);
    resoconto_ = -1;
}

void RegistroKermit::Togli() {
    if (pronto_ >= 0) close(pronto_);
    pronto_ = -1;
    if (percorso_[0]) unlink(percorso_);
    if (cartella_[0]) rmdir(cartella_);
    percorso_[0] = cartella_[0] = 0;
}

void RegistroKermit::Azzera() {
    inviando_ = inviaCopia_ = false;
    altroPreso_[0] = 0;
}

void RegistroKermit::Leggi(Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e) {
    if (resoconto_ < 0) return;  // a PC knocks: the wait loop takes it
    char blocco[512];
    for (;;) {
        ssize_t n = read(resoconto_, blocco, sizeof blocco);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            Chiudi();  // the server has ended: nothing more to poll
            return;
        }
        if (n < 0) return;
        for (ssize_t k = 0; k < n; ++k) {
            char c = blocco[k];
            if (c == '\n' || c == '\r') {
                riga_[lunghezza_] = 0;
                if (lunghezza_) Applica(LeggiRigaKermit(riga_), a, appoggio, e);
                lunghezza_ = 0;
            } else if (lunghezza_ + 1 < sizeof riga_) {
                riga_[lunghezza_++] = c;
            }
        }
    }
}

void RegistroKermit::Applica(const EventoKermit& evento, Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e) {
    switch (evento.tipo) {
    case EventoKermit::Nulla: break;
    case EventoKermit::Inizio: e.connesso = true; break;
    case EventoKermit::Invio:
        e.connesso = true;
        Invia(evento.testo, a, appoggio);
        break;
    case EventoKermit::Ricezione:
        e.connesso = true;
        inviando_ = inviaCopia_ = false;
        std::snprintf(file_, sizeof file_, "%s", evento.testo);
        a.Attivita("Kermit: receiving %s", file_);
        break;
    case EventoKermit::Completo: Completa(a, appoggio, e); break;
    case EventoKermit::Fine: inviando_ = inviaCopia_ = false; break;
    case EventoKermit::Rimosso: a.Attivita("Kermit: %s removed", evento.testo); break;
    case EventoKermit::Bloccata:
        // Taken by another process between the look at its lock and the
        // server's open.
        e.occupataDa = evento.pid;
        break;
    case EventoKermit::Errore:
        inviando_ = false;
        a.Attivita("Kermit: %s", evento.testo);
        break;
    }
}

void RegistroKermit::Invia(const char* nome, Avvisi& a, const AppoggioKermit& appoggio) {
    std::snprintf(file_, sizeof file_, "%s", nome);
    a.Attivita("Kermit: sending %s", file_);
    // Whether the copy went out is told by the log alone: by the time the
    // log is read, a RETRIEVE may have removed the second name already.
    inviaCopia_ = !std::strcmp(file_, Custodia::Letture);
    // The file the server sends is one of the second names in its folder.
    struct stat st;
    inviando_ = appoggio.Offerto(file_, st);
    if (inviando_) {
        dimensione_ = st.st_size;
        dispositivo_ = st.st_dev;
        inode_ = st.st_ino;
        descrittore_ = -1;
        inviati_ = -1;
    }
}

void RegistroKermit::Completa(Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e) {
    if (inviaCopia_) {
        e.copiaPresa = true;
    } else if (Custodia::Offerto(file_)) {
        // A backup or the readings held aside: it stays, and the operator
        // is told which went and how much it held.
        std::snprintf(altroPreso_, sizeof altroPreso_, "%s", file_);
        e.altro = altroPreso_;
        e.lettureAltro = appoggio.Letture(file_);
    }
    inviando_ = inviaCopia_ = false;
    a.Attivita("Kermit: %s done", file_);
}

void RegistroKermit::Avanzamento(Macchina& m, pid_t figlio) {
    if (!inviando_ || figlio <= 0) return;
    if (descrittore_ < 0) descrittore_ = DescrittoreSulFile(figlio, dispositivo_, inode_);
    if (descrittore_ < 0) return;  // not open yet, or already closed: the last figure stays
    long long pos = Posizione(figlio, descrittore_);
    if (pos < 0) {
        descrittore_ = -1;
        return;
    }
    if (pos > dimensione_) pos = dimensione_;
    if (pos == inviati_) return;
    inviati_ = pos;
    AvvisaAvanzamento(m.avvisi, file_, pos, dimensione_);
}
