// The tests' .COM programs of the emulated terminal's DOS names and file
// sizes, one per PROVA_* definition, as tests/dos/Prove.cpp: each calls DOS
// through `int` and says on the screen, and in its exit status, what it saw.
#include "Servizi.h"

namespace {

R Dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t di = 0) {
    R r;
    r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx, r.di = di;
    Int<0x21>(r);
    return r;
}

}  // namespace

#if defined(PROVA_NOME)
// The name that NOME.TXT holds, created, opened, given as the new name of
// NOME.TXT and removed: the four DOS error codes (00 for a call that
// succeeded) on the first line, as "3C05 3D05 5605 4105": one line of
// the screen's 20 columns.
namespace {
char nome[16];
char riga[] = "3C?? 3D?? 56?? 41??";

void Codice(int k, const R& r) {
    const unsigned v = r.cf ? r.ax & 0xFF : 0;
    riga[k * 5 + 2] = char('0' + v / 16);
    riga[k * 5 + 3] = char(v % 16 < 10 ? '0' + v % 16 : 'A' + v % 16 - 10);
}
}  // namespace

int main() {
    const char file[] = "NOME.TXT";
    R r = Dos(0x3D00, 0, 0, Offset(file));
    if (r.cf) return 1;
    const uint16_t h = r.ax;
    r = Dos(0x3F00, h, sizeof nome - 1, Offset(nome));
    if (r.cf) return 2;
    nome[r.ax] = 0;
    Dos(0x3E00, h);
    r = Dos(0x3C00, 0, 0, Offset(nome));
    Codice(0, r);
    if (!r.cf) Dos(0x3E00, r.ax);
    r = Dos(0x3D00, 0, 0, Offset(nome));
    Codice(1, r);
    if (!r.cf) Dos(0x3E00, r.ax);
    r = Dos(0x5600, 0, 0, Offset(file), Offset(nome));
    Codice(2, r);
    if (!r.cf) Dos(0x5600, 0, 0, Offset(nome), Offset(file));
    r = Dos(0x4100, 0, 0, Offset(nome));
    Codice(3, r);
    Posiziona(1, 1);
    Scrivi(riga);
    return 0;
}
#elif defined(PROVA_GRANDE)
// A file's positions and size at DOS's end, 4 GiB - 1: a seek from the
// start takes CX:DX unsigned, a write stops at the last byte. The status
// is the first step that went otherwise (0: none), shown on the screen too.
namespace {
char dati[32];
int Passi() {
    const char nome[] = "GRANDE.TXT";
    R r = Dos(0x3C00, 0, 0, Offset(nome));
    if (r.cf) return 1;
    const uint16_t h = r.ax;
    r = Dos(0x4200, h, 0xFFFF, 0xFFF0);
    if (r.cf || r.dx != 0xFFFF || r.ax != 0xFFF0) return 2;
    r = Dos(0x4000, h, sizeof dati, Offset(dati));  // 15 bytes fit
    if (r.cf || r.ax != 15) return 3;
    r = Dos(0x4202, h, 0, 0);
    if (r.cf || r.dx != 0xFFFF || r.ax != 0xFFFF) return 4;
    r = Dos(0x4000, h, 1, Offset(dati));  // none does
    if (r.cf || r.ax != 0) return 5;
    r = Dos(0x4200, h, 0x8000, 0);
    if (r.cf || r.dx != 0x8000 || r.ax != 0) return 6;
    r = Dos(0x4201, h, 0xFFFF, 0xFFFF);  // back one: the others take it signed
    if (r.cf || r.dx != 0x7FFF || r.ax != 0xFFFF) return 7;
    Dos(0x3E00, h);
    return 0;
}
}  // namespace

int main() { return Esito("GRANDE", Passi()); }
#else
#error "one PROVA_* per program"
#endif
