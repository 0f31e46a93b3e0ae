// What the PC terminal shows for the terminal's bytes and what it sends for
// the PC's keys: pure tables and functions, with no terminal behind them.
#pragma once
#include <cstddef>

// The Unicode character of a CP437 byte as UTF-8. Control bytes have their
// CP437 glyphs (☺ ☻ ♥ ...) and 0x00 is a space, so that no byte ever
// reaches the PC's terminal as a control code.
const char* Cp437Utf8(unsigned char c);

// A printable ASCII character standing in for a CP437 byte, for a terminal
// whose locale is not UTF-8: accented letters lose the accent, lines of the
// box-drawing set become + - | =, blocks become #.
char Cp437Ascii(unsigned char c);

// The CP437 byte of a Unicode character, or -1 when CP437 has none.
int Cp437DaUnicode(char32_t u);

// Writes the UTF-8 form of `u` into `testo` (at least 5 bytes, zero-ended).
size_t Utf8(char32_t u, char* testo);

// A PC key as the keypad's key code (0 to 255), or one of these.
enum { TastoIgnorato = -1, TastoScansione = -2 };
// `speciale`: `c` is a key code of the terminal library (KEY_F(1), ...);
// otherwise it is a character.
int CodiceTasto(bool speciale, unsigned long c);

// The logo picture on the PC: each byte of a graphic row is 8 pixels, the
// most significant bit leftmost, 1 dark; a row is 256 pixels. One terminal
// cell shows 4 pixels of two rows as four quadrants, each dark when either
// of its two pixels is: the 23 rows shown become 64 columns by 12 lines.
enum { ColonneLogo = 64, LineeLogo = 12 };
// The quadrants of cell `colonna` (0 to 63) over rows `sopra` and `sotto`
// (nullptr: no row, light): bit 0 top left, 1 top right, 2 bottom left,
// 3 bottom right.
int QuadrantiLogo(const unsigned char* sopra, const unsigned char* sotto, int colonna);
// The quadrant block character of a mask, as UTF-8.
const char* QuadranteUtf8(int quadranti);
// Without UTF-8: '#' for three or four dark quadrants, '+' for one or two.
char QuadranteAscii(int quadranti);
