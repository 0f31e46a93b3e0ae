// The firmware's scanner: decodes a code only while it is on, and keeps one
// decoded code until the next scanner read takes it. Its sources (the
// scanner line, the scan prompt of the PC terminal) hand it whole lines and
// hold the next line back while a code still waits. It knows nothing of
// the terminal around it but the notices and two calls it is given.
#pragma once
#include <cstddef>
#include <functional>
#include <utility>

#include "Avvisi.h"

class Scanner;

// A source of lines for the scanner that may hold some back.
class SorgenteScanner {
public:
    virtual ~SorgenteScanner() = default;
    // The scanner was switched on or off: nothing it holds or the kernel
    // still holds for it was decoded, so all of it goes, with the rest of a
    // line in progress.
    virtual void Scarta() {}
    // The scanner's slot is free: hand over a line held back.
    virtual void Riprendi(Scanner&) {}
};

class Scanner {
public:
    static constexpr size_t MaxCodice = 129;  // the 130-byte buffer keeps its zero byte
    static constexpr int MaxSorgenti = 4;

    // `decodificato`: a code was decoded (the beep, when it is on);
    // `cambiato`: the scanner went on or off (the status line shows it).
    Scanner(Avvisi& avvisi, std::function<void()> decodificato, std::function<void()> cambiato)
        : avvisi_(avvisi), decodificato_(std::move(decodificato)), cambiato_(std::move(cambiato)) {}

    void Aggiungi(SorgenteScanner* s);

    // A whole line, its line end left out. Dropped while the scanner is off,
    // and when it is longer than a code can be (the status line says so).
    // False when a decoded code still waits: the source keeps the line.
    bool Riga(const unsigned char* byte, size_t n);
    bool CodiceInAttesa() const { return pronto_; }
    bool Acceso() const { return acceso_; }
    // Codes decoded so far: a new one is news for the wait.
    unsigned long Decodificati() const { return decodificati_; }

    // The firmware's two services. On or off: what arrived while the scanner
    // was off, or was not decoded before it went off, is never a code.
    void Attiva(bool acceso);
    // The scanner read: copies the waiting code and its zero byte into a
    // buffer of 130 bytes, a line held back by a source decoded first.
    // False when none waits.
    bool Leggi(unsigned char* buffer);
    // A line too long to be a code was dropped: the status line says so.
    void TroppoLunga();

private:
    Avvisi& avvisi_;
    std::function<void()> decodificato_;
    std::function<void()> cambiato_;
    SorgenteScanner* sorgenti_[MaxSorgenti] = {};
    unsigned char codice_[MaxCodice + 1] = {};
    size_t lunghezza_ = 0;
    bool pronto_ = false;
    bool acceso_ = false;
    unsigned long decodificati_ = 0;
};
