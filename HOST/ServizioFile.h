// The DOS file services behind the programs' file calls: the PC's own one,
// or a test's failing one in its place.
#pragma once

// One open file of the service; what it holds is the service's own.
struct FileAperto;

// The DOS file services: handles on bare 8.3 names in the current folder,
// remove, and the rename that never replaces. The text streams of the
// programs (DOS/Flussi.cpp) are made of these calls, as on the terminal
// they are made of DOS's.
class ServizioFile {
public:
    virtual ~ServizioFile() = default;
    // Every service has each call, as a fake must: none has a default.
    // Bytes are as stored, at the handle's own position. A failure gives
    // the system's reason (an errno value) in `errore`, or returns it
    // negated; the caller turns it into DOS's word.
    enum class Accesso { Lettura, Scrittura, LetturaScrittura };
    // A new empty file under the name, for reading and writing: what stood
    // there, a file or a link, is dropped first, never written through.
    virtual FileAperto* Crea(const char* nome, int& errore) = 0;
    // A plain file that is there; a link under the name is refused, even to
    // read.
    virtual FileAperto* ApriManiglia(const char* nome, Accesso a, int& errore) = 0;
    // A plain file to append to, created when missing (`creato`), read and
    // written: its `lunghezza` at the open and its last byte (`ultimo`, -1
    // for an empty file). Every Accoda on it writes at the file's end.
    virtual FileAperto* ApriInCoda(const char* nome, bool& creato, long long& lunghezza, int& ultimo, int& errore) = 0;
    // The bytes at the file's end, wherever another writer has put it, in
    // one write: a record is never mixed with another's. Short only when
    // the disk is full.
    virtual long Accoda(FileAperto* f, const void* dati, long quanti) = 0;
    // Bytes read or written from the position on, which moves past them;
    // a write may be short only when the disk is full.
    virtual long LeggiA(FileAperto* f, void* dati, long quanti) = 0;
    virtual long ScriviA(FileAperto* f, const void* dati, long quanti) = 0;
    // The position moved by `scarto` from the start (0), itself (1) or the
    // end (2): the new one.
    virtual long long Sposta(FileAperto* f, long long scarto, int da) = 0;
    // The file ends at the position: 0.
    virtual int Tronca(FileAperto* f) = 0;
    // 0: every byte written is on the disk.
    virtual int Chiudi(FileAperto* f) = 0;
    // Closes a file whose bytes no one will read (a copy that is removed
    // next): nothing is synced.
    virtual void Scarta(FileAperto* f) = 0;
    // Closes it taking back what its open began, for an end that cannot
    // wait for the program's own close: a file the open created goes, a
    // handle that could write is cut back to the length the file had at
    // the open.
    virtual void Ritira(FileAperto* f) = 0;
    virtual int Rimuovi(const char* nome) = 0;                         // 0: removed
    virtual int Rinomina(const char* vecchio, const char* nuovo) = 0;  // 0: renamed
    // The name is a plain file of the folder: no link, folder or device.
    virtual bool Piano(const char* nome) = 0;
    // Files open now: a signal ends the program only when this is 0.
    virtual int Aperti() const = 0;

    // Why the last call that failed (an open, a write, a read, a close)
    // failed, as one line naming the file ("LETTURE.TXT: cannot open for
    // appending: Is a directory"); "" when the service cannot tell.
    virtual const char* UltimoErrore() const = 0;
};
