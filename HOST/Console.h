// The console of the terminal: cursor, unbuffered formatted output, and the
// two ways of reading keys.
#pragma once

// Moves the cursor to (column, line), both counted from 1.
void PosizionaCursore(int colonna, int riga);

// Formatted output at the cursor. Directives: %c, %s, %d with an optional
// zero flag and width (%02d, %04d), and %%. Every character is on the screen
// before the call returns.
void Stampa(const char* formato, ...) __attribute__((format(printf, 1, 2)));

// Tells whether a key is waiting, without taking it. While nothing waits the
// process sleeps in the kernel for up to 10 ms, woken by any input (key,
// scanner, signal), so that a caller that polls in a loop costs nothing.
bool TastoPremuto();

// Waits for one key, takes it and returns its key code (0 to 255) without
// showing it.
int LeggiTasto();
