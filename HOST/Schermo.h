// The 8 x 20 LCD as a model of code page 437 cells, with the console's
// wrap, line-end and scroll rules. Drawing it on a PC is the renderer's job.
#pragma once
#include <cstdint>

class Schermo {
public:
    static constexpr int Righe = 8;
    static constexpr int Colonne = 20;
    // The graphic rows of the large font: 32 bytes each, drawn from the top.
    static constexpr int RigheGrafiche = 24;
    static constexpr int ByteRigaGrafica = 32;

    Schermo();

    // Positions are (column, line), both counted from 1.
    void Posiziona(int colonna, int riga);
    int Colonna() const { return colonna_; }
    int Riga() const { return riga_; }

    // Writes one byte at the cursor: "\n" is carriage return and line feed,
    // every other byte is a character, control bytes included.
    void Scrivi(unsigned char c);

    // The BIOS teletype of the terminal (INT 10h 0Eh): 08h back one column,
    // never past column 1; 0Ah down one line in the same column, scrolling
    // on line 8; 0Dh to column 1; 07h the beeper's, nothing on the screen;
    // every other byte a character, as Scrivi writes it.
    void Telescrivi(unsigned char c);

    // `volte` copies of `c` from the cursor on, the cursor left where it is
    // (INT 10h 09h and 0Ah); copies past the last cell are lost.
    void ScriviFermo(unsigned char c, int volte);

    // One line as its 20 bytes, for tests and for the picture printed at the end.
    const unsigned char* Linea(int riga) const { return celle_[riga - 1]; }

    // Graphic row output: the next row of the picture. Putting the cursor at
    // (1, 1) brings the picture back to its top row.
    void RigaGrafica(const unsigned char* byte32);
    const unsigned char* Grafica(int riga) const { return grafica_[riga]; }

    // Grows with every change of a cell, the cursor or the picture.
    unsigned long Versione() const { return versione_; }

private:
    void ACapo();
    void Scorri();

    unsigned char celle_[Righe][Colonne];
    unsigned char grafica_[RigheGrafiche][ByteRigaGrafica];
    int prossimaRigaGrafica_ = 0;
    int colonna_ = 1;
    int riga_ = 1;
    unsigned long versione_ = 0;
};
