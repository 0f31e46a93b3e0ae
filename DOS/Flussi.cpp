// The DOS text streams of the programs over the handle calls (Maniglie.h),
// in both forms: on the terminal over DOS's, a fixed table of streams with
// a buffer of its own each and no heap; on the PC over its file service's,
// which also says why a call failed (UltimoErrore), each stream from the
// heap with a larger buffer.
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
#if !defined(M90_DOS) && !defined(M90_FLUSSI_DOS)
#include <algorithm>
#include <vector>
#endif
#if defined(__SSE2__) && !defined(M90_DOS)
#include <emmintrin.h>
#endif

#include "../HOST/NomeDos.h"
#include "Flusso.h"
#include "Maniglie.h"

#if defined(M90_DOS) || defined(M90_FLUSSI_DOS)
#define M90_FORMA_DOS 1
#endif

namespace {

// A store only where the value changes: on the emulated terminal a read
// costs little and a store much.
template <class T>
inline void Poni(T& campo, T valore) {
    if (campo != valore) campo = valore;
}

// A record, however long its code, is one write: a kill between two would
// leave half of it on the disk. And a large file's count or copy takes few
// calls: on the terminal, of its little memory, 4 KiB a stream.
#if defined(M90_FORMA_DOS)
constexpr int BUFFER = 4096;
#else
constexpr int BUFFER = 1 << 16;
#endif
constexpr unsigned char FINE_TESTO = 0x1A;

#if defined(M90_FORMA_DOS)
constexpr int FLUSSI = 4;
FileDos flussi[FLUSSI];
// Apart from the streams, and never cleared: a buffer is written before it
// is read, and the start code would spend a store on each of its bytes.
#if defined(M90_DOS)
__attribute__((section(".noinit.flussi")))
#endif
unsigned char buffer[FLUSSI][BUFFER];

// A free stream with its buffer, or nullptr.
FileDos* Posto() {
    int posto = 0;
    while (posto < FLUSSI && flussi[posto].usato) ++posto;
    if (posto == FLUSSI) return nullptr;
    FileDos* f = &flussi[posto];
    Poni(f->buffer, buffer[posto]);
    return f;
}
void Libera(FileDos* f) { f->usato = false; }
#else
// On the PC a stream is the heap's: a test's program may end (by an
// exception) with streams open, and a fixed table would stay full of them.
// The open ones are listed, for LiberaFlussiLasciati.
std::vector<FileDos*>& Aperti() {
    static std::vector<FileDos*> aperti;
    return aperti;
}
FileDos* Posto() {
    FileDos* f = new FileDos();
    f->buffer = new unsigned char[BUFFER];
    Aperti().push_back(f);
    return f;
}
void Libera(FileDos* f) {
    std::vector<FileDos*>& aperti = Aperti();
    aperti.erase(std::remove(aperti.begin(), aperti.end(), f), aperti.end());
    delete[] f->buffer;
    delete f;
}
#endif

}  // namespace

#if !defined(M90_FORMA_DOS)
void LiberaFlussiLasciati() {
    while (!Aperti().empty()) Libera(Aperti().back());
}
#endif

#if defined(M90_FORMA_DOS)
FileDos* lettoreInRegistro;
FileDos* scrittoreInRegistro;
#if !defined(M90_DOS)
unsigned registroLettura, registroScrittura;
#endif

namespace {

// The positions that the registers hold, into the stream's fields for the
// runtime's own work, and back.
void Prendi(FileDos* f) {
    if (f == lettoreInRegistro) f->preso = int(PosizioneLettura(f));
    if (f == scrittoreInRegistro) f->pieni = int(PosizioneScrittura(f));
}
void Rendi(FileDos* f) {
    if (f == lettoreInRegistro) PoniPosizioneLettura(f, unsigned(f->preso));
    if (f == scrittoreInRegistro) PoniPosizioneScrittura(f, unsigned(f->pieni));
}
// The first reader and the first writer open keep their positions in the
// registers until they close.
void Registra(FileDos* f) {
    if (!f->scrive && !lettoreInRegistro) lettoreInRegistro = f, PoniPosizioneLettura(f, 0);
    if (f->scrive && !scrittoreInRegistro) scrittoreInRegistro = f, PoniPosizioneScrittura(f, 0);
}
void Lascia(const FileDos* f) {
    if (f == lettoreInRegistro) lettoreInRegistro = nullptr;
    if (f == scrittoreInRegistro) scrittoreInRegistro = nullptr;
}

#else
namespace {

// On the PC the positions are the fields themselves.
void Prendi(FileDos*) {}
void Rendi(FileDos*) {}
void Registra(FileDos*) {}
void Lascia(const FileDos*) {}
#endif

// Every call that may move a file's end (a create, a write, a cut, a
// removal, a rename) counts one: an append whose count is still the one it
// saw is where it left its file's end, and need not look it up again.
unsigned cambiDisco;

bool Uguali(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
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
    int scritti = 0;
    // Every write of an append at the end, wherever the file's end has gone since.
    const int e = f->accoda
                      ? Dos::Accoda(f->maniglia, f->buffer, quanti, scritti, f->allaFine && f->visto == cambiDisco)
                      : Dos::Scrivi(f->maniglia, f->buffer, quanti, scritti);
    const bool scritto = e == 0 && scritti == quanti;
    f->allaFine = scritto;
    f->visto = ++cambiDisco;
    return scritto;
}

bool Metti(FileDos* f, unsigned char b) {
    if (f->pieni == BUFFER && !Svuota(f)) return false;
    f->buffer[f->pieni++] = b;
    return true;
}

// The end of a reader's data: every next read is the runtime's, and ends.
void Finito(FileDos* f) {
    f->fine = true;
    f->leggibili = 0;
}

// The buffer filled again from the file: false at its end or after a failed
// read (which ends the data too, so that no reader can loop on it).
bool Riempi(FileDos* f) {
    int letti = 0;
    if (Dos::Leggi(f->maniglia, f->buffer, BUFFER, letti) != 0) f->errore = true;
    if (letti <= 0) letti = 0;
    f->preso = 0;
    f->pieni = letti;
    f->leggibili = letti;
    return letti > 0;
}

}  // namespace

FileDos* ApriFile(const char* nome, const char* modo) {
    int lunghezzaNome = 0;
    if (TipoNome(nome, lunghezzaNome) != TipoNomeDos::File) return nullptr;
    // "rb", "rt", "wt" or "at", nothing longer: told with one branch once
    // the two characters are known to be there.
    if (!modo[0] || !modo[1]) return nullptr;
    const char m = modo[0];
    const bool testo = modo[1] == 't', scrive = (m == 'w') | (m == 'a'), accoda = m == 'a';
    if (!((modo[2] == 0) & (((m == 'r') & (modo[1] == 'b')) | (testo & ((m == 'r') | scrive))))) return nullptr;
    FileDos* f = Posto();
    if (!f) return nullptr;
    int maniglia = -1;
    bool creato = false;
    int32_t lunghezza = 0;
    bool chiudiRiga = false, togliFine = false, allaFine = false;
    int e;
    if (!scrive) {
        e = Dos::Apri(nome, 0, maniglia);
    } else if (!accoda) {
        ++cambiDisco;
        e = Dos::Crea(nome, maniglia);
    } else {
        int ultimo = -1;
        e = Dos::ApriInCoda(nome, maniglia, creato, lunghezza, ultimo, allaFine);
        if (creato) ++cambiDisco;
        // A DOS end-of-file mark ends the text, not a line: it goes before
        // the first byte, and the line in front of it is looked at then.
        togliFine = ultimo == FINE_TESTO;
        chiudiRiga = ultimo >= 0 && ultimo != '\n' && !togliFine;
    }
    if (e != 0) {
        Libera(f);
        return nullptr;
    }

    // The slot of a record's append mostly holds this open's values already,
    // from the last one: then nothing of them is written again. They are
    // compared all at once, with no branch for each, since the emulated
    // terminal translates every branch taken into a block of its own; the
    // disk's count and the length change at every open and are written.
    // A byte other than LF goes straight into the buffer, unless the file
    // must first lose its last 0x1A or have its last line ended.
    const int scrivibili = scrive && !chiudiRiga && !togliFine ? BUFFER : 0;
    const bool come = f->usato & (f->maniglia == maniglia) & (f->testo == testo) & (f->scrive == scrive) &
                      (f->accoda == accoda) & (f->creato == creato) & !f->fine & !f->errore &
                      (f->chiudiRiga == chiudiRiga) & (f->togliFine == togliFine) & !f->fineTolta &
                      (f->allaFine == allaFine) & (f->pieni == 0) & (f->preso == 0) & (f->leggibili == 0) &
                      (f->scrivibili == scrivibili);
    if (!come) {
        f->usato = true, f->maniglia = maniglia;
        f->testo = testo, f->scrive = scrive, f->accoda = accoda, f->creato = creato;
        f->fine = false, f->errore = false, f->chiudiRiga = chiudiRiga;
        f->togliFine = togliFine, f->fineTolta = false, f->allaFine = allaFine;
        f->pieni = 0, f->preso = 0, f->leggibili = 0, f->scrivibili = scrivibili;
    }
    // A DOS name: 12 bytes at most, copied a byte at a time (a loop of one
    // block, where the runtime's memcpy takes seven).
    if (!Uguali(f->nome, nome))
        for (int k = 0; k <= lunghezzaNome; ++k) f->nome[k] = nome[k];
    f->visto = cambiDisco;
    f->lunghezza = lunghezza;
    Registra(f);
    return f;
}

// What the inline read leaves to the runtime: a stream that does not read
// or has ended, an empty buffer, a CR or 0x1A of text, and any byte at all
// of "rb" that is one of these two.
namespace {

int LeggiLento(FileDos* f) {
    if (f->fine || f->scrive) {
        Finito(f);
        return -1;
    }
    for (;;) {
        if (f->preso == f->pieni && !Riempi(f)) break;
        const unsigned char c = f->buffer[f->preso++];
        if (!f->testo) return c;
        if (c == FINE_TESTO) break;
        if (c != '\r') return c;
    }
    Finito(f);
    return -1;
}

}  // namespace

int LeggiConCura(FileDos* f) {
    Prendi(f);
    const int c = LeggiLento(f);
    Rendi(f);
    return c;
}

#if !defined(M90_FORMA_DOS)
namespace {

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

// The PC's copy of text out of the buffer, from `p` on, until the buffer
// or the room ends or a 0x1A comes: stored bytes as many as there is room
// for at a time, less their CR bytes, which only shortens them. Where the
// buffer goes on.
const unsigned char* CopiaTesto(char*& d, char* fineDati, const unsigned char* p, const unsigned char* pieno,
                                bool& fineTesto) {
    while (p < pieno && d < fineDati && !fineTesto) {
        size_t n = std::min(size_t(pieno - p), size_t(fineDati - d));
        if (const void* fine = std::memchr(p, FINE_TESTO, n)) {
            n = size_t(static_cast<const unsigned char*>(fine) - p);
            fineTesto = true;
        }
        d += CopiaSenzaCR(d, reinterpret_cast<const char*>(p), int(n));
        p += n + (fineTesto ? 1 : 0);
    }
    return p;
}

}  // namespace
#endif

// Bytes of text are copied out less their CR bytes, up to a 0x1A, with the
// positions kept in registers: a large file's count costs the store of
// each byte into the caller's block, and little besides.
int LeggiBlocco(char* dati, int quanti, FileDos* f) {
    if (quanti <= 0) return 0;
    if (f->fine || f->scrive) {
        Finito(f);
        return 0;
    }
    Prendi(f);
    char* d = dati;
    char* const fineDati = dati + quanti;
    for (;;) {
        const unsigned char* p = f->buffer + f->preso;
        const unsigned char* const pieno = f->buffer + f->pieni;
        bool fineTesto = false;
        if (f->testo) {
#if defined(M90_FORMA_DOS)
            while (p < pieno && d < fineDati) {
                const unsigned char c = *p++;
                if (c == '\r') continue;
                if (c == FINE_TESTO) {
                    fineTesto = true;
                    break;
                }
                *d++ = char(c);
            }
#else
            p = CopiaTesto(d, fineDati, p, pieno, fineTesto);
#endif
        } else {
            while (p < pieno && d < fineDati) *d++ = char(*p++);
        }
        f->preso = int(p - f->buffer);
        if (fineTesto) {
            Finito(f);
            break;
        }
        // Once something is read, the block ends where the buffer does: the
        // end of the file is then met by the next call, as with the PC's.
        if (d == fineDati || d > dati) break;
        if (!Riempi(f)) {
            Finito(f);
            break;
        }
    }
    Rendi(f);
    return int(d - dati);
}

// A byte with more to it: the first of an append that ends the file's last
// line or takes away its end-of-file mark, an LF of text, a full buffer, a
// stream that does not write or has failed. Afterwards the inline path
// takes the bytes that follow, up to the buffer's end.
namespace {

int ScriviLento(int c, FileDos* f) {
    if (!f->scrive || f->errore) return -1;
    f->scrivibili = 0;
    if (f->togliFine && !TogliFineTesto(f)) {
        f->errore = true;
        return -1;
    }
    const unsigned char b = static_cast<unsigned char>(c);
    bool riga = f->chiudiRiga;
    f->chiudiRiga = false;
    if ((riga && (!Metti(f, '\r') || !Metti(f, '\n'))) || (f->testo && b == '\n' && !Metti(f, '\r')) || !Metti(f, b)) {
        f->errore = true;
        return -1;
    }
    f->scrivibili = BUFFER;
    return b;
}

}  // namespace

int ScriviConCura(int c, FileDos* f) {
    Prendi(f);
    const int scritto = ScriviLento(c, f);
    Rendi(f);
    return scritto;
}


int ChiudiFile(FileDos* f) {
    if (!f || !f->usato) return -1;
    Prendi(f);
    Lascia(f);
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
    Libera(f);
    Dos::PuntoSicuro();
    return riuscito ? 0 : -1;
}

int RimuoviFile(const char* nome) {
    const int esito = NomeDos(nome) && (++cambiDisco, Dos::Cancella(nome) == 0) ? 0 : -1;
    Dos::PuntoSicuro();
    return esito;
}

int RinominaFile(const char* vecchio, const char* nuovo) {
    const int esito = NomeDos(vecchio) && NomeDos(nuovo) && (++cambiDisco, Dos::Rinomina(vecchio, nuovo) == 0) ? 0 : -1;
    Dos::PuntoSicuro();
    return esito;
}
