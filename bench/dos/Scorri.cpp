// The floor of a large file's count and copy in the emulated terminal: a
// bare guest loop over LETTURE.TXT in 4 KiB blocks (INT 21h 3Fh) that loads
// every byte and stores one byte for it, the least that reading each byte
// through a buffer costs the CPU. It shows PRONTO and waits for a key, reads
// the whole file, shows FATTO and the bytes it read, and ends at a key.
#include "Servizi.h"

namespace {

unsigned char blocco[4096];
unsigned char copia[4096];

R Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    R r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
    Int<0x21>(r);
    return r;
}

}  // namespace

int main() {
    Posiziona(1, 1);
    Scrivi("PRONTO");
    Tasto();
    R r = Dos(0x3D00, 0, 0, Offset("LETTURE.TXT"));
    if (r.cf) return 1;
    const uint16_t maniglia = r.ax;
    unsigned long letti = 0;
    for (;;) {
        r = Dos(0x3F00, maniglia, sizeof blocco, Offset(blocco));
        if (r.cf) return 2;
        if (r.ax == 0) break;
        for (unsigned i = 0; i < r.ax; ++i) copia[i] = blocco[i];
        // The copy is looked at by no one: the stores must stay all the same.
        asm volatile("" ::"r"(copia) : "memory");
        letti += r.ax;
    }
    Dos(0x3E00, maniglia);
    Posiziona(1, 2);
    Scrivi("FATTO ");
    ScriviNumero(unsigned(letti), 8);
    Tasto();
    return 0;
}
