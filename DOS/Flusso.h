// A text stream of the programs' runtime (DOS/Flussi.cpp), and the usual
// case of a byte read or written, inline in the program that calls it. A copy or a count of a large file goes through
// these once per byte, and on the emulated terminal every store to memory (a call's return address, a stream's
// position) costs about as much as the byte's own: the one reader and the one writer that are open first keep their
// positions in the 386's FS and GS, which nothing else of the program, nor DOS, nor the BIOS uses, so that a byte
// copied is one store, the byte. Anything else (a buffer to fill or put out, a lone CR or the 0x1A of text, a stream
// that must first end a line, the end, a failure, a second reader or writer) is the runtime's, out of line.
#pragma once
#include <cstdint>

struct FileDos {
    // The inline paths' fields. A reader takes bytes from `preso` up to
    // `leggibili`, a writer puts them from `pieni` up to `scrivibili`;
    // either limit is 0 where every byte needs the runtime (the end met, a
    // write that must first end a line or take away a 0x1A). Of the stream
    // whose position a register holds, the field is what it was when the
    // runtime last looked.
    unsigned char* buffer;
    int preso;
    int leggibili;
    int pieni;  // bytes in the buffer
    int scrivibili;
    bool fine;
    bool testo;

    bool usato;
    bool scrive;
    bool accoda;
    bool creato;      // this open made the file
    bool errore;      // a write or a read failed
    bool chiudiRiga;  // its last line has no end: CR LF before the first byte
    bool togliFine;   // the file ends in DOS's end-of-file mark: it goes before the first byte
    bool fineTolta;   // it went: taking the append back puts it back
    bool allaFine;    // the handle's position is the file's end, as this stream left it
    int maniglia;
    unsigned visto;     // the disk's changes counted when it was left so
    int32_t lunghezza;  // of an appended file when it was opened
    char nome[13];
};

#if defined(M90_DOS) || defined(M90_FLUSSI_DOS)
// The streams whose positions the registers hold: FS a reader's `preso`,
// GS a writer's `pieni`; nullptr when none does.
extern FileDos* lettoreInRegistro;
extern FileDos* scrittoreInRegistro;
inline bool LettoreInLinea(const FileDos* f) { return f == lettoreInRegistro; }
inline bool ScrittoreInLinea(const FileDos* f) { return f == scrittoreInRegistro; }

#if defined(M90_DOS)
inline unsigned PosizioneLettura(const FileDos*) {
    uint16_t v;
    asm volatile("movw %%fs, %0" : "=r"(v));
    return v;
}
inline void PoniPosizioneLettura(FileDos*, unsigned v) { asm volatile("movw %0, %%fs" ::"r"(uint16_t(v))); }
inline unsigned PosizioneScrittura(const FileDos*) {
    uint16_t v;
    asm volatile("movw %%gs, %0" : "=r"(v));
    return v;
}
inline void PoniPosizioneScrittura(FileDos*, unsigned v) { asm volatile("movw %0, %%gs" ::"r"(uint16_t(v))); }
#else
// The runtime's own tests on the PC, where FS and GS are the system's: two
// variables stand for them.
extern unsigned registroLettura, registroScrittura;
inline unsigned PosizioneLettura(const FileDos*) { return registroLettura; }
inline void PoniPosizioneLettura(FileDos*, unsigned v) { registroLettura = v; }
inline unsigned PosizioneScrittura(const FileDos*) { return registroScrittura; }
inline void PoniPosizioneScrittura(FileDos*, unsigned v) { registroScrittura = v; }
#endif
#else
// The PC's programs: a store costs no more than a load, and every stream
// keeps its positions in its own fields, which the inline path uses as
// they are.
inline bool LettoreInLinea(const FileDos*) { return true; }
inline bool ScrittoreInLinea(const FileDos*) { return true; }
inline unsigned PosizioneLettura(const FileDos* f) { return unsigned(f->preso); }
inline void PoniPosizioneLettura(FileDos* f, unsigned v) { f->preso = int(v); }
inline unsigned PosizioneScrittura(const FileDos* f) { return unsigned(f->pieni); }
inline void PoniPosizioneScrittura(FileDos* f, unsigned v) { f->pieni = int(v); }
#endif

int LeggiConCura(FileDos* f);
int ScriviConCura(int c, FileDos* f);

// The next byte; -1 at the end of the data. The CR of text's CR LF is
// dropped here too.
inline int LeggiCarattere(FileDos* f) {
    if (LettoreInLinea(f)) {
        unsigned p = PosizioneLettura(f);
        const unsigned fine = unsigned(f->leggibili);
        if (p < fine) {
            unsigned c = f->buffer[p++];
            // The buffer is read again for the byte after a CR rather than
            // kept: on the terminal a register kept for it would be stored
            // and reloaded around every byte.
            if (c == '\r' && f->testo && p < fine) {
                asm volatile("" ::: "memory");
                c = f->buffer[p++];
            }
            if (c != '\r' && c != 0x1A) {
                PoniPosizioneLettura(f, p);
                return int(c);
            }
        }
    }
    return LeggiConCura(f);
}

// The byte written, or -1; an LF of text as CR LF.
inline int ScriviCarattere(int c, FileDos* f) {
    if (ScrittoreInLinea(f)) {
        const unsigned n = PosizioneScrittura(f);
        const unsigned fine = unsigned(f->scrivibili);
        if (c != '\n') {
            if (n < fine) {
                f->buffer[n] = static_cast<unsigned char>(c);
                PoniPosizioneScrittura(f, n + 1);
                return static_cast<unsigned char>(c);
            }
        } else if (n + 1 < fine) {
            f->buffer[n] = '\r';
            f->buffer[n + 1] = '\n';
            PoniPosizioneScrittura(f, n + 2);
            return '\n';
        }
    }
    return ScriviConCura(c, f);
}

inline bool FineFile(FileDos* f) { return f->fine; }
