// The handle calls that the text streams (DOS/Flussi.cpp) are made of. Each
// returns the DOS error code, 0 when the call succeeded (2 file not found,
// 5 access denied, 6 invalid handle, ...). On the terminal they are INT 21h
// (ManiglieInt21.cpp, the append's two in Coda.cpp), and the runtime's tests
// put a set of files in memory behind the same calls; a PC program has them
// over the PC's file service (HOST/FileDos.cpp).
#pragma once
#include <cstdint>

namespace Dos {

int Crea(const char* nome, int& maniglia);                              // 3Ch: created or truncated
int Apri(const char* nome, int accesso, int& maniglia);                 // 3Dh: 0 read, 1 write, 2 both
int Chiudi(int maniglia);                                               // 3Eh
int Leggi(int maniglia, void* dati, int quanti, int& letti);            // 3Fh: 0 read at the end
int Scrivi(int maniglia, const void* dati, int quanti, int& scritti);   // 40h: 0 bytes cut the file here
int Cancella(const char* nome);                                         // 41h
int Sposta(int maniglia, int origine, int32_t di, int32_t& posizione);  // 42h: 0 start, 1 current, 2 end
int Rinomina(const char* vecchio, const char* nuovo);                   // 56h: never replaces

// An append's open: the file, created when missing (`creato`, said even
// when the open fails after it), for reading and writing; its length, its
// last byte (`ultimo`, -1 for none) and whether the handle stands at the
// end after the look.
int ApriInCoda(const char* nome, int& maniglia, bool& creato, int32_t& lunghezza, int& ultimo, bool& allaFine);
// The bytes at the file's end; `allaFine`: the handle stands there already.
int Accoda(int maniglia, const void* dati, int quanti, int& scritti, bool allaFine);

// Where a signal may end a PC program: right after a stream's close, a
// remove or a rename. On the terminal each DOS call is one already.
#if defined(M90_DOS) || defined(M90_FLUSSI_DOS)
inline void PuntoSicuro() {}
#else
void PuntoSicuro();
#endif

}  // namespace Dos
