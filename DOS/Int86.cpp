#include "Interruzione.h"

namespace {

// Where the segment registers are loaded from: a fixed address, read
// through our own DS, since every general register carries the block.
uint16_t segmentoDs, segmentoEs;

// A store only where the value changes: on the emulated terminal a read
// costs little and a store much, and a caller's `out` is mostly what it
// was (a fresh block, or the last call's).
template <class T, class V>
inline void Poni(T& campo, V valore) {
    if (campo != T(valore)) campo = T(valore);
}

// `int` takes its number as an immediate: one copy of the call for each.
template <int N>
Bandiere Chiama(const Registri& in, Registri& out) {
    uint16_t ax = in.ax, bx = in.bx, cx = in.cx, dx = in.dx, si = in.si, di = in.di;
    bool riporto, zero;
    // A block that leaves a segment unset (0) gets the program's own: the
    // firmware may take the caller's for granted.
    uint16_t proprio;
    __asm__("movw %%ds, %0" : "=r"(proprio));
    Poni(segmentoDs, in.ds ? in.ds : proprio);
    Poni(segmentoEs, in.es ? in.es : proprio);
    // DS goes last: the load of ES still reads through ours. BP is kept
    // against a BIOS that does not, and DF is cleared again for the
    // compiler's string instructions.
    __asm__ volatile(
        "pushl %%ds\n\t"
        "pushl %%es\n\t"
        "pushl %%ebp\n\t"
        "movw %[es], %%es\n\t"
        "movw %[ds], %%ds\n\t"
        "int %[n]\n\t"
        "popl %%ebp\n\t"
        "popl %%es\n\t"
        "popl %%ds\n\t"
        "cld"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), "=@ccc"(riporto), "=@ccz"(zero)
        : [n] "i"(N), [ds] "m"(segmentoDs), [es] "m"(segmentoEs)
        : "memory");
    Poni(out.ax, ax), Poni(out.bx, bx), Poni(out.cx, cx), Poni(out.dx, dx), Poni(out.si, si), Poni(out.di, di);
    Poni(out.ds, in.ds), Poni(out.es, in.es);
    return Bandiere{riporto, zero};
}

}  // namespace

Bandiere Interruzione(int numero, const Registri& in, Registri& out) {
    switch (numero) {
    case 0x09: return Chiama<0x09>(in, out);  // firmware: fonts
    case 0x10: return Chiama<0x10>(in, out);  // BIOS cursor and console byte; firmware cursor and graphic row
    case 0x16: return Chiama<0x16>(in, out);  // BIOS keys
    case 0x1F: return Chiama<0x1F>(in, out);  // firmware: Kermit transfer
    case 0x20: return Chiama<0x20>(in, out);  // end of program, status 0
    case 0x21: return Chiama<0x21>(in, out);  // DOS, and the firmware's beep, volume and scanner
    case 0x31: return Chiama<0x31>(in, out);  // firmware: tone
    default: out = in; return Bandiere{false, false};
    }
}

void Int86(int numero, const Registri& in, Registri& out) { Interruzione(numero, in, out); }
