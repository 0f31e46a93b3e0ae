#include "FileDosPosix.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct FileDos {
    std::FILE* flusso;  // nullptr: a DOS handle on `fd`
    int fd;
    off_t posizione;  // a handle's
    char nome[13];
    bool testo;
    bool scrive;
    bool accoda;
    bool creato;  // this open made the file
    bool fine;
    bool errore;      // a write or a read failed
    int causa;        // errno of the first failure, 0 when none is known
    off_t lunghezza;  // of an appended file when it was opened
    bool chiudiRiga;  // its last line has no end: CR LF before the first byte
    bool togliFine;   // the file ends in DOS's end-of-file mark: it goes before the first byte
    bool fineTolta;   // it went: taking the append back puts it back
    // The stream's own buffer: stdio need not ask the file system for a
    // block size, the append makes no system call it does not need, and a
    // long read takes few calls.
    char buffer[1 << 16];
    // A block of a text stream as stored, before its CR bytes are dropped.
    char crudo[4096];
};

bool NomeDos(const char* nome) {
    int base = 0, estensione = -1;
    for (const char* p = nome; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '.') {
            if (estensione >= 0 || base == 0) return false;
            estensione = 0;
            continue;
        }
        if (c <= ' ' || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
        if (estensione >= 0) {
            if (++estensione > 3) return false;
        } else if (++base > 8) {
            return false;
        }
    }
    return base > 0 && estensione != 0;
}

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

// Takes an append back: the file as it was before the open. `fd` is -1 when
// the stream is closed already and the file must be found by its name.
void TogliAggiunta(const FileDos* f, int fd) {
    if (!f->accoda) return;
    if (f->creato) {
        unlink(f->nome);
        SincronizzaCartella();
        return;
    }
    int d = fd >= 0 ? fd : open(f->nome, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (d < 0) return;
    // The end-of-file mark that the first byte took away comes back in the
    // place it stood (an appending descriptor writes at the end, which the
    // cut has just put there).
    const off_t taglio = f->fineTolta ? f->lunghezza - 1 : f->lunghezza;
    const char fineTesto = 0x1A;
    if (ftruncate(d, taglio) == 0 && (!f->fineTolta || pwrite(d, &fineTesto, 1, taglio) == 1)) fsync(d);
    if (d != fd) close(d);
}

// The byte of the file at `dove`, or -1.
int ByteA(int fd, off_t dove) {
    unsigned char b;
    return dove >= 0 && pread(fd, &b, 1, dove) == 1 ? b : -1;
}

// Before the first byte of an append, a 0x1A that ends the file goes, as
// DOS's own C libraries take it away when they open a text file to append:
// behind it no reader would see the record. Left where it is when the file
// changed since the open (it is no longer the last byte). 0, or errno.
int TogliFineTesto(FileDos* f) {
    f->togliFine = false;
    const int fd = fileno(f->flusso);
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (st.st_size != f->lunghezza || ByteA(fd, f->lunghezza - 1) != 0x1A) return 0;
    if (ftruncate(fd, f->lunghezza - 1) != 0) return errno;
    f->fineTolta = true;
    // The line before the mark ends before the record, as any last line does.
    const int prima = ByteA(fd, f->lunghezza - 2);
    f->chiudiRiga = prima >= 0 && prima != '\n' && prima != 0x1A;
    return 0;
}

// Copies `n` bytes to `verso` less every CR; returns how many it wrote. The
// two must not overlap. 16 bytes at a time where a block holds at most one
// CR, as the lines of a readings file do: one wide copy, and a second one
// from behind the CR over the rest.
int CopiaSenzaCR(char* verso, const char* da, int n) {
    int d = 0, s = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    // The second copy reads up to 17 bytes past the block's start and writes
    // 16 past the CR: both stay inside the n bytes while 32 are left.
    for (; s + 32 <= n; s += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(da + s));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(verso + d), v);
        if (m == 0) {
            d += 16;
        } else if ((m & (m - 1)) == 0) {
            int p = __builtin_ctz(m);
            __m128i dopo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(da + s + p + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(verso + d + p), dopo);
            d += 15;
        } else {
            for (int i = 0; i < 16; ++i) {
                char c = da[s + i];
                verso[d] = c;
                d += c != '\r';
            }
        }
    }
#endif
    for (; s < n; ++s) {
        char c = da[s];
        verso[d] = c;
        d += c != '\r';
    }
    return d;
}

}  // namespace

void FileDosPosix::Fallito(const char* nome, const char* azione, int errore) {
    std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%.12s: %s: %s", nome, azione,
                  errore ? std::strerror(errore) : "failed");
}

bool FileDosPosix::NomeAccettato(const char* nome) {
    if (NomeDos(nome)) return true;
    std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%.20s: not a DOS file name", nome);
    return false;
}

FileDos* FileDosPosix::Apri(const char* nome, const char* modo) {
    if (!NomeAccettato(nome)) return nullptr;
    bool testo, scrive, accoda = false, nuovo = false;
    int flag;
    const char* modoStdio;
    // Read through a link, a name would show the guest, or the logo, a file
    // out of the folder (the environment of /proc/self, another user's
    // file): a DOS disk has plain files only.
    if (!std::strcmp(modo, "rb")) {
        testo = false, scrive = false, flag = O_RDONLY | O_NOFOLLOW, modoStdio = "rb";
    } else if (!std::strcmp(modo, "rt")) {
        testo = true, scrive = false, flag = O_RDONLY | O_NOFOLLOW, modoStdio = "rb";
    } else if (!std::strcmp(modo, "wt")) {
        testo = true, scrive = true, nuovo = true, flag = O_WRONLY, modoStdio = "wb";
    } else if (!std::strcmp(modo, "at")) {
        // Like "wt", only a plain file of the folder: a link would take the
        // readings out of it. Read and write: its last byte is looked at on
        // the same descriptor.
        testo = true, scrive = true, accoda = true, flag = O_RDWR | O_APPEND | O_NOFOLLOW, modoStdio = "ab";
    } else {
        return nullptr;
    }
    const char* azione = nuovo ? "cannot create" : accoda ? "cannot open for appending" : "cannot open for reading";
    // O_NONBLOCK: a FIFO under the name must not hang the open; it is
    // refused below like any file that is not a plain one.
    flag |= O_CLOEXEC | O_NONBLOCK;
    bool creato = nuovo;
    int fd = nuovo ? CreaNuovo(nome, flag) : scrive ? ApriOCrea(nome, flag, creato) : open(nome, flag);
    if (fd < 0) {
        // What refused the name: "wt" leaves a folder or a device where it
        // stands, and says which.
        int errore = errno;
        struct stat st;
        if (nuovo && errore == EEXIST && lstat(nome, &st) == 0) errore = S_ISDIR(st.st_mode) ? EISDIR : 0;
        if (errore == ELOOP) errore = 0;  // a link: no file of the disk either
        if (!errore)
            std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%s: %s: not a plain file", nome, azione);
        else
            Fallito(nome, azione, errore);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Fallito(nome, azione, errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        if (S_ISDIR(st.st_mode))
            Fallito(nome, azione, EISDIR);
        else
            std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%s: %s: not a plain file", nome, azione);
        return nullptr;
    }
    std::FILE* flusso = fdopen(fd, modoStdio);
    if (!flusso) {
        Fallito(nome, azione, errno);
        close(fd);
        if (creato) unlink(nome);
        return nullptr;
    }
    // A file whose last line has no end (one copied in by hand) would glue
    // the first record onto that line: its end comes before the first byte.
    char ultimo = '\n';
    if (accoda && st.st_size > 0 && pread(fd, &ultimo, 1, st.st_size - 1) != 1) ultimo = '\n';
    // Not zeroed: the buffers are filled before they are read.
    FileDos* f = new FileDos;
    f->flusso = flusso, f->testo = testo, f->scrive = scrive, f->accoda = accoda, f->creato = creato;
    // A DOS end-of-file mark ends the text itself, not a line: it goes
    // before the first byte, and the line in front of it is looked at then.
    f->chiudiRiga = ultimo != '\n' && ultimo != 0x1A;
    f->togliFine = accoda && st.st_size > 0 && ultimo == 0x1A, f->fineTolta = false;
    f->fine = false, f->errore = false, f->causa = 0, f->lunghezza = st.st_size;
    std::setvbuf(flusso, f->buffer, _IOFBF, sizeof f->buffer);
    std::memcpy(f->nome, nome, std::strlen(nome) + 1);  // a DOS name: 12 bytes at most
    if (creato) SincronizzaCartella();
    ++aperti_;
    return f;
}

void FileDosPosix::Guasto(FileDos* f) {
    f->errore = true;
    if (!f->scrive) f->fine = true;
}

int FileDosPosix::LeggiCarattere(FileDos* f) {
    if (f->fine || f->scrive) {
        f->fine = true;
        return -1;
    }
    for (;;) {
        int c = getc_unlocked(f->flusso);
        if (c == EOF || (f->testo && c == 0x1A)) {
            // A read error ends the data as the end of the file does, so that
            // no reader can loop on it.
            if (c == EOF && std::ferror(f->flusso)) {
                f->errore = true;
                if (!f->causa) f->causa = errno;
            }
            f->fine = true;
            return -1;
        }
        if (f->testo && c == '\r') continue;
        return c;
    }
}

int FileDosPosix::LeggiBlocco(char* dati, int quanti, FileDos* f) {
    if (quanti <= 0) return 0;
    if (f->fine || f->scrive) {
        f->fine = true;
        return 0;
    }
    for (;;) {
        // Text is read as stored into a block of its own and copied out
        // less its CR bytes, so nothing is left over between two calls and
        // a character read after it goes on from the right byte.
        char* grezzo = f->testo ? f->crudo : dati;
        size_t chiesti = static_cast<size_t>(f->testo ? std::min<int>(quanti, int(sizeof f->crudo)) : quanti);
        int n = static_cast<int>(fread_unlocked(grezzo, 1, chiesti, f->flusso));
        if (n == 0) {
            if (std::ferror(f->flusso)) {
                f->errore = true;
                if (!f->causa) f->causa = errno;
            }
            f->fine = true;
            return 0;
        }
        if (!f->testo) return n;
        if (const void* fine = std::memchr(grezzo, 0x1A, static_cast<size_t>(n))) {
            n = static_cast<int>(static_cast<const char*>(fine) - grezzo);
            f->fine = true;
        }
        n = CopiaSenzaCR(dati, grezzo, n);
        // A block of nothing but CR bytes is no end: read on.
        if (n > 0 || f->fine) return n;
    }
}

int FileDosPosix::ScriviCarattere(int c, FileDos* f) {
    if (!f->scrive) return -1;
    if (f->togliFine && !f->errore) {
        if (int errore = TogliFineTesto(f)) {
            Fallito(f->nome, "cannot write", errore);
            f->errore = true;
            f->causa = errore;
            return -1;
        }
    }
    unsigned char b = static_cast<unsigned char>(c);
    bool riga = f->chiudiRiga;
    f->chiudiRiga = false;
    if ((riga && (putc_unlocked('\r', f->flusso) == EOF || putc_unlocked('\n', f->flusso) == EOF)) ||
        (f->testo && b == '\n' && putc_unlocked('\r', f->flusso) == EOF) || putc_unlocked(b, f->flusso) == EOF) {
        if (!f->errore) Fallito(f->nome, "cannot write", errno);
        f->errore = true;
        if (!f->causa) f->causa = errno;
        return -1;
    }
    return b;
}

bool FileDosPosix::FineFile(FileDos* f) { return f->fine; }

int FileDosPosix::SincronizzaSuDisco(int fd) { return fsync(fd); }

int FileDosPosix::Chiudi(FileDos* f) {
    if (!f->flusso) return ChiudiManiglia(f);
    bool riuscito = !f->errore;
    int causa = f->causa;
    if (f->scrive) {
        int fd = fileno(f->flusso);
        if (std::fflush(f->flusso) != 0) {
            if (riuscito) causa = errno;
            riuscito = false;
        }
        if (riuscito && SincronizzaSuDisco(fd) != 0) {
            causa = errno;
            riuscito = false;
        }
        if (!riuscito) {
            // What the disk refused is not offered again by the close, behind
            // the cut.
            __fpurge(f->flusso);
            TogliAggiunta(f, fd);
        }
    }
    if (std::fclose(f->flusso) != 0 && f->scrive && riuscito) {
        // Whether the bytes are on the disk is unknown: take them back.
        causa = errno;
        riuscito = false;
        TogliAggiunta(f, -1);
    }
    if (!riuscito) Fallito(f->nome, f->scrive ? "cannot write" : "cannot read", causa);
    delete f;
    --aperti_;
    return riuscito ? 0 : -1;
}

void FileDosPosix::Scarta(FileDos* f) {
    if (f->flusso) {
        if (f->scrive) {
            __fpurge(f->flusso);
            TogliAggiunta(f, fileno(f->flusso));
        }
        std::fclose(f->flusso);
    } else {
        close(f->fd);
    }
    delete f;
    --aperti_;
}

FileDos* FileDosPosix::Maniglia(int fd, const char* nome, bool scrive) {
    FileDos* f = new FileDos;
    f->flusso = nullptr, f->fd = fd, f->posizione = 0;
    f->testo = false, f->scrive = scrive, f->accoda = false, f->creato = false;
    f->fine = false, f->errore = false, f->causa = 0, f->lunghezza = 0, f->chiudiRiga = false;
    f->togliFine = false, f->fineTolta = false;
    std::memcpy(f->nome, nome, std::strlen(nome) + 1);
    ++aperti_;
    return f;
}

FileDos* FileDosPosix::Crea(const char* nome, int& errore) {
    if (!NomeAccettato(nome)) {
        errore = EINVAL;
        return nullptr;
    }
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
    return Maniglia(fd, nome, true);
}

FileDos* FileDosPosix::ApriManiglia(const char* nome, Accesso a, int& errore) {
    if (!NomeAccettato(nome)) {
        errore = EINVAL;
        return nullptr;
    }
    const bool scrive = a != Accesso::Lettura;
    int flag = a == Accesso::Lettura ? O_RDONLY : a == Accesso::Scrittura ? O_WRONLY : O_RDWR;
    // A link, written or read through, would carry the bytes out of the
    // folder or into it from anywhere: refused as the streams refuse it.
    int fd = open(nome, flag | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const char* azione = scrive ? "cannot open for writing" : "cannot open for reading";
    if (fd < 0) {
        errore = errno == ELOOP ? EACCES : errno;
        Fallito(nome, azione, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errore = EACCES;
        std::snprintf(ultimoErrore_, sizeof ultimoErrore_, "%s: %s: not a plain file", nome, azione);
        close(fd);
        return nullptr;
    }
    return Maniglia(fd, nome, scrive);
}

long FileDosPosix::LeggiA(FileDos* f, void* dati, long quanti) {
    if (f->flusso) return -EBADF;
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

long FileDosPosix::ScriviA(FileDos* f, const void* dati, long quanti) {
    if (f->flusso) return -EBADF;
    if (!f->scrive) return -EACCES;  // open for reading only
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

long long FileDosPosix::Sposta(FileDos* f, long long scarto, int da) {
    if (f->flusso) return -EBADF;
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

int FileDosPosix::Tronca(FileDos* f) {
    if (f->flusso) return -EBADF;
    if (!f->scrive) return -EACCES;
    if (ftruncate(f->fd, f->posizione) != 0) {
        int errore = errno;
        Fallito(f->nome, "cannot write", errore);
        f->errore = true;
        if (!f->causa) f->causa = errore;
        return -errore;
    }
    return 0;
}

int FileDosPosix::ChiudiManiglia(FileDos* f) {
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
    delete f;
    --aperti_;
    return riuscito ? 0 : -1;
}

int FileDosPosix::Rimuovi(const char* nome) {
    if (!NomeDos(nome) || !FilePiano(nome)) return -1;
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
    if (RinominaSenzaSostituire(vecchio, nuovo, ModoRinomina::Atomica) != 0) return -1;
    SincronizzaCartella();
    return 0;
}

bool FileDosPosix::Piano(const char* nome) { return NomeDos(nome) && FilePiano(nome); }
