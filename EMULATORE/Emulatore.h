// The terminal's CPU on a PC: a .COM program of the terminal runs in an
// emulated 16-bit x86 (Unicorn), in one 64 KiB segment and nothing else, and
// every `int` it makes is a call of the terminal's table of services
// (HOST/Dos.h), served by the same machine as the native programs.
#pragma once
#include <cstddef>
#include <cstdint>

class Macchina;

class Emulatore {
public:
    // The segment of the program: its base, 4 KiB-aligned, as the CPU sees it.
    static constexpr uint16_t Segmento = 0x1000;
    static constexpr uint32_t Dimensione = 0x10000;
    // A .COM file: at 0100h, and the 1 KiB stack below the top of the segment.
    static constexpr long MassimoFile = 0xFF00 - 1024;

    Emulatore();
    ~Emulatore();

    // The memory DOS gives the program, its prefix included: 64 KiB, the
    // whole segment, unless set smaller (a multiple of 4 KiB) before Carica.
    void Blocco(uint32_t byte) { blocco_ = byte; }

    // A DOS call (INT 21h function `funzione`, its `volta`-th call) that
    // meets a critical error, for tests: a write writes half its bytes
    // first. The program's INT 24h handler is called as DOS calls it.
    void CriticoSu(int funzione, int volta) { critico_ = {funzione, volta}; }
    // A DOS call at which DOS sees a Ctrl-Break: the program's INT 23h
    // handler is called before the call is made.
    void InterruzioneSu(int funzione, int volta) { interruzione_ = {funzione, volta}; }
    struct Scatto {
        int funzione = -1;
        int volta = 1;
    };

    // Reads the .COM file into the segment after its program segment
    // prefix. False, with one line in `errore`, for a file that cannot be
    // read or is no .COM program of the terminal.
    bool Carica(const char* percorso, char* errore, size_t spazio);

    // Runs the program on `m` to its end (the machine's Termina: the
    // program's own status, a signal's, or 3 with the fault named in
    // m.causaFine). `fine`: a descriptor that becomes readable when a
    // signal asks the program to end (-1: none), so that a program that
    // computes without calling a service ends too.
    [[noreturn]] void Esegui(Macchina& m, int fine);

    unsigned char* Memoria() { return memoria_; }
    uint32_t Blocco() const { return blocco_; }

private:
    unsigned char* memoria_;
    uint32_t blocco_ = Dimensione;
    Scatto critico_, interruzione_;
    char nome_[64] = "";
};
