// The BIOS and DOS services of the terminal, for a program that calls them
// itself through `int` (a .COM program of the terminal in the emulated CPU):
// one handler per interrupt, one case per service, over the same machine as
// the native programs' calls: the LCD model, the key queue and its one
// wait, the clock, and the file service behind the readings' custody.
// Buffers are DS:DX and ES:DI as the firmware's are: Lineare(r.ds, r.dx).
#pragma once
#include <cstdint>

#include "Macchina.h"
#include "Registri.h"

// A DOS call's registers: the firmware's block and the two flags that the
// services give back.
struct RegistriDos : Registri {
    bool cf = false;  // carry: the call failed, AX holds DOS's error code
    bool zf = false;  // zero: no key waits (INT 16h 01h)
};

// Each handler answers whether the interrupt has the function (false: it
// does not, and the call did nothing).
bool Int10Dos(Macchina& m, RegistriDos& r);  // cursor, teletype, a character at the cursor
bool Int16(Macchina& m, RegistriDos& r);     // keys
bool Int20(Macchina& m, RegistriDos& r);     // end of program
bool Int21Dos(Macchina& m, RegistriDos& r);  // string output, date, time, files, end

// The BIOS and DOS handler of interrupt `numero`, as Firmware() is the
// firmware's: whether it has the call's function.
bool ServizioDos(Macchina& m, int numero, RegistriDos& r);

// One call of the terminal's table (TabellaM90.h; Riga() is not Assente):
// served by its handler and ended at a safe point.
void ServizioM90(Macchina& m, int numero, RegistriDos& r);

// DOS's error codes as the programs read them in AX.
enum : uint16_t {
    DOS_FUNZIONE_NON_VALIDA = 0x01,
    DOS_FILE_NON_TROVATO = 0x02,
    DOS_PERCORSO_NON_TROVATO = 0x03,
    DOS_TROPPI_FILE = 0x04,
    DOS_ACCESSO_NEGATO = 0x05,
    DOS_MANIGLIA_NON_VALIDA = 0x06,
    DOS_ACCESSO_NON_VALIDO = 0x0C,
    DOS_FALLITO_INT24 = 0x53,  // a critical error answered Fail
};
