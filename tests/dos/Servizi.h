// The tests' own calls of the terminal's services from a .COM program: the
// registers in, the registers and the two flags out, through `int`.
#pragma once
#include <stdint.h>

struct R {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, di = 0;
    uint8_t cf = 0, zf = 0;
};

template <int N>
inline void Int(R& r) {
    asm volatile("int %[n]\n\tsetc %[cf]\n\tsetz %[zf]"
                 : [cf] "=m"(r.cf), [zf] "=m"(r.zf), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+D"(r.di)
                 : [n] "i"(N)
                 : "memory", "cc");
}

inline uint16_t Offset(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

// Cursor to (column, line), both from 1, and text at it: INT 10h 02h, 0Eh.
void Posiziona(int colonna, int riga);
void Scrivi(const char* testo);
void ScriviNumero(unsigned n, int cifre);
// A program of steps ends with the number of the step that failed, 0 when
// none did, and says so at the top left: "NAME OK" or "PASSO NN".
int Esito(const char* nome, int passo);
int Tasto();  // INT 16h 00h
