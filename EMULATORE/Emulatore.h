// The terminal's CPU on a PC: a .COM program of the terminal runs in an
// emulated 16-bit x86 (Unicorn), in one 64 KiB segment and nothing else, and
// every `int` it makes is a call of the terminal's table of services
// (HOST/Dos.h), served by the same machine as the native programs.
#pragma once
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

class Macchina;
struct uc_struct;

class Emulatore {
public:
    // The segment of the program: its base, 4 KiB-aligned, as the CPU sees it.
    static constexpr uint16_t Segmento = 0x1000;
    static constexpr uint32_t Dimensione = 0x10000;
    // A .COM file: at 0100h, with at least 1 KiB left below the top of the
    // segment for any program's stack; the link of the terminal's own
    // programs asserts 4 KiB for theirs (DOS/com.ld).
    static constexpr long MassimoFile = 0xFF00 - 1024;

    Emulatore();
    ~Emulatore();

    // The memory DOS gives the program, its prefix included: 64 KiB, the
    // whole segment, unless set smaller (a multiple of 4 KiB) before Carica.
    void Blocco(uint32_t byte) { blocco_ = byte; }

    // A DOS call (INT 21h function `funzione`, its `volta`-th call) that
    // meets a critical error, for tests: a write writes half its bytes
    // first. The program's INT 24h handler is called as DOS calls it.
    void CriticoSu(int funzione, int volta) { corsa_.critico = {funzione, volta}; }
    // A DOS call at which DOS sees a Ctrl-Break: the program's INT 23h
    // handler is called before the call is made.
    void InterruzioneSu(int funzione, int volta) { corsa_.interruzione = {funzione, volta}; }
    struct Scatto {
        int funzione = -1;
        int volta = 1;
    };

    // Reads the .COM file into the segment after its program segment
    // prefix. False, with one line in `errore`, for a file that cannot be
    // read or is no .COM program of the terminal.
    bool Carica(const char* percorso, char* errore, size_t spazio);

    // Starts the CPU on the loaded program, before the PC's terminal is
    // taken: false, with one line in `errore`, when the library cannot
    // (no memory for its translated code, say). From here on an abort of
    // the library gives the terminal back and ends with 3.
    bool Prepara(char* errore, size_t spazio);

    // Runs the program on `m` to its end (the machine's Termina: the
    // program's own status, a signal's, or 3 with the fault named in
    // m.causaFine). `fine`: a descriptor that becomes readable when a
    // signal asks the program to end (-1: none), so that a program that
    // computes without calling a service ends too.
    [[noreturn]] void Esegui(Macchina& m, int fine);

    unsigned char* Memoria() { return memoria_; }
    uint32_t Blocco() const { return blocco_; }

    // What a run keeps, and shares with the thread that waits for a
    // signal. The run is stopped from that thread only while it is surely
    // running (Unicorn forgets a stop asked before it has started): the
    // first block of the program says so, and looks at a request that came
    // before.
    struct Corsa {
        uc_struct* uc = nullptr;
        Macchina* m = nullptr;
        Emulatore* e = nullptr;
        std::atomic<bool> inCorsa{false};
        std::atomic<bool> chiesto{false};
        // The signal's end is due (its time ran out, or a second one came).
        std::atomic<bool> dovuta{false};
        // The CPU computed long enough for a look at what its translated
        // code takes.
        std::atomic<bool> controllo{false};
        int fine = -1;
        // Readable each time the program's thread has spent another slice
        // of CPU time: never while it sleeps.
        int orologio = -1;
        clockid_t cpu{};
        bool conCpu = false;
        const char* nome = "";
        char guasto[200] = "";
        uint32_t blocco = Dimensione;
        // The program's handlers of a critical error (INT 24h) and of
        // Ctrl-Break (INT 23h), as it set them with INT 21h 25h: offsets in
        // its segment; 0, DOS's own.
        uint16_t gestore24 = 0, gestore23 = 0;
        Scatto critico, interruzione;
        int chiamateCritico = 0, chiamateInterruzione = 0;
        // A handler runs: the DOS call it came from, where it was made.
        bool inCritico = false, inInterruzione = false;
        uint8_t funzioneInCorso = 0;
        uint16_t ipChiamata = 0, spChiamata = 0;
    };

private:
    unsigned char* memoria_;
    Corsa corsa_;
    uint32_t blocco_ = Dimensione;
    char nome_[64] = "";
};
