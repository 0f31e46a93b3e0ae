// The console of the terminal: cursor, unbuffered formatted output, and the
// two ways of reading keys.
#pragma once

// Key codes of the keypad: what the blocking key read returns. Defined
// here once, for the programs and for the host that makes them.
enum : int {
    TASTO_BACKSPACE = 8,
    TASTO_ENTER = 13,
    TASTO_ESC = 27,
    TASTO_0 = '0',
    TASTO_1 = '1',
    TASTO_6 = '6',
    TASTO_7 = '7',
    TASTO_8 = '8',
    TASTO_9 = '9',
    TASTO_F1 = 134,
    TASTO_F2 = 135,
    TASTO_F3 = 136,
    TASTO_F4 = 137,
};

// Moves the cursor to (column, line), both counted from 1.
void PosizionaCursore(int colonna, int riga);

// Formatted output at the cursor. Directives: %c, %s, %d with an optional
// zero flag and width (%02d, %04d), and %%. Every character is on the screen
// before the call returns.
void Stampa(const char* formato, ...) __attribute__((format(printf, 1, 2)));

// Tells whether a key is waiting, without taking it. A caller that polls in
// a loop with nothing new arriving sleeps in the kernel until an input
// (key, scanner, signal) or its clock's next second comes, so it costs
// nothing; a key counts when it had arrived before the poll.
bool TastoPremuto();

// Waits for one key, takes it and returns its key code (0 to 255) without
// showing it.
int LeggiTasto();
