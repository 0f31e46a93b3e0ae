// The DOS file services behind the programs' file calls: the PC's own one,
// or a test's failing one in its place.
#pragma once
#include <cerrno>

// One open DOS stream; what it holds is the file service's own.
struct FileDos;

// The DOS file services: streams "rb", "rt", "wt" and "at" on bare 8.3
// names in the current folder, remove, and the rename that never replaces.
class ServizioFile {
public:
    virtual ~ServizioFile() = default;
    virtual FileDos* Apri(const char* nome, const char* modo) = 0;  // nullptr: failed
    virtual int LeggiCarattere(FileDos* f) = 0;                     // -1 at the end
    // Up to `quanti` bytes as LeggiCarattere gives them, one after another;
    // 0 at the end. A service may do it faster than one call per byte.
    virtual int LeggiBlocco(char* dati, int quanti, FileDos* f) {
        int n = 0;
        for (int c; n < quanti && (c = LeggiCarattere(f)) >= 0; ++n) dati[n] = static_cast<char>(c);
        return n;
    }
    virtual int ScriviCarattere(int c, FileDos* f) = 0;  // -1: failed
    virtual bool FineFile(FileDos* f) = 0;
    // Streams and handles alike. 0: every byte written is on the disk.
    virtual int Chiudi(FileDos* f) = 0;
    // Closes a stream or handle whose bytes no one will read (a copy that
    // is removed next): what it still holds is dropped and nothing is
    // synced; an append is taken back.
    virtual void Scarta(FileDos* f) = 0;
    virtual int Rimuovi(const char* nome) = 0;                         // 0: removed
    virtual int Rinomina(const char* vecchio, const char* nuovo) = 0;  // 0: renamed
    // The name is a plain file of the folder: no link, folder or device.
    virtual bool Piano(const char* nome) = 0;
    // Streams and handles open now: a signal ends the program only when this is 0.
    virtual int Aperti() const = 0;
    // The DOS handle calls: bytes as stored, at the handle's own position.
    // A failure gives the system's reason (an errno value) in `errore`, or
    // returns it negated; the caller turns it into DOS's word. A service
    // without them refuses them all.
    enum class Accesso { Lettura, Scrittura, LetturaScrittura };
    // A new empty file under the name, for reading and writing: what stood
    // there, a file or a link, is dropped first, never written through.
    virtual FileDos* Crea(const char* /*nome*/, int& errore) {
        errore = ENOSYS;
        return nullptr;
    }
    // A plain file that is there; a link under the name is refused, even to
    // read.
    virtual FileDos* ApriManiglia(const char* /*nome*/, Accesso, int& errore) {
        errore = ENOSYS;
        return nullptr;
    }
    // Bytes read or written from the position on, which moves past them;
    // a write may be short only when the disk is full.
    virtual long LeggiA(FileDos*, void* /*dati*/, long /*quanti*/) { return -ENOSYS; }
    virtual long ScriviA(FileDos*, const void* /*dati*/, long /*quanti*/) { return -ENOSYS; }
    // The position moved by `scarto` from the start (0), itself (1) or the
    // end (2): the new one.
    virtual long long Sposta(FileDos*, long long /*scarto*/, int /*da*/) { return -ENOSYS; }
    // The file ends at the position: 0.
    virtual int Tronca(FileDos*) { return -ENOSYS; }

    // Why the last stream call that failed (an open, a write, a read, a
    // close) failed, as one line naming the file ("LETTURE.TXT: cannot open
    // for appending: Is a directory"); "" when the service cannot tell.
    virtual const char* UltimoErrore() const { return ""; }
};
