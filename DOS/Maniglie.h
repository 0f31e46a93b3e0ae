// The DOS handle calls that the text streams are made of. Each returns the
// DOS error code, 0 when the call succeeded (2 file not found, 5 access
// denied, 6 invalid handle, ...). On the terminal they are INT 21h; the
// tests put a set of files in memory behind the same calls.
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

}  // namespace Dos
