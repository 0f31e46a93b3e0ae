#include "AppoggioKermit.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


namespace {

// What the PC may fetch are the offered names of the custody; C-Kermit
// cannot tell one file's DELETE from another's, so the server sees second
// names of these alone, in a folder of its own: what it removes there is
// only that second name.
constexpr char PrefissoAppoggio[] = ".kermit-";

bool Punti(const char* nome) { return !std::strcmp(nome, ".") || !std::strcmp(nome, ".."); }

// What a transfer's folder may hold: second names (or copies) of the
// offered files, plain files, nothing else. A folder of that name holding
// anything else is not one the program made, and stays.
bool SoloOfferti(int cartella) {
    int copia = dup(cartella);
    DIR* d = copia >= 0 ? fdopendir(copia) : nullptr;
    if (!d) {
        if (copia >= 0) close(copia);
        return false;
    }
    bool solo = true;
    while (dirent* voce = readdir(d)) {
        if (Punti(voce->d_name)) continue;
        struct stat st;
        if (!Custodia::Offerto(voce->d_name) || fstatat(dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            solo = false;
            break;
        }
    }
    closedir(d);
    return solo;
}

// Removes a transfer's folder with its second names: each file keeps its
// own name in the program's folder, so nothing goes with them.
void TogliAppoggio(const char* nome) {
    int cartella = openat(AT_FDCWD, nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cartella < 0) return;
    if (SoloOfferti(cartella)) {
        for (const char* o : Custodia::Offerti) unlinkat(cartella, o, 0);
        unlinkat(AT_FDCWD, nome, AT_REMOVEDIR);
    }
    close(cartella);
}

// Where no second name can be had (a FAT disk has no hard links), the
// server is given a copy of the file `prima` is, under the same name.
bool CopiaNellAppoggio(int cartella, const char* nome, const struct stat& prima) {
    int da = open(nome, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (da < 0) return false;
    struct stat st;
    int verso = -1;
    bool fatto = fstat(da, &st) == 0 && st.st_dev == prima.st_dev && st.st_ino == prima.st_ino &&
                 (verso = openat(cartella, nome, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) >= 0;
    char blocco[1 << 16];
    for (ssize_t n; fatto && (n = read(da, blocco, sizeof blocco)) != 0;) {
        if (n < 0) {
            fatto = errno == EINTR;
            continue;
        }
        for (ssize_t scritti = 0; fatto && scritti < n;) {
            ssize_t w = write(verso, blocco + scritti, size_t(n - scritti));
            if (w > 0)
                scritti += w;
            else
                fatto = w < 0 && errno == EINTR;
        }
    }
    if (verso >= 0 && close(verso) != 0) fatto = false;
    close(da);
    if (!fatto && verso >= 0) unlinkat(cartella, nome, 0);
    return fatto;
}

// linkat without AT_SYMLINK_FOLLOW gives a link a name of its own, never
// its target's; what was linked is looked at once more, in the folder that
// only this program can change.
bool OffriNellAppoggio(int cartella, const char* nome, const struct stat& prima) {
    struct stat dopo;
    bool offerto = (linkat(AT_FDCWD, nome, cartella, nome, 0) == 0 || CopiaNellAppoggio(cartella, nome, prima)) &&
                   fstatat(cartella, nome, &dopo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(dopo.st_mode);
    if (!offerto) unlinkat(cartella, nome, 0);
    return offerto;
}

}  // namespace

void AppoggioKermit::TogliRimasti() {
    DIR* d = opendir(".");
    if (!d) return;
    std::vector<std::string> rimasti;
    while (dirent* voce = readdir(d)) {
        struct stat st;
        if (!std::strncmp(voce->d_name, PrefissoAppoggio, sizeof PrefissoAppoggio - 1) &&
            fstatat(dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            rimasti.push_back(voce->d_name);
    }
    closedir(d);
    for (const auto& r : rimasti) TogliAppoggio(r.c_str());
}

// Made afresh (mode 0700) inside the program's folder, so on the same file
// system, with a second name of each offered file that is a plain file, or
// a copy of it where the disk has no second names. A link planted in the
// program's folder is never reached: there are none in this one.
bool AppoggioKermit::Prepara(Custodia& c, EsitoKermit& e) {
    std::snprintf(nome_, sizeof nome_, "%sXXXXXX", PrefissoAppoggio);
    if (!mkdtemp(nome_)) {
        nome_[0] = 0;
        return false;
    }
    cartella_ = open(nome_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (cartella_ < 0) {
        Togli();
        return false;
    }
    copiaOfferta_ = false;
    const char* const letture = Custodia::Offerti[0];  // the table's own entry: compared as a pointer
    for (const char* nome : Custodia::Offerti) {
        struct stat prima;
        if (fstatat(AT_FDCWD, nome, &prima, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(prima.st_mode)) continue;
        if (!OffriNellAppoggio(cartella_, nome, prima)) {
            // Without the copy there is nothing to transfer.
            if (nome == letture) {
                Togli();
                return false;
            }
            continue;
        }
        if (nome == letture) {
            copiaOfferta_ = true;
            custodia_ = &c;
            dispositivoCopia_ = prima.st_dev;
            inodeCopia_ = prima.st_ino;
            e.letture = Letture(nome);
        }
    }
    return true;
}

bool AppoggioKermit::Offerto(const char* nome, struct stat& st) const {
    return cartella_ >= 0 && fstatat(cartella_, nome, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

long AppoggioKermit::Letture(const char* nome) const {
    int fd = cartella_ >= 0 ? openat(cartella_, nome, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd < 0) return 0;
    long conta = 0;
    char blocco[1 << 14];
    for (ssize_t n; (n = read(fd, blocco, sizeof blocco)) > 0;)
        for (ssize_t k = 0; k < n; ++k) conta += blocco[k] == '\n';
    close(fd);
    return conta;
}

// A cut before the removal leaves the copy where it was, as after a GET;
// one after it leaves what a RETRIEVE leaves.
void AppoggioKermit::Concludi(EsitoKermit& e) {
    const char* letture = Custodia::Letture;
    struct stat st;
    if (cartella_ >= 0 && copiaOfferta_ && fstatat(cartella_, letture, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
        e.pcTolse = true;
        // The custody lets only the copy go; the readings themselves,
        // offered as they stand, stay.
        if (custodia_ && fstatat(AT_FDCWD, letture, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dispositivoCopia_ &&
            st.st_ino == inodeCopia_)
            e.copiaTolta = custodia_->TogliPresa();
    }
    Togli();
}

void AppoggioKermit::Togli() {
    if (cartella_ >= 0) close(cartella_);
    cartella_ = -1;
    if (nome_[0]) TogliAppoggio(nome_);
    nome_[0] = 0;
    copiaOfferta_ = false;
    custodia_ = nullptr;
}
