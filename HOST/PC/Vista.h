// What the PC's terminal shows, as a grid of cells of the terminal's size:
// the LCD or the logo in a frame, the status line (or the scan prompt), the
// legend of the keys, or the request to enlarge a terminal too small for
// them. A pure function of the machine's state, the prompt and the size;
// putting the grid on the terminal is the presenter's job (TerminalePC).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Macchina.h"

// The logo picture on the PC: each byte of a graphic row is 8 pixels, the
// most significant bit leftmost, 1 dark; a row is 256 pixels. One terminal
// cell shows 4 pixels of two rows as four quadrants, each dark when either
// of its two pixels is: the 23 rows shown become 64 columns by 12 lines,
// the lower half of the last line light (the terminal shows rows 0 to 22).
enum { ColonneLogo = 64, LineeLogo = 12, RigheLogoMostrate = 23 };
// The quadrants of cell `colonna` (0 to 63) over rows `sopra` and `sotto`
// (nullptr: no row, light): bit 0 top left, 1 top right, 2 bottom left,
// 3 bottom right.
int QuadrantiLogo(const unsigned char* sopra, const unsigned char* sotto, int colonna);
// The quadrant block character of a mask, as UTF-8.
const char* QuadranteUtf8(int quadranti);
// Without UTF-8: '#' for three or four dark quadrants, '+' for one or two.
char QuadranteAscii(int quadranti);

// The scan prompt of the status line, open after Tab, with the code typed
// so far (code page 437).
struct InvitoScansione {
    bool aperto = false;
    unsigned char codice[160] = {};
    size_t lunghezza = 0;
};

// One cell of the terminal: one character, as UTF-8 (plain ASCII without a
// UTF-8 locale), zero-ended. Its bytes stand in memory in their order,
// zero-filled, as one word: a cell is copied and compared whole.
struct Cella {
    Cella() { Metti(" ", 1); }
    void Metti(const char* carattere, size_t byte);
    const char* Testo() const { return reinterpret_cast<const char*>(&byte_); }
    bool operator==(const Cella& c) const { return byte_ == c.byte_; }
    bool operator!=(const Cella& c) const { return byte_ != c.byte_; }

private:
    uint32_t byte_;
};

class Vista {
public:
    // Every cell blank, the cursor hidden.
    void Dimensiona(int righe, int colonne);
    int Righe() const { return righe_; }
    int Colonne() const { return colonne_; }
    const Cella& In(int riga, int colonna) const { return celle_[size_t(riga * colonne_ + colonna)]; }
    Cella& In(int riga, int colonna) { return celle_[size_t(riga * colonne_ + colonna)]; }
    // A row's cells, from its first.
    const Cella* Fila(int riga) const { return &celle_[size_t(riga * colonne_)]; }
    // One row as text, blanks at its end left out: for tests.
    std::string Riga(int riga) const;

    // Where the cursor shows; nowhere when not `cursore`.
    bool cursore = false;
    int rigaCursore = 0, colonnaCursore = 0;

private:
    int righe_ = 0, colonne_ = 0;
    std::vector<Cella> celle_;
};

// Below the frame: the status line, then the legend of the keys, on one
// line where it fits and on two on a narrower terminal. The smallest
// terminal that shows the program is the frame, the status line and the
// legend's first line; its second line shows when there is a row for it.
constexpr int LineeSotto = 2;

// The whole picture for a terminal of `righe` x `colonne` cells.
void ComponiVista(const Macchina& m, const InvitoScansione& invito, int righe, int colonne, bool utf8, Vista& v);
