// The DOS text streams of the programs over the handle calls: a fixed table
// of streams, each with a small buffer of its own, and no heap.
//   "rb": bytes as stored.
//   "rt": every CR dropped, the first 0x1A ends the data.
//   "wt": created or truncated, LF written as CR LF.
//   "at": created when missing, every write at the current end, LF as CR LF;
//         a 0x1A that is the file's last byte is taken away before the
//         first byte written, as DOS's own C libraries do.
// The end-of-file indicator is set by the read that met the end. A close
// that fails, or follows a failed write, takes an append back: the file is
// cut again to the length it had at the open (DOS cuts with a write of 0
// bytes), its last 0x1A written back, and a file that the append created
// is removed.
#include "../HOST/FileDos.h"

#include <cstring>

#include "Maniglie.h"

namespace {

constexpr int FLUSSI = 4;
constexpr int BUFFER = 128;
constexpr unsigned char FINE_TESTO = 0x1A;

}  // namespace

struct FileDos {
    bool usato;
    int maniglia;
    char nome[13];
    bool testo;
    bool scrive;
    bool accoda;
    bool creato;  // this open made the file
    bool fine;
    bool errore;        // a write or a read failed
    bool chiudiRiga;    // its last line has no end: CR LF before the first byte
    bool togliFine;     // the file ends in DOS's end-of-file mark: it goes before the first byte
    bool fineTolta;     // it went: taking the append back puts it back
    bool diretto;       // a byte other than LF goes straight into the buffer
    bool allaFine;      // the handle's position is the file's end, as this stream left it
    unsigned visto;     // the disk's changes counted when it was left so
    int32_t lunghezza;  // of an appended file when it was opened
    int pieni;          // bytes in the buffer
    int preso;          // a reader's next byte in it
    unsigned char buffer[BUFFER];
};

namespace {

FileDos flussi[FLUSSI];

// Every call that may move a file's end (a create, a write, a cut, a
// removal, a rename) counts one: an append whose count is still the one it
// saw is where it left its file's end, and need not look it up again.
unsigned cambiDisco;

// A bare 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more,
// none of them a path separator, a dot or a control byte. The PC's file
// service takes the same names. Its length, or -1 for any other name.
// Each refused byte is a branch of its own: a chain of compares folded
// into flags needs more registers than the CPU has, and spills each to
// memory.
int LunghezzaNomeDos(const char* nome) {
    int base = 0, estensione = -1;
    const char* p = nome;
    for (; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '.':
            if (estensione >= 0 || base == 0) return -1;
            estensione = 0;
            continue;
        case '/':
        case '\\':
        case ':':
        case 0x7F: return -1;
        default: break;
        }
        if (c <= ' ') return -1;
        if (estensione >= 0) {
            if (++estensione > 3) return -1;
        } else if (++base > 8) {
            return -1;
        }
    }
    return base > 0 && estensione != 0 ? int(p - nome) : -1;
}

bool NomeDos(const char* nome) { return LunghezzaNomeDos(nome) >= 0; }

bool Uguali(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A store only where the value changes: on the emulated terminal a read
// costs little and a store much.
template <class T>
inline void Poni(T& campo, T valore) {
    if (campo != valore) campo = valore;
}


// DOS cuts a file with a write of no bytes at the position, where the
// handle then stands.
bool Taglia(int maniglia, int32_t lunghezza) {
    int32_t dove;
    int scritti;
    ++cambiDisco;
    return Dos::Sposta(maniglia, 0, lunghezza, dove) == 0 && Dos::Scrivi(maniglia, "", 0, scritti) == 0;
}

// Takes an append back: the file as it was at the open, with the last 0x1A
// that its first byte took away.
void Rimetti(int maniglia, const FileDos* f) {
    int scritti;
    if (!f->fineTolta)
        Taglia(maniglia, f->lunghezza);
    else if (Taglia(maniglia, f->lunghezza - 1))
        Dos::Scrivi(maniglia, &FINE_TESTO, 1, scritti);
}

// Before the first byte of an append, a 0x1A that ends the file goes, as
// DOS's own C libraries take it away when they open a text file to append:
// behind it no reader would see the record. It stays where the file changed
// since the open (it is no longer the last byte). False: the disk failed.
bool TogliFineTesto(FileDos* f) {
    f->togliFine = false;
    f->allaFine = false;
    int32_t fine, dove;
    unsigned char coda[2];
    const int n = f->lunghezza >= 2 ? 2 : 1;
    int letti = 0;
    if (Dos::Sposta(f->maniglia, 2, 0, fine) != 0) return false;
    if (fine != f->lunghezza) return true;
    if (Dos::Sposta(f->maniglia, 0, fine - n, dove) != 0 || Dos::Leggi(f->maniglia, coda, n, letti) != 0) return false;
    if (letti != n || coda[n - 1] != FINE_TESTO) return true;
    if (!Taglia(f->maniglia, fine - 1)) return false;
    f->fineTolta = true;
    f->allaFine = true;
    f->visto = cambiDisco;
    // The line in front of the mark is ended before the record, as any
    // last line is.
    f->chiudiRiga = n == 2 && coda[0] != '\n' && coda[0] != FINE_TESTO;
    return true;
}

// Puts out what the buffer holds. What the disk refused is not offered
// again: the stream has failed and its close takes the append back.
bool Svuota(FileDos* f) {
    int quanti = f->pieni;
    f->pieni = 0;
    if (quanti == 0) return true;
    int32_t dove;
    int scritti = 0;
    // Every write at the end, wherever the file's end has gone since.
    if (f->accoda && !(f->allaFine && f->visto == cambiDisco) && Dos::Sposta(f->maniglia, 2, 0, dove) != 0)
        return false;
    const bool scritto = Dos::Scrivi(f->maniglia, f->buffer, quanti, scritti) == 0 && scritti == quanti;
    f->allaFine = scritto;
    f->visto = ++cambiDisco;
    return scritto;
}

bool Metti(FileDos* f, unsigned char b) {
    if (f->pieni == BUFFER && !Svuota(f)) return false;
    f->buffer[f->pieni++] = b;
    return true;
}

// The next byte as stored, or -1 at the end of the file or after a failed
// read (which ends the data too, so that no reader can loop on it).
int Prossimo(FileDos* f) {
    if (f->preso == f->pieni) {
        int letti = 0;
        if (Dos::Leggi(f->maniglia, f->buffer, BUFFER, letti) != 0) f->errore = true;
        f->preso = 0;
        f->pieni = letti;
        if (letti <= 0) {
            f->pieni = 0;
            return -1;
        }
    }
    return f->buffer[f->preso++];
}

// Whether a byte is left in the buffer or the file: a block read that has
// something stops where the next byte would need the disk.
bool InBuffer(const FileDos* f) { return f->preso < f->pieni; }

// The file's last byte, which tells whether the append must first end a
// line or take away an end-of-file mark; -1 for an empty file or a read
// that failed. Whether the handle is still at the end afterwards, in
// allaFine.
int UltimoByte(int maniglia, int32_t lunghezza, bool& allaFine) {
    allaFine = true;
    if (lunghezza <= 0) return -1;
    int32_t dove;
    unsigned char ultimo = '\n';
    int letti = 0;
    allaFine = false;
    if (Dos::Sposta(maniglia, 0, lunghezza - 1, dove) != 0 || Dos::Leggi(maniglia, &ultimo, 1, letti) != 0 ||
        letti != 1)
        return -1;
    allaFine = true;
    return ultimo;
}

}  // namespace

FileDos* ApriFile(const char* nome, const char* modo) {
    const int lunghezzaNome = LunghezzaNomeDos(nome);
    if (lunghezzaNome < 0) return nullptr;
    // "rb", "rt", "wt" or "at", nothing longer.
    if (!modo[0] || !modo[1] || modo[2]) return nullptr;
    const bool testo = modo[1] == 't', scrive = modo[0] == 'w' || modo[0] == 'a', accoda = modo[0] == 'a';
    if (!(modo[0] == 'r' && modo[1] == 'b') && !(testo && (modo[0] == 'r' || scrive))) return nullptr;
    FileDos* f = nullptr;
    for (FileDos& libero : flussi)
        if (!libero.usato) {
            f = &libero;
            break;
        }
    if (!f) return nullptr;

    int maniglia = -1;
    bool creato = false;
    int32_t lunghezza = 0;
    bool chiudiRiga = false, togliFine = false, allaFine = false;
    if (!scrive) {
        if (Dos::Apri(nome, 0, maniglia) != 0) return nullptr;
    } else if (!accoda) {
        ++cambiDisco;
        if (Dos::Crea(nome, maniglia) != 0) return nullptr;
    } else {
        // Read and write: the last byte is looked at on the same handle.
        int e = Dos::Apri(nome, 2, maniglia);
        if (e == 2) {
            ++cambiDisco;
            if (Dos::Crea(nome, maniglia) != 0) return nullptr;
            creato = true;
        } else if (e != 0) {
            return nullptr;
        }
        if (Dos::Sposta(maniglia, 2, 0, lunghezza) != 0) {
            Dos::Chiudi(maniglia);
            if (creato) ++cambiDisco, Dos::Cancella(nome);
            return nullptr;
        }
        const int ultimo = UltimoByte(maniglia, lunghezza, allaFine);
        // A DOS end-of-file mark ends the text, not a line: it goes before
        // the first byte, and the line in front of it is looked at then.
        togliFine = ultimo == FINE_TESTO;
        chiudiRiga = ultimo >= 0 && ultimo != '\n' && !togliFine;
    }
    // The slot of a record's append mostly holds this open's values already,
    // from the last one: what is equal stays unwritten.
    Poni(f->usato, true);
    Poni(f->maniglia, maniglia);
    if (!Uguali(f->nome, nome)) std::memcpy(f->nome, nome, size_t(lunghezzaNome) + 1);  // a DOS name: 12 bytes at most
    Poni(f->testo, testo), Poni(f->scrive, scrive), Poni(f->accoda, accoda), Poni(f->creato, creato);
    Poni(f->fine, false), Poni(f->errore, false), Poni(f->chiudiRiga, chiudiRiga);
    Poni(f->togliFine, togliFine), Poni(f->fineTolta, false);
    Poni(f->diretto, scrive && !chiudiRiga && !togliFine), Poni(f->allaFine, allaFine), Poni(f->visto, cambiDisco);
    Poni(f->lunghezza, lunghezza);
    Poni(f->pieni, 0), Poni(f->preso, 0);
    return f;
}

int LeggiCarattere(FileDos* f) {
    if (f->fine || f->scrive) {
        f->fine = true;
        return -1;
    }
    for (;;) {
        int c = Prossimo(f);
        if (c < 0 || (f->testo && c == FINE_TESTO)) {
            f->fine = true;
            return -1;
        }
        if (f->testo && c == '\r') continue;
        return c;
    }
}

int LeggiBlocco(char* dati, int quanti, FileDos* f) {
    if (quanti <= 0) return 0;
    if (f->fine || f->scrive) {
        f->fine = true;
        return 0;
    }
    int n = 0;
    while (n < quanti) {
        // Once something is read, the block ends where the buffer does: the
        // end of the file is then met by the next call, as with the PC's.
        if (n > 0 && !InBuffer(f)) break;
        int c = Prossimo(f);
        if (c < 0 || (f->testo && c == FINE_TESTO)) {
            f->fine = true;
            break;
        }
        if (f->testo && c == '\r') continue;
        dati[n++] = char(c);
    }
    return n;
}

namespace {

// A byte with more to it: the first of an append that ends the file's last
// line or takes away its end-of-file mark, an LF of text, a full buffer, a
// stream that does not write or has failed.
__attribute__((noinline)) int ScriviConCura(int c, FileDos* f) {
    if (!f->scrive || f->errore) return -1;
    if (f->togliFine && !TogliFineTesto(f)) {
        f->errore = true;
        f->diretto = false;
        return -1;
    }
    const unsigned char b = static_cast<unsigned char>(c);
    bool riga = f->chiudiRiga;
    f->chiudiRiga = false;
    if ((riga && (!Metti(f, '\r') || !Metti(f, '\n'))) || (f->testo && b == '\n' && !Metti(f, '\r')) || !Metti(f, b)) {
        f->errore = true;
        f->diretto = false;
        return -1;
    }
    f->diretto = true;
    return b;
}

}  // namespace

// Most bytes of a record cost the two stores they must: the byte and the
// buffer's count; kept to the three registers that a call may take, so
// that none is saved on the stack.
int ScriviCarattere(int c, FileDos* f) {
    if (f->diretto && static_cast<unsigned char>(c) != '\n') {
        const int pieni = f->pieni;
        if (pieni < BUFFER) {
            f->buffer[pieni] = static_cast<unsigned char>(c);
            f->pieni = pieni + 1;
            return static_cast<unsigned char>(c);
        }
    }
    return ScriviConCura(c, f);
}

bool FineFile(FileDos* f) { return f->fine; }

int ChiudiFile(FileDos* f) {
    if (!f || !f->usato) return -1;
    bool riuscito = !f->errore;
    bool togli = false;
    if (f->scrive) {
        if (!Svuota(f)) riuscito = false;
        togli = !riuscito && f->accoda;
        if (togli && !f->creato) Rimetti(f->maniglia, f);
    }
    if (Dos::Chiudi(f->maniglia) != 0 && f->scrive && riuscito) {
        // Whether the bytes are on the disk is unknown: take them back,
        // through the name, since the handle is gone.
        riuscito = false;
        togli = f->accoda;
        int maniglia;
        if (togli && !f->creato && Dos::Apri(f->nome, 1, maniglia) == 0) {
            Rimetti(maniglia, f);
            Dos::Chiudi(maniglia);
        }
    }
    if (togli && f->creato) ++cambiDisco, Dos::Cancella(f->nome);
    f->usato = false;
    return riuscito ? 0 : -1;
}

int RimuoviFile(const char* nome) { return NomeDos(nome) && (++cambiDisco, Dos::Cancella(nome) == 0) ? 0 : -1; }

int RinominaFile(const char* vecchio, const char* nuovo) {
    return NomeDos(vecchio) && NomeDos(nuovo) && (++cambiDisco, Dos::Rinomina(vecchio, nuovo) == 0) ? 0 : -1;
}
