#include "Caratteri.h"

#include "Console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstring>

namespace {

// Sixteen bytes a row, as the code page is charted.
// clang-format off
const char* const Unicode[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
};
// clang-format on

// 0x00 to 0x1F: the glyphs of the control bytes; 0x7F: the house.
const char AsciiBassi[] = " oovo++..oomfdd*><|!PS-|^v><L-^v";
// 0x80 to 0xFF.
const char AsciiAlti[] =
    "CueaaaaceeeiiiAA"
    "EeEooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOWd8fen"
    "=+><()/~o..vn2# ";
static_assert(sizeof AsciiBassi == 33 && sizeof AsciiAlti == 129, "one stand-in per byte");

}  // namespace

const char* Cp437Utf8(unsigned char c) { return Unicode[c]; }

char Cp437Ascii(unsigned char c) {
    if (c < 0x20) return AsciiBassi[c];
    if (c == 0x7F) return '^';
    if (c < 0x80) return char(c);
    return AsciiAlti[c - 0x80];
}

size_t Utf8(char32_t u, char* testo) {
    size_t n = 0;
    if (u < 0x80) {
        testo[n++] = char(u);
    } else if (u < 0x800) {
        testo[n++] = char(0xC0 | (u >> 6));
        testo[n++] = char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        testo[n++] = char(0xE0 | (u >> 12));
        testo[n++] = char(0x80 | ((u >> 6) & 0x3F));
        testo[n++] = char(0x80 | (u & 0x3F));
    } else {
        testo[n++] = char(0xF0 | ((u >> 18) & 0x07));
        testo[n++] = char(0x80 | ((u >> 12) & 0x3F));
        testo[n++] = char(0x80 | ((u >> 6) & 0x3F));
        testo[n++] = char(0x80 | (u & 0x3F));
    }
    testo[n] = 0;
    return n;
}

int Cp437DaUnicode(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return int(u);
    char testo[5];
    Utf8(u, testo);
    // 0x00 shares the space with 0x20, which is answered above.
    for (int c = 1; c < 256; ++c)
        if (std::strcmp(Unicode[c], testo) == 0) return c;
    return -1;
}

int CodiceTasto(bool speciale, unsigned long c) {
    if (speciale) {
        if (c == (unsigned long)KEY_F(1)) return TASTO_F1;
        if (c == (unsigned long)KEY_F(2)) return TASTO_F2;
        if (c == (unsigned long)KEY_F(3)) return TASTO_F3;
        if (c == (unsigned long)KEY_F(4)) return TASTO_F4;
        if (c == KEY_ENTER) return TASTO_ENTER;
        if (c == KEY_BACKSPACE) return TASTO_BACKSPACE;
        return TastoIgnorato;
    }
    switch (c) {
    case 27: return TASTO_ESC;
    case '\r':
    case '\n': return TASTO_ENTER;
    case 8:
    case 127: return TASTO_BACKSPACE;
    case '\t': return TastoScansione;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0)) return TastoIgnorato;
    int cp = Cp437DaUnicode(char32_t(c));
    // The glyphs of the control bytes are shown, never typed: a typed ☺
    // would otherwise arrive as a control key.
    return cp < 0x20 ? TastoIgnorato : cp;
}
