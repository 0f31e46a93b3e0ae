#include "TabellaM90.h"

#include <cstring>

#include "Scanner.h"
#include "Schermo.h"

namespace {

using B = BufferM90;
using V = VoceM90;
constexpr RigaM90 F = RigaM90::Firmware, D = RigaM90::Dos;
constexpr bool Tiene = true, Lascia = false;

const B Nome{B::DsDx, B::FinoA, 0};

}  // namespace

// By interrupt, then AH: int, AH, the register that picks and its value,
// the handler, whether a file call's failure stands after it, the buffers.
// Laid out by hand, one service a line, so that it reads as the
// terminal's table.
// clang-format off
const VoceM90 TabellaM90[] = {
    {0x09, 0x00, V::Sola, 0, F, Lascia, {}},                        // load the large font
    {0x09, 0x01, V::Sola, 0, F, Lascia, {}},                        // load the small font
    {0x09, 0x02, V::Sola, 0, F, Lascia, {}},                        // activate font AL
    {0x10, 0x02, V::Sola, 0, D, Tiene, {}},                         // cursor to DH, DL
    {0x10, 0x03, V::Sola, 0, D, Tiene, {}},                         // cursor and its shape
    {0x10, 0x05, V::Sola, 0, F, Lascia, {}},                        // show or hide the cursor
    {0x10, 0x09, V::Sola, 0, D, Tiene, {}},                         // AL, CX times, with a colour
    {0x10, 0x0A, V::Sola, 0, D, Tiene, {}},                         // AL, CX times
    {0x10, 0x0E, V::Sola, 0, D, Tiene, {}},                         // AL as a teletype
    {0x10, 0x4F, V::Sola, 0, F, Lascia,                             // a row of the picture from DS:BX
     {{B::DsBx, B::Fissa, Schermo::ByteRigaGrafica}}},
    {0x16, 0x00, V::Sola, 0, D, Lascia, {}},                        // wait for a key
    {0x16, 0x01, V::Sola, 0, D, Lascia, {}},                        // a key waits
    {0x1F, 0x00, V::Sola, 0, F, Lascia, {}},                        // Kermit transfer
    {0x20, V::OgniAh, V::Sola, 0, D, Lascia, {}},                   // end of program
    {0x21, 0x09, V::Sola, 0, D, Tiene, {{B::DsDx, B::FinoA, '$'}}}, // DS:DX up to '$' to the screen
    {0x21, 0x1A, V::Bh, 0x01, F, Lascia, {}},                       // beep on or off
    {0x21, 0x1A, V::Bh, 0x03, F, Lascia, {}},                       // beeper volume
    {0x21, 0x25, V::Al, 0x23, D, Lascia, {}},                       // set the Ctrl-Break vector
    {0x21, 0x25, V::Al, 0x24, D, Lascia, {}},                       // set the critical error vector
    {0x21, 0x2A, V::Sola, 0, D, Lascia, {}},                        // date
    {0x21, 0x2C, V::Sola, 0, D, Lascia, {}},                        // time
    {0x21, 0x35, V::Al, 0x23, D, Lascia, {}},                       // get the Ctrl-Break vector
    {0x21, 0x35, V::Al, 0x24, D, Lascia, {}},                       // get the critical error vector
    {0x21, 0x3C, V::Sola, 0, D, Tiene, {Nome}},                     // create
    {0x21, 0x3D, V::Sola, 0, D, Tiene, {Nome}},                     // open
    {0x21, 0x3E, V::Sola, 0, D, Tiene, {}},                         // close
    {0x21, 0x3F, V::Sola, 0, D, Tiene, {{B::DsDx, B::Cx, 0}}},      // read into DS:DX
    {0x21, 0x40, V::Sola, 0, D, Tiene, {{B::DsDx, B::Cx, 0}}},      // write from DS:DX
    {0x21, 0x41, V::Sola, 0, D, Tiene, {Nome}},                     // delete
    {0x21, 0x42, V::Sola, 0, D, Tiene, {}},                         // move the position
    {0x21, 0x4C, V::Sola, 0, D, Tiene, {}},                         // end with status AL
    {0x21, 0x50, V::Sola, 0, F, Lascia,                             // scanner read into DS:DX
     {{B::DsDx, B::Fissa, Scanner::MaxCodice + 1}}},
    {0x21, 0x51, V::Sola, 0, F, Lascia, {}},                        // scanner on or off
    {0x21, 0x56, V::Sola, 0, D, Tiene, {Nome, {B::EsDi, B::FinoA, 0}}},  // rename
    {0x31, V::OgniAh, V::Sola, 0, F, Lascia, {}},                   // tone
};
// clang-format on
const size_t VociM90 = sizeof TabellaM90 / sizeof TabellaM90[0];

const VoceM90* Voce(int numero, const Registri& r) {
    for (const VoceM90& v : TabellaM90) {
        if (v.numero != numero || (v.ah != VoceM90::OgniAh && v.ah != r.ah())) continue;
        if (v.scelta == VoceM90::Sola || v.valore == (v.scelta == VoceM90::Al ? r.al() : r.bh())) return &v;
    }
    return nullptr;
}

RigaM90 Riga(int numero, const Registri& r) {
    if (const VoceM90* v = Voce(numero, r)) return v->chi;
    for (const VoceM90& v : TabellaM90)
        if (v.numero == numero) return RigaM90::FunzioneAssente;
    return RigaM90::Assente;
}

namespace {

bool Dentro(const BufferM90& b, const Registri& r, const unsigned char* inizio, const unsigned char* fine) {
    const unsigned char* p = b.dove == BufferM90::DsDx   ? Lineare(r.ds, r.dx)
                             : b.dove == BufferM90::DsBx ? Lineare(r.ds, r.bx)
                                                         : Lineare(r.es, r.di);
    const auto a = reinterpret_cast<uintptr_t>(p), i = reinterpret_cast<uintptr_t>(inizio),
               f = reinterpret_cast<uintptr_t>(fine);
    // A buffer of no bytes may stand at the very end; one up to a byte
    // has at least that byte.
    if (a < i || a > f) return false;
    switch (b.misura) {
    case BufferM90::Fissa: return b.byte <= f - a;
    case BufferM90::Cx: return r.cx <= f - a;
    case BufferM90::FinoA: return a < f && std::memchr(p, b.byte, f - a) != nullptr;
    }
    return false;
}

}  // namespace

bool InMemoria(int numero, const Registri& r, const unsigned char* inizio, const unsigned char* fine) {
    const VoceM90* v = Voce(numero, r);
    if (!v) return true;
    for (const BufferM90& b : v->buffer)
        if (b.dove != BufferM90::Nessuno && !Dentro(b, r, inizio, fine)) return false;
    return true;
}
