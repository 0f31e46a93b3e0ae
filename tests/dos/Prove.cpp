// The tests' .COM programs, one per PROVA_* definition: each calls one
// group of the terminal's services through `int` and says on the screen, and
// in its exit status, what it saw.
#include "Servizi.h"

namespace {

[[maybe_unused]] R Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t di = 0) {
    R r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx, r.di = di;
    Int<0x21>(r);
    return r;
}

[[maybe_unused]] bool Uguali(const char* a, const char* b, int n) {
    for (int k = 0; k < n; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

}  // namespace

#if defined(PROVA_SCHERMO)
// The cursor, the output's wrap, the key poll that leaves the key and the
// key read that takes it: the status is the key.
int main() {
    Posiziona(5, 3);
    Scrivi("CIAO");
    Posiziona(1, 4);
    Scrivi("ABCDEFGHIJKLMNOPQRSTUVWXY");
    R r;
    do {
        r = R();
        r.ax = 0x0100;
        Int<0x16>(r);
    } while (r.zf);
    const int atteso = r.ax & 0xFF;
    const int tasto = Tasto();
    Posiziona(1, 6);
    Scrivi("TASTO ");
    ScriviNumero(unsigned(tasto), 3);
    return (tasto >> 8) == 0 && tasto == atteso ? tasto : 255;
}
#elif defined(PROVA_ORA)
// Date and time, shown; the status is 10 + the weekday.
int main() {
    R d = Dos(0x2A00), t = Dos(0x2C00);
    Posiziona(1, 1);
    ScriviNumero(d.cx, 4);
    Scrivi("-");
    ScriviNumero(d.dx >> 8, 2);
    Scrivi("-");
    ScriviNumero(d.dx & 0xFF, 2);
    Posiziona(1, 2);
    ScriviNumero(t.cx >> 8, 2);
    Scrivi(":");
    ScriviNumero(t.cx & 0xFF, 2);
    if ((t.dx >> 8) > 59 || (t.dx & 0xFF) > 99) return 1;
    return 10 + (d.ax & 0xFF);
}
#elif defined(PROVA_FILE)
// The handle calls one after another; the status is the first step that
// went otherwise (0: none), shown on the screen too.
namespace {
char dati[32];
int Passi() {
    const char prova[] = "PROVA.TXT", minuscolo[] = "prova.txt", altro[] = "ALTRO.TXT", nuovo[] = "NUOVO.TXT",
               manca[] = "MANCA.TXT", percorso[] = "A/B.TXT", testo[] = "ABCDEFGH";
    R r = Dos(0x3C00, 0, 0, Offset(prova));
    if (r.cf || r.ax < 5) return 1;
    const uint16_t h = r.ax;
    r = Dos(0x4000, h, 8, Offset(testo));
    if (r.cf || r.ax != 8) return 2;
    r = Dos(0x4200, h, 0, 2);
    if (r.cf || r.ax != 2 || r.dx != 0) return 3;
    r = Dos(0x3F00, h, 3, Offset(dati));
    if (r.cf || r.ax != 3 || !Uguali(dati, "CDE", 3)) return 4;
    r = Dos(0x4202, h, 0, 0);
    if (r.cf || r.ax != 8) return 5;
    r = Dos(0x3F00, h, 3, Offset(dati));
    if (r.cf || r.ax != 0) return 6;
    r = Dos(0x4201, h, 0xFFFF, uint16_t(-4));  // back 4 from the end
    if (r.cf || r.ax != 4) return 7;
    r = Dos(0x4000, h, 0, Offset(dati));  // none: the file ends here
    if (r.cf || r.ax != 0) return 8;
    r = Dos(0x4202, h, 0, 0);
    if (r.cf || r.ax != 4) return 9;
    if (Dos(0x3E00, h).cf) return 10;
    r = Dos(0x3D00, 0, 0, Offset(minuscolo));
    if (r.cf) return 11;
    const uint16_t l = r.ax;
    r = Dos(0x3F00, l, 10, Offset(dati));
    if (r.cf || r.ax != 4 || !Uguali(dati, "ABCD", 4)) return 12;
    r = Dos(0x4000, l, 1, Offset(dati));
    if (!r.cf || r.ax != 5) return 13;  // open for reading only
    if (Dos(0x3E00, l).cf) return 14;
    r = Dos(0x3D00, 0, 0, Offset(manca));
    if (!r.cf || r.ax != 2) return 15;
    r = Dos(0x3E00, 99);
    if (!r.cf || r.ax != 6) return 16;
    r = Dos(0x3E00, l);  // closed already
    if (!r.cf || r.ax != 6) return 17;
    r = Dos(0x3C00, 0, 0, Offset(altro));
    if (r.cf || Dos(0x3E00, r.ax).cf) return 18;
    r = Dos(0x5600, 0, 0, Offset(prova), Offset(altro));
    if (!r.cf || r.ax != 5) return 19;  // never replaces
    r = Dos(0x5600, 0, 0, Offset(manca), Offset(nuovo));
    if (!r.cf || r.ax != 2) return 20;
    r = Dos(0x5600, 0, 0, Offset(prova), Offset(nuovo));
    if (r.cf) return 21;
    if (Dos(0x4100, 0, 0, Offset(altro)).cf) return 22;
    r = Dos(0x4100, 0, 0, Offset(altro));
    if (!r.cf || r.ax != 2) return 23;
    r = Dos(0x3D03, 0, 0, Offset(nuovo));
    if (!r.cf || r.ax != 0x0C) return 24;
    r = Dos(0x3C00, 0, 0, Offset(percorso));
    if (!r.cf || r.ax != 3) return 25;
    // The table is full at 16: the 17th is refused, and all of them close.
    uint16_t aperti[16];
    for (int k = 0; k < 16; ++k) {
        r = Dos(0x3D00, 0, 0, Offset(nuovo));
        if (r.cf || r.ax != 5 + k) return 26;
        aperti[k] = r.ax;
    }
    r = Dos(0x3D00, 0, 0, Offset(nuovo));
    if (!r.cf || r.ax != 4) return 27;
    for (uint16_t a : aperti)
        if (Dos(0x3E00, a).cf) return 28;
    return 0;
}
}  // namespace

int main() { return Esito("FILE", Passi()); }
#elif defined(PROVA_INT)
int main() {
    asm volatile("int $0x15" ::: "memory");
    return 0;
}
#elif defined(PROVA_FUNZ)
int main() {
    asm volatile("movb $0x30, %%ah\n\tint $0x21" ::: "ax", "memory");
    return 0;
}
#elif defined(PROVA_OPCODE)
int main() {
    asm volatile("ud2" ::: "memory");
    return 0;
}
#elif defined(PROVA_FUORI)
// A 32-bit offset reaches past the segment's 64 KiB. The CPU names the
// start of the translated block that faulted: the jump begins one at the
// access itself.
int main() {
    unsigned char c;
    asm volatile("movl $0x20000, %%ebx\n\tjmp 1f\n1:\taddr32 movb (%%ebx), %0" : "=q"(c)::"bx", "memory");
    return c;
}
#elif defined(PROVA_BUFFER)
// A read whose buffer runs past the segment's end.
int main() {
    asm volatile("movw $0xFFF0, %%dx\n\tmovw $0x20, %%cx\n\tmovw $5, %%bx\n\tmovb $0x3F, %%ah\n\tint $0x21" ::
                     : "ax", "bx", "cx", "dx", "memory");
    return 0;
}
#elif defined(PROVA_CALCOLA)
// Computes for ever without a call, once one key poll has shown the screen.
int main() {
    Posiziona(1, 1);
    Scrivi("CALCOLA");
    R r;
    r.ax = 0x0100;
    Int<0x16>(r);
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
}
#elif defined(PROVA_APERTO)
// A handle stays open across a key: a signal meanwhile waits for its close.
int main() {
    const char nome[] = "APERTO.TXT", dopo[] = "DOPO.TXT";
    R r = Dos(0x3C00, 0, 0, Offset(nome));
    if (r.cf) return 1;
    const uint16_t h = r.ax;
    Dos(0x4000, h, 5, Offset("PRIMA"));
    Posiziona(1, 1);
    Scrivi("APERTO");
    Tasto();
    Dos(0x4000, h, 4, Offset("DOPO"));
    Dos(0x3E00, h);
    // Reached only when no signal came.
    r = Dos(0x3C00, 0, 0, Offset(dopo));
    if (!r.cf) Dos(0x3E00, r.ax);
    return 0;
}
#elif defined(PROVA_COLLEGA)
// Links planted in the folder (LNK.TXT to M90's own environment, LOGO2.MAT
// to a file outside): no open, for reading or writing, goes through one,
// and each says "access denied"; the plain file beside them opens. The
// status is the first step that went otherwise (0: none).
namespace {
char dati[8];
int Passi() {
    const char lnk[] = "LNK.TXT", logo[] = "LOGO2.MAT", piano[] = "PIANO.TXT";
    const char* const nomi[] = {lnk, logo};
    const uint16_t modi[] = {0x3D00, 0x3D01, 0x3D02};
    int passo = 0;
    for (const char* nome : nomi)
        for (uint16_t ax : modi) {
            ++passo;
            R r = Dos(ax, 0, 0, Offset(nome));
            if (!r.cf || r.ax != 5) return passo;
        }
    R r = Dos(0x3D00, 0, 0, Offset(piano));
    if (r.cf) return 7;
    const uint16_t h = r.ax;
    r = Dos(0x3F00, h, 5, Offset(dati));
    if (r.cf || r.ax != 5 || !Uguali(dati, "PIANO", 5)) return 8;
    if (Dos(0x3E00, h).cf) return 9;
    return 0;
}
}  // namespace

int main() { return Esito("COLLEGA", Passi()); }
#else
#error "one PROVA_* per program"
#endif
