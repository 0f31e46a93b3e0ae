// Pages and key codes of the 8 x 20 console.
#pragma once
#include "../HOST/Console.h"  // with the key codes of the keypad

// Draws a page of 8 lines from (1, 1), one output call per line. A
// 20-column page relies on the wrap after column 20; a 16-column page ends
// its first seven lines with "\n". Nothing is cleared first.
void DisegnaVideata(const char* const Videata[8]);
