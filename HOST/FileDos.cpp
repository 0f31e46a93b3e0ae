#include "FileDos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

struct FileDos {
    std::FILE* flusso;
    char nome[13];
    bool testo;
    bool scrive;
    bool accoda;
    bool fine;
    bool errore;     // a write failed
    off_t lunghezza;  // of an appended file when it was opened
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

namespace {

// A new name or a name that went away reaches the disk only with its folder.
void SincronizzaCartella() {
    int d = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

}  // namespace

FileDos* FileDosPosix::Apri(const char* nome, const char* modo) {
    if (!NomeDos(nome)) return nullptr;
    bool testo;
    int flag;
    const char* modoStdio;
    if (!std::strcmp(modo, "rb")) {
        testo = false, flag = O_RDONLY, modoStdio = "rb";
    } else if (!std::strcmp(modo, "rt")) {
        testo = true, flag = O_RDONLY, modoStdio = "rb";
    } else if (!std::strcmp(modo, "wt")) {
        testo = true, flag = O_WRONLY | O_CREAT | O_TRUNC, modoStdio = "wb";
    } else if (!std::strcmp(modo, "at")) {
        testo = true, flag = O_WRONLY | O_CREAT | O_APPEND, modoStdio = "ab";
    } else {
        return nullptr;
    }
    bool esisteva = access(nome, F_OK) == 0;
    int fd = open(nome, flag | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* flusso = fdopen(fd, modoStdio);
    if (!flusso) {
        close(fd);
        return nullptr;
    }
    if (!esisteva) SincronizzaCartella();
    FileDos* f = new FileDos{flusso, {}, testo, (flag & O_WRONLY) != 0, (flag & O_APPEND) != 0, false, false,
                             st.st_size};
    std::snprintf(f->nome, sizeof f->nome, "%s", nome);
    ++aperti_;
    return f;
}

int FileDosPosix::LeggiCarattere(FileDos* f) {
    if (f->fine || f->scrive) {
        f->fine = true;
        return -1;
    }
    for (;;) {
        int c = std::getc(f->flusso);
        if (c == EOF || (f->testo && c == 0x1A)) {
            // A read error ends the data as the end of the file does, so that
            // no reader can loop on it.
            f->fine = true;
            return -1;
        }
        if (f->testo && c == '\r') continue;
        return c;
    }
}

int FileDosPosix::ScriviCarattere(FileDos* f, int c) {
    if (!f->scrive) return -1;
    unsigned char b = static_cast<unsigned char>(c);
    if (f->testo && b == '\n' && std::putc('\r', f->flusso) == EOF) {
        f->errore = true;
        return -1;
    }
    if (std::putc(b, f->flusso) == EOF) {
        f->errore = true;
        return -1;
    }
    return b;
}

bool FileDosPosix::FineFile(FileDos* f) { return f->fine; }

int FileDosPosix::Chiudi(FileDos* f) {
    bool fallito = false;
    int fd = fileno(f->flusso);
    if (f->scrive) {
        fallito = f->errore || std::fflush(f->flusso) != 0 || std::ferror(f->flusso) || fsync(fd) != 0;
        if (fallito && f->accoda && ftruncate(fd, f->lunghezza) == 0) fsync(fd);
    }
    if (std::fclose(f->flusso) != 0 && f->scrive) {
        // Whether the bytes are on the disk is unknown: take them back.
        fallito = true;
        if (f->accoda) truncate(f->nome, f->lunghezza);
    }
    delete f;
    --aperti_;
    return fallito ? -1 : 0;
}

int FileDosPosix::Rimuovi(const char* nome) {
    if (!NomeDos(nome)) return -1;
    // unlink never takes a folder, so a folder under a file's name stays.
    if (unlink(nome) != 0) return -1;
    SincronizzaCartella();
    return 0;
}

int FileDosPosix::RinominaSenzaSostituire(const char* vecchio, const char* nuovo, Rinomina_ primo) {
    if (primo == Rinomina_::Atomica) {
        if (renameat2(AT_FDCWD, vecchio, AT_FDCWD, nuovo, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
        primo = Rinomina_::Collegamento;  // the file system cannot do it in one step
    }
    if (primo == Rinomina_::Collegamento) {
        // link refuses a taken name as the atomic rename does.
        if (link(vecchio, nuovo) == 0) {
            if (unlink(vecchio) == 0) return 0;
            unlink(nuovo);
            return -1;
        }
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
    if (!NomeDos(vecchio) || !NomeDos(nuovo)) return -1;
    if (RinominaSenzaSostituire(vecchio, nuovo, Rinomina_::Atomica) != 0) return -1;
    SincronizzaCartella();
    return 0;
}

// The calls of the programs.

FileDos* ApriFile(const char* nome, const char* modo) { return M90().file.Apri(nome, modo); }
int LeggiCarattere(FileDos* f) { return M90().file.LeggiCarattere(f); }
int ScriviCarattere(int c, FileDos* f) { return M90().file.ScriviCarattere(f, c); }
bool FineFile(FileDos* f) { return M90().file.FineFile(f); }
int RimuoviFile(const char* nome) { return M90().file.Rimuovi(nome); }
int RinominaFile(const char* vecchio, const char* nuovo) { return M90().file.Rinomina(vecchio, nuovo); }

int ChiudiFile(FileDos* f) {
    Macchina& m = M90();
    int esito = m.file.Chiudi(f);
    m.PuntoSicuro();
    return esito;
}

int ScriviFormato(FileDos* f, const char* formato, ...) {
    char testo[512];
    va_list argomenti;
    va_start(argomenti, formato);
    int n = std::vsnprintf(testo, sizeof testo, formato, argomenti);
    va_end(argomenti);
    if (n < 0 || n >= int(sizeof testo)) return -1;
    ServizioFile& s = M90().file;
    for (int k = 0; k < n; ++k)
        if (s.ScriviCarattere(f, static_cast<unsigned char>(testo[k])) < 0) return -1;
    return n;
}
