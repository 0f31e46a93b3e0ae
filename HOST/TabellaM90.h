// The terminal's table of services, once: every (int, AH) a program may
// call, which handler serves it (the firmware's of Firmware.cpp, or the
// BIOS and DOS ones of Dos.cpp), and the buffers of the program's memory
// it reads or writes. The handlers stay one switch per interrupt; the
// table is what the emulated terminal checks a call against before any
// handler sees it, and what the tests hold the switches to: a new service
// is its case in a switch and its row here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Registri.h"

// Who serves a call: the firmware's handler, the BIOS and DOS ones, or
// nobody: an interrupt the terminal has without this function, or one it
// does not have at all.
enum class RigaM90 : uint8_t { Firmware, Dos, FunzioneAssente, Assente };

// A buffer of a call: the registers that point at it and its length.
struct BufferM90 {
    enum Dove : uint8_t { Nessuno, DsDx, DsBx, EsDi };
    enum Misura : uint8_t {
        Fissa,  // `byte` bytes
        Cx,     // CX bytes
        FinoA,  // up to and with the first byte `byte` (a name's NUL, a string's '$')
    };
    Dove dove = Nessuno;
    Misura misura = Fissa;
    uint16_t byte = 0;
};

struct VoceM90 {
    // The register besides AH that picks the service, where one does.
    enum Scelta : uint8_t { Sola, Al, Bh };
    static constexpr int OgniAh = -1;  // the interrupt is one service, whatever AH holds

    uint8_t numero;
    int16_t ah;
    Scelta scelta;
    uint8_t valore;  // of the register that picks
    RigaM90 chi;     // Firmware or Dos
    // A DOS file call's failure still stands after this call: a program
    // that ends on a failure makes no other calls (the file calls that
    // take back what it left, the page that says so) before its end.
    bool tieneFallimento;
    BufferM90 buffer[2];
};

extern const VoceM90 TabellaM90[];
extern const size_t VociM90;

// The row of the call, or nullptr.
const VoceM90* Voce(int numero, const Registri& r);
RigaM90 Riga(int numero, const Registri& r);

// What the call reads or writes of the program's memory lies in
// [inizio, fine), the program's segment. True for a call with no buffer,
// and for one that is not in the table.
bool InMemoria(int numero, const Registri& r, const unsigned char* inizio, const unsigned char* fine);
