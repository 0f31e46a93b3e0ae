// The terminal firmware on a PC: one handler per software interrupt, one
// case per service, each taking and giving back the register block.
#pragma once
#include "Macchina.h"
#include "Registri.h"

// Each handler answers whether the interrupt has the function (false: it
// does not, and the call did nothing).
bool Int09(Macchina& m, Registri& r);  // fonts
bool Int10(Macchina& m, Registri& r);  // cursor, graphic row
bool Int1F(Macchina& m, Registri& r);  // Kermit transfer
bool Int21(Macchina& m, Registri& r);  // scanner, beep, volume
bool Int31(Macchina& m, Registri& r);  // tone

// One firmware call as the programs make it, whichever way it arrives (the
// native Int86, or the emulated CPU's int): the observer sees it, the
// handler serves it, a setting the picture shows is redrawn, and the call
// ends at a safe point. False for a function the firmware does not have.
bool Firmware(Macchina& m, int numero, Registri& r);
