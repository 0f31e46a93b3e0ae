// The firmware's scanner: decodes a code only while it is on, and keeps one
// decoded code until the next scanner read takes it. Its sources (the
// scanner line, the scan prompt of the PC terminal) hand it whole lines and
// hold the next line back while a code still waits.
#pragma once
#include <cstddef>

class Macchina;

// A source of lines for the scanner that may hold some back.
class SorgenteScanner {
public:
    virtual ~SorgenteScanner() = default;
    // The scanner was switched on or off: nothing it holds or the kernel
    // still holds for it was decoded, so all of it goes, with the rest of a
    // line in progress.
    virtual void Scarta(Macchina&) {}
    // The scanner's slot is free: hand over a line held back.
    virtual void Riprendi(Macchina&) {}
};

class Scanner {
public:
    static constexpr size_t MaxCodice = 129;  // the 130-byte buffer keeps its zero byte
    static constexpr int MaxSorgenti = 4;

    void Aggiungi(SorgenteScanner* s);

    // A whole line, its line end left out. Dropped while the scanner is off,
    // and when it is longer than a code can be (the status line says so).
    // False when a decoded code still waits: the source keeps the line.
    bool Riga(Macchina& m, const unsigned char* byte, size_t n);
    bool CodiceInAttesa() const { return pronto_; }
    bool Acceso() const { return acceso_; }
    // Codes decoded so far: a new one is news for the wait.
    unsigned long Decodificati() const { return decodificati_; }

    // The firmware's two services. On or off: what arrived while the scanner
    // was off, or was not decoded before it went off, is never a code.
    void Attiva(Macchina& m, bool acceso);
    // The scanner read: copies the waiting code and its zero byte into a
    // buffer of 130 bytes, a line held back by a source decoded first.
    // False when none waits.
    bool Leggi(Macchina& m, unsigned char* buffer);
    // A line too long to be a code was dropped: the status line says so.
    static void TroppoLunga(Macchina& m);

private:
    SorgenteScanner* sorgenti_[MaxSorgenti] = {};
    unsigned char codice_[MaxCodice + 1] = {};
    size_t lunghezza_ = 0;
    bool pronto_ = false;
    bool acceso_ = false;
    unsigned long decodificati_ = 0;
};
