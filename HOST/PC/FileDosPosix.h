// The DOS file services on a PC: files of the current folder over buffered
// stdio, with the syncs and checks that keep the readings whole.
#pragma once
#include "ServizioFile.h"

// True for a bare 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3
// more, none of them a path separator, a dot or a control byte.
bool NomeDos(const char* nome);

// Syncs the current folder: a new name, or a name that went away, reaches
// the disk only with its folder.
void SincronizzaCartella();

// Files of the current folder on the PC, over buffered stdio. Every open
// takes a plain file only and never follows a link: a link, a folder, a
// FIFO or a device under the name is refused, as no file of a DOS disk.
//   "rb": bytes as stored.
//   "rt": every CR dropped, the first 0x1A ends the data.
//   "wt": a new file under the name, LF written as CR LF. What stood there,
//         a file or a link, is dropped first, never written through.
//   "at": created when missing, written at the end, LF as CR LF; a 0x1A
//         that is the file's last byte is taken away before the first byte
//         written, as DOS's C libraries do, so that no reader stops short
//         of what is appended.
// The DOS handles are raw descriptors at a position of their own: created as
// "wt" creates (never written through a link); closing one that could write syncs it to the disk.
// The end-of-file indicator is set by the read that met the end.
// Closing a stream that wrote flushes it and syncs it to the disk; when any
// write, the flush, the sync or the close failed, the close fails, and an
// appended file is cut back to what it was when it was opened, its last
// 0x1A included (a file that the append created is removed again).
class FileDosPosix : public ServizioFile {
public:
    FileDos* Apri(const char* nome, const char* modo) override;
    int LeggiCarattere(FileDos* f) override;
    int LeggiBlocco(char* dati, int quanti, FileDos* f) override;
    int ScriviCarattere(int c, FileDos* f) override;
    bool FineFile(FileDos* f) override;
    int Chiudi(FileDos* f) override;
    void Scarta(FileDos* f) override;
    FileDos* Crea(const char* nome, int& errore) override;
    FileDos* ApriManiglia(const char* nome, Accesso a, int& errore) override;
    long LeggiA(FileDos* f, void* dati, long quanti) override;
    long ScriviA(FileDos* f, const void* dati, long quanti) override;
    long long Sposta(FileDos* f, long long scarto, int da) override;
    int Tronca(FileDos* f) override;
    int Rimuovi(const char* nome) override;
    int Rinomina(const char* vecchio, const char* nuovo) override;
    bool Piano(const char* nome) override;
    int Aperti() const override { return aperti_; }
    const char* UltimoErrore() const override { return ultimoErrore_; }

    // A fault of the disk met outside the stream's own calls (a layer in
    // front of this one saw it): a writer then fails at its close and takes
    // back what it appended, a reader's data end here.
    static void Guasto(FileDos* f);

    // How the rename keeps from replacing, by what the file system offers:
    // one atomic call; else a second link, refused by a taken name, then
    // the old name dropped; else, for a file system with neither, a look at
    // the new name right before a plain rename. Tests force the fallbacks.
    // The second link's fallback finishes a rename that a cut left with
    // both names on the file.
    enum class ModoRinomina { Atomica, Collegamento, Controllo };
    static int RinominaSenzaSostituire(const char* vecchio, const char* nuovo, ModoRinomina primo);

protected:
    // Puts what a closing writer flushed onto the disk: 0 when it is there.
    // A test's failing service refuses it here, behind the real flush.
    virtual int SincronizzaSuDisco(int fd);

private:
    // A bare 8.3 name; else the last failure says it is none.
    bool NomeAccettato(const char* nome);
    // What failed on the file `nome` and the system's reason for it.
    void Fallito(const char* nome, const char* azione, int errore);
    // A handle on `fd`, open now.
    FileDos* Maniglia(int fd, const char* nome, bool scrive);
    int ChiudiManiglia(FileDos* f);

    int aperti_ = 0;
    char ultimoErrore_[96] = "";
};
