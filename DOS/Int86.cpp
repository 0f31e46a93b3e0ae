#include "Interruzione.h"

namespace {

// Where the segment registers are loaded from: a fixed address, read
// through our own DS, since every general register carries the block.
uint16_t segmentoDs, segmentoEs;

// `int` takes its number as an immediate: one copy of the call for each.
template <int N>
Bandiere Chiama(const Registri& in, Registri& out) {
    uint16_t ax = in.ax, bx = in.bx, cx = in.cx, dx = in.dx, si = in.si, di = in.di;
    bool riporto, zero;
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
    out.ax = ax, out.bx = bx, out.cx = cx, out.dx = dx, out.si = si, out.di = di;
    out.ds = in.ds, out.es = in.es;
    return Bandiere{riporto, zero};
}

}  // namespace

// The firmware's calls, a few a page (the console's bytes and keys, and the
// DOS handles, make their own `int`s): every field of `out` is written, and
// the segments are made ready once for every number, with no branch but
// the switch's, since the emulated terminal translates each branch taken
// into a block of its own, at every start.
Bandiere Interruzione(int numero, const Registri& in, Registri& out) {
    // A block that leaves a segment unset (0) gets the program's own: the
    // firmware may take the caller's for granted.
    uint16_t proprio;
    __asm__("movw %%ds, %0" : "=r"(proprio));
    segmentoDs = uint16_t(in.ds | (-uint16_t(in.ds == 0) & proprio));
    segmentoEs = uint16_t(in.es | (-uint16_t(in.es == 0) & proprio));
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
