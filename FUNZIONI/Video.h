// Pages and key codes of the 8 x 20 console.
#pragma once
#include "../HOST/Console.h"

// Key codes of the keypad.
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

// Draws a page of 8 lines from (1, 1), one output call per line. A
// 20-column page relies on the wrap after column 20; a 16-column page ends
// its first seven lines with "\n". Nothing is cleared first.
void DisegnaVideata(const char* const Videata[8]);
