#include "FileDosPosix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

struct FileAperto {
    int fd;
    off_t posizione;
    char nome[13];
    bool scrive;
    bool accoda;      // opened to append to
    bool creato;      // this open made the file
    bool errore;      // a write failed
    int causa;        // errno of the first failure, 0 when none is known
    off_t lunghezza;  // when it was opened
    // Of an append: the file and its length as this handle leaves it, and
    // its last byte (-1 when unknown), for the next append's open.
    dev_t dispositivo;
    ino_t inode;
    off_t fine;
    int ultimo;
};

void SincronizzaCartella() {
    int d = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

namespace {

// Opens without creating first, so that the usual case, a file that is
// there, costs one call and the folder is synced only for a new name.
int ApriOCrea(const char* nome, int flag, bool& creato) {
    for (int prova = 0; prova < 2; ++prova) {
        int fd = open(nome, flag, 0644);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(nome, flag | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            creato = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// "wt" writes a new file under the name, never through what stands there:
// a name that is a link (to the readings, or out of the folder) would carry
// the truncation and the copy to the file it points at. A plain file or a
// link under the name is dropped first, a folder or a device stays and the
// open fails. A cut between the two leaves the name missing, where the
// truncation would have left it empty: nothing of value either way.
int CreaNuovo(const char* nome, int flag) {
    for (int prova = 0; prova < 2; ++prova) {
        int fd = open(nome, flag | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat st;
        if (lstat(nome, &st) != 0) {
            if (errno == ENOENT) continue;
            return -1;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return -1;
        if (unlink(nome) != 0 && errno != ENOENT) return -1;
    }
    return -1;
}

// A DOS file system holds plain files and nothing else: remove and rename
// leave alone a folder, a link or a device under a file's name.
bool FilePiano(const char* nome) {
    struct stat st;
    return lstat(nome, &st) == 0 && S_ISREG(st.st_mode);
}

// The new name is a second link of the old one's file, as a cut between the
// link and the unlink of the rename's fallback leaves them.
bool StessoFile(const char* vecchio, const char* nuovo) {
    struct stat v, n;
    return std::strcmp(vecchio, nuovo) != 0 && lstat(vecchio, &v) == 0 && lstat(nuovo, &n) == 0 && S_ISREG(v.st_mode) &&
           v.st_dev == n.st_dev && v.st_ino == n.st_ino && v.st_nlink >= 2;
}

}  // namespace

void FileDosPosix::Fallito(const char* nome, const char* azione, int errore) {
    std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%.12s: %s: %s", nome, azione,
                  errore ? std::strerror(errore) : "failed");
}

int FileDosPosix::NomeAccettato(const char* nome) {
    switch (TipoNome(nome)) {
    case TipoNomeDos::File: return 0;
    case TipoNomeDos::Dispositivo:
        std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%.20s: a DOS device's name, not a file's", nome);
        return EACCES;
    case TipoNomeDos::NonValido: break;
    }
    std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%.20s: not a DOS file name", nome);
    return EINVAL;
}

void FileDosPosix::Guasto(FileAperto* f) { f->errore = true; }

int FileDosPosix::SincronizzaSuDisco(int fd) { return fsync(fd); }

FileAperto* FileDosPosix::Maniglia(int fd, const char* nome, bool scrive) {
    FileAperto* f = new FileAperto;
    f->fd = fd, f->posizione = 0;
    f->scrive = scrive, f->accoda = false, f->creato = false, f->errore = false, f->causa = 0, f->lunghezza = 0;
    f->dispositivo = 0, f->inode = 0, f->fine = 0, f->ultimo = -1;
    std::memcpy(f->nome, nome, std::strlen(nome) + 1);
    ++aperti_;
    return f;
}

FileAperto* FileDosPosix::Crea(const char* nome, int& errore) {
    if ((errore = NomeAccettato(nome)) != 0) return nullptr;
    int fd = CreaNuovo(nome, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A folder or a device that stands under the name stays, and says which.
        errore = errno;
        struct stat st;
        if (errore == EEXIST && lstat(nome, &st) == 0) {
            errore = EACCES;
            if (!S_ISDIR(st.st_mode)) {
                std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%s: cannot create: not a plain file", nome);
                return nullptr;
            }
            Fallito(nome, "cannot create", EISDIR);
            return nullptr;
        }
        Fallito(nome, "cannot create", errore);
        return nullptr;
    }
    SincronizzaCartella();
    FileAperto* f = Maniglia(fd, nome, true);
    f->creato = true;
    return f;
}

FileAperto* FileDosPosix::ApriManiglia(const char* nome, Accesso a, int& errore) {
    if ((errore = NomeAccettato(nome)) != 0) return nullptr;
    const bool scrive = a != Accesso::Lettura;
    int flag = a == Accesso::Lettura ? O_RDONLY : a == Accesso::Scrittura ? O_WRONLY : O_RDWR;
    // A link, written or read through, would carry the bytes out of the
    // folder or into it from anywhere: refused as the streams refuse it.
    int fd = open(nome, flag | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const char* azione = scrive ? "cannot open for writing" : "cannot open for reading";
    struct stat st;
    if (!Piana(fd, nome, azione, errore, st)) return nullptr;
    FileAperto* f = Maniglia(fd, nome, scrive);
    f->lunghezza = st.st_size;  // what taking the handle back cuts it to
    return f;
}

bool FileDosPosix::Piana(int fd, const char* nome, const char* azione, int& errore, struct stat& st) {
    if (fd < 0) {
        errore = errno;
        // A link is no file of the disk, whatever it points at.
        if (errore != ELOOP) {
            Fallito(nome, azione, errore);
            return false;
        }
    } else if (fstat(fd, &st) != 0) {
        errore = errno;
        Fallito(nome, azione, errore);
        close(fd);
        return false;
    } else if (S_ISREG(st.st_mode)) {
        return true;
    } else {
        close(fd);
        errore = S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (errore) {
            Fallito(nome, azione, errore);
            errore = EACCES;
            return false;
        }
    }
    errore = EACCES;
    std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%s: %s: not a plain file", nome, azione);
    return false;
}

FileAperto* FileDosPosix::ApriInCoda(const char* nome, bool& creato, long long& lunghezza, int& ultimo, int& errore) {
    creato = false;
    if ((errore = NomeAccettato(nome)) != 0) return nullptr;
    // Only a plain file of the folder: a link would take the readings out
    // of it. Read and write: its last byte is looked at on the same
    // descriptor.
    const char* azione = "cannot open for appending";
    int fd = ApriOCrea(nome, O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, creato);
    struct stat st;
    if (!Piana(fd, nome, azione, errore, st)) {
        if (creato) unlink(nome);
        return nullptr;
    }
    // A file this service appended to last, and no one since (it has the
    // length that append left), needs no look: its last byte is known.
    ultimo = -1;
    unsigned char b;
    if (st.st_size > 0) {
        const Accodato& a = ultimoAccodato_;
        if (a.valido && a.dispositivo == st.st_dev && a.inode == st.st_ino && a.lunghezza == st.st_size)
            ultimo = a.ultimo;
        else
            ultimo = pread(fd, &b, 1, st.st_size - 1) == 1 ? b : '\n';
    }
    if (creato) SincronizzaCartella();
    FileAperto* f = Maniglia(fd, nome, true);
    f->accoda = true, f->creato = creato, f->lunghezza = st.st_size;
    f->dispositivo = st.st_dev, f->inode = st.st_ino, f->fine = st.st_size;
    lunghezza = st.st_size;
    return f;
}

long FileDosPosix::Accoda(FileAperto* f, const void* dati, long quanti) {
    if (!f->accoda) return -EBADF;
    long scritti = 0;
    while (scritti < quanti) {
        ssize_t n = write(f->fd, static_cast<const char*>(dati) + scritti, static_cast<size_t>(quanti - scritti));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int errore = n < 0 ? errno : ENOSPC;
            Fallito(f->nome, "cannot write", errore);
            f->errore = true;
            if (!f->causa) f->causa = errore;
            f->ultimo = -1;
            if (scritti > 0 || errore == ENOSPC) return scritti;
            return -errore;
        }
        scritti += n;
    }
    if (quanti > 0) f->fine += quanti, f->ultimo = static_cast<const unsigned char*>(dati)[quanti - 1];
    return scritti;
}

long FileDosPosix::LeggiA(FileAperto* f, void* dati, long quanti) {
    ssize_t n;
    do n = pread(f->fd, dati, static_cast<size_t>(quanti), f->posizione);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        int errore = errno;
        Fallito(f->nome, "cannot read", errore);
        return -errore;
    }
    f->posizione += n;
    return static_cast<long>(n);
}

long FileDosPosix::ScriviA(FileAperto* f, const void* dati, long quanti) {
    if (!f->scrive) return -EACCES;  // open for reading only
    ultimoAccodato_.valido = false;
    f->ultimo = -1;
    // A DOS file ends at 4 GiB - 1 at the most, where its positions end:
    // what would pass it is not written, as on a full disk (a short count).
    const off_t massimo = 0xFFFFFFFF;
    if (quanti > massimo - std::min(f->posizione, massimo)) {
        quanti = long(massimo - std::min(f->posizione, massimo));
        Fallito(f->nome, "cannot write", EFBIG);
        f->errore = true;
        if (!f->causa) f->causa = EFBIG;
    }
    long scritti = 0;
    while (scritti < quanti) {
        ssize_t n = pwrite(f->fd, static_cast<const char*>(dati) + scritti, static_cast<size_t>(quanti - scritti),
                           f->posizione);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int errore = n < 0 ? errno : ENOSPC;
            Fallito(f->nome, "cannot write", errore);
            f->errore = true;
            if (!f->causa) f->causa = errore;
            // What did go is written: DOS says a full disk by the count.
            if (scritti > 0 || errore == ENOSPC) return scritti;
            return -errore;
        }
        scritti += n;
        f->posizione += n;
    }
    return scritti;
}

long long FileDosPosix::Sposta(FileAperto* f, long long scarto, int da) {
    long long base = 0;
    if (da == 1) {
        base = f->posizione;
    } else if (da == 2) {
        struct stat st;
        if (fstat(f->fd, &st) != 0) return -errno;
        base = st.st_size;
    } else if (da != 0) {
        return -EINVAL;
    }
    // A DOS position is 32 bits wide, and none comes before the start.
    long long nuova = base + scarto;
    if (nuova < 0 || nuova > 0xFFFFFFFFLL) return -EINVAL;
    f->posizione = static_cast<off_t>(nuova);
    return nuova;
}

int FileDosPosix::Tronca(FileAperto* f) {
    if (!f->scrive) return -EACCES;
    ultimoAccodato_.valido = false;
    // An append that takes away the file's last 0x1A: the length it then
    // leaves counts from here.
    f->fine = f->posizione, f->ultimo = -1;
    if (ftruncate(f->fd, f->posizione) != 0) {
        int errore = errno;
        Fallito(f->nome, "cannot write", errore);
        f->errore = true;
        if (!f->causa) f->causa = errore;
        return -errore;
    }
    return 0;
}

int FileDosPosix::Chiudi(FileAperto* f) {
    // A handle that could write is on the disk when its close says so: a
    // write that failed before fails the close too.
    bool riuscito = !f->errore;
    int causa = f->causa;
    if (f->scrive && riuscito && SincronizzaSuDisco(f->fd) != 0) {
        causa = errno;
        riuscito = false;
    }
    if (close(f->fd) != 0 && f->scrive && riuscito) {
        causa = errno;
        riuscito = false;
    }
    if (!riuscito) Fallito(f->nome, "cannot write", causa);
    if (f->accoda && !riuscito)
        ultimoAccodato_.valido = false;
    else if (f->accoda && f->ultimo >= 0)
        // Its length as this append leaves it; another writer's bytes make
        // it longer, and the next append looks at the file again.
        ultimoAccodato_ = {true, f->dispositivo, f->inode, f->fine, f->ultimo};
    delete f;
    --aperti_;
    return riuscito ? 0 : -1;
}

void FileDosPosix::Scarta(FileAperto* f) {
    if (f->scrive) ultimoAccodato_.valido = false;
    close(f->fd);
    delete f;
    --aperti_;
}

void FileDosPosix::Ritira(FileAperto* f) {
    const bool nuovo = f->creato;
    if (f->scrive) ultimoAccodato_.valido = false;
    if (f->scrive && !nuovo && ftruncate(f->fd, f->lunghezza) == 0) fsync(f->fd);
    close(f->fd);
    if (f->scrive && nuovo && unlink(f->nome) == 0) SincronizzaCartella();
    delete f;
    --aperti_;
}

int FileDosPosix::Rimuovi(const char* nome) {
    if (!NomeDos(nome) || !FilePiano(nome)) return -1;
    ultimoAccodato_.valido = false;
    if (unlink(nome) != 0) return -1;
    SincronizzaCartella();
    return 0;
}

int FileDosPosix::RinominaSenzaSostituire(const char* vecchio, const char* nuovo, ModoRinomina primo) {
    if (primo == ModoRinomina::Atomica) {
        if (renameat2(AT_FDCWD, vecchio, AT_FDCWD, nuovo, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
        primo = ModoRinomina::Collegamento;  // the file system cannot do it in one step
    }
    if (primo == ModoRinomina::Collegamento) {
        // link refuses a taken name as the atomic rename does.
        if (link(vecchio, nuovo) == 0) {
            if (unlink(vecchio) == 0) return 0;
            unlink(nuovo);
            return -1;
        }
        // A cut after an earlier link left both names on the file: that
        // rename is finished, as it would have been without the cut.
        if (errno == EEXIST && StessoFile(vecchio, nuovo)) return unlink(vecchio) == 0 ? 0 : -1;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EXDEV) return -1;
    }
    // Last resort for a file system with neither: look, then rename. Only
    // another program working in the same folder at the same moment could
    // slip in between, and the terminal runs one program at a time.
    struct stat st;
    if (lstat(nuovo, &st) == 0 || errno != ENOENT) return -1;
    if (lstat(vecchio, &st) != 0) return -1;
    return std::rename(vecchio, nuovo) == 0 ? 0 : -1;
}

int FileDosPosix::Rinomina(const char* vecchio, const char* nuovo) {
    if (!NomeDos(vecchio) || !NomeDos(nuovo) || !FilePiano(vecchio)) return -1;
    ultimoAccodato_.valido = false;
    if (RinominaSenzaSostituire(vecchio, nuovo, ModoRinomina::Atomica) != 0) return -1;
    SincronizzaCartella();
    return 0;
}

bool FileDosPosix::Piano(const char* nome) { return NomeDos(nome) && FilePiano(nome); }
