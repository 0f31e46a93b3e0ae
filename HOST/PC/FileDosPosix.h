// The DOS file services on a PC: files of the current folder, with the syncs
// and checks that keep the readings whole.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include "../NomeDos.h"
#include "ServizioFile.h"

// Syncs the current folder: a new name, or a name that went away, reaches
// the disk only with its folder.
void SincronizzaCartella();

// Files of the current folder on the PC, as raw descriptors at positions of
// their own. Every open takes a plain file only and never follows a link: a
// link, a folder, a FIFO or a device under the name is refused, as no file
// of a DOS disk. A new file is created as DOS's create does, never written
// through what stood under the name; an append is one O_APPEND write.
// Closing a file that could write syncs it to the disk; when any write,
// the sync or the close failed, the close fails.
class FileDosPosix : public ServizioFile {
public:
    int Chiudi(FileAperto* f) override;
    void Scarta(FileAperto* f) override;
    FileAperto* Crea(const char* nome, int& errore) override;
    FileAperto* ApriManiglia(const char* nome, Accesso a, int& errore) override;
    FileAperto* ApriInCoda(const char* nome, bool& creato, long long& lunghezza, int& ultimo, int& errore) override;
    long Accoda(FileAperto* f, const void* dati, long quanti) override;
    long LeggiA(FileAperto* f, void* dati, long quanti) override;
    long ScriviA(FileAperto* f, const void* dati, long quanti) override;
    long long Sposta(FileAperto* f, long long scarto, int da) override;
    int Tronca(FileAperto* f) override;
    void Ritira(FileAperto* f) override;
    int Rimuovi(const char* nome) override;
    int Rinomina(const char* vecchio, const char* nuovo) override;
    bool Piano(const char* nome) override;
    int Aperti() const override { return aperti_; }
    const char* UltimoErrore() const override { return ultimoErrore_; }

    // A fault of the disk met outside the service's own calls (a layer in
    // front of this one saw it): a file that could write then fails at its
    // close.
    static void Guasto(FileAperto* f);

    // How the rename keeps from replacing, by what the file system offers:
    // one atomic call; else a second link, refused by a taken name, then
    // the old name dropped; else, for a file system with neither, a look at
    // the new name right before a plain rename. Tests force the fallbacks.
    // The second link's fallback finishes a rename that a cut left with
    // both names on the file.
    enum class ModoRinomina { Atomica, Collegamento, Controllo };
    static int RinominaSenzaSostituire(const char* vecchio, const char* nuovo, ModoRinomina primo);

protected:
    // Puts what a closing writer wrote onto the disk: 0 when it is there.
    // A test's failing service refuses it here, behind the real flush.
    virtual int SincronizzaSuDisco(int fd);

private:
    // A bare 8.3 name; else the last failure says it is none.
    // 0 for the name of a file DOS would make, else the system's reason:
    // EACCES for a device's name, EINVAL for no name.
    int NomeAccettato(const char* nome);
    // What failed on the file `nome` and the system's reason for it.
    void Fallito(const char* nome, const char* azione, int errore);
    // The open `fd` (-1: the open failed, with errno) is of a plain file:
    // its `st`; else it is closed, and the last failure and `errore` say why.
    bool Piana(int fd, const char* nome, const char* azione, int& errore, struct stat& st);
    // A handle on `fd`, open now.
    FileAperto* Maniglia(int fd, const char* nome, bool scrive);

    int aperti_ = 0;
    char ultimoErrore_[96] = "";
    // The file this service appended to last, as that append left it: the
    // next append to it, while no one else changed its length, needs not
    // read its last byte back. Any other write of this service forgets it.
    struct Accodato {
        bool valido;
        dev_t dispositivo;
        ino_t inode;
        off_t lunghezza;
        int ultimo;
    } ultimoAccodato_{};
};
