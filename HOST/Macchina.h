// The terminal that the programs run on, as the host layer sees it: the LCD
// model, the firmware's own settings, and the PC side behind small
// interfaces that tests replace (keyboard and picture, files, clock, extra
// inputs such as the scanner line).
#pragma once
#include <cstddef>
#include <ctime>

#include "Registri.h"
#include "Scanner.h"
#include "Schermo.h"

class Macchina;

// What the firmware keeps for itself; the programs never read it back.
struct StatoFirmware {
    bool fontGrande = false;
    bool cursore = true;
    bool beep = true;
    int volume = 2;
    bool scanner = false;
    // What the Kermit transfer is doing, for the status line; empty when idle.
    char kermit[48] = "";
    // A short notice for the status line (a dropped scanner line, ...).
    char avviso[48] = "";
    // Why the beeper is silent ("no sound: DEVICE"), while it is; else empty.
    char suono[48] = "";
};

// The keyboard and the picture of the PC side.
class Terminale {
public:
    virtual ~Terminale() = default;
    // Shows the model after a change: LCD or logo, cursor, status line.
    virtual void Aggiorna(const Macchina& m) = 0;
    // Sleeps until a key waits, another input arrives or `ms` pass (ms < 0:
    // no limit). True when a key waits; the key stays waiting.
    virtual bool Attendi(Macchina& m, int ms) = 0;
    // Takes the waiting key, blocking until there is one.
    virtual int Prendi(Macchina& m) = 0;
    // One tone of the beeper, `durata` clock ticks long; returns when it has sounded.
    virtual void Tono(Macchina& m, int passo, int durata) = 0;
    // The good-read beep of a decoded code; returns at once.
    virtual void Bip(Macchina&) {}
    // A signal that asks the program to end, or 0.
    virtual int SegnaleRicevuto() const { return 0; }
    // The program ends: the PC side is put back as it was. Does not return.
    [[noreturn]] virtual void Termina(const Macchina& m, int stato) = 0;
};

// An input besides the keyboard that can wake a wait (the scanner line, a
// Kermit child). Its descriptor is polled together with the keyboard.
class Sorgente {
public:
    virtual ~Sorgente() = default;
    virtual int Descrittore() const = 0;   // -1: nothing to poll
    virtual void Pronta(Macchina& m) = 0;  // the descriptor is readable
    // Something already read waits to be taken: a wait must not sleep.
    virtual bool InAttesa() const { return false; }
    // The scanner was switched on or off: nothing it holds or the kernel
    // still holds for it was decoded, so all of it goes, with the rest of a
    // line in progress.
    virtual void Scarta(Macchina&) {}
    // The scanner's slot is free: hand over a line held back.
    virtual void Riprendi(Macchina&) {}
};

class Orologio {
public:
    virtual ~Orologio() = default;
    // The current time broken down into local time.
    virtual void Adesso(std::tm& t) = 0;
};

// One open DOS stream; what it holds is the file service's own.
struct FileDos;

// The DOS file services: streams "rb", "rt", "wt" and "at" on bare 8.3
// names in the current folder, remove, and the rename that never replaces.
class ServizioFile {
public:
    virtual ~ServizioFile() = default;
    virtual FileDos* Apri(const char* nome, const char* modo) = 0;  // nullptr: failed
    virtual int LeggiCarattere(FileDos* f) = 0;                     // -1 at the end
    // Up to `quanti` bytes as LeggiCarattere gives them, one after another;
    // 0 at the end. A service may do it faster than one call per byte.
    virtual int LeggiBlocco(FileDos* f, char* dati, int quanti) {
        int n = 0;
        for (int c; n < quanti && (c = LeggiCarattere(f)) >= 0; ++n) dati[n] = static_cast<char>(c);
        return n;
    }
    virtual int ScriviCarattere(FileDos* f, int c) = 0;             // -1: failed
    virtual bool FineFile(FileDos* f) = 0;
    virtual int Chiudi(FileDos* f) = 0;  // 0: every byte written is on the disk
    virtual int Rimuovi(const char* nome) = 0;                      // 0: removed
    virtual int Rinomina(const char* vecchio, const char* nuovo) = 0;  // 0: renamed
    // Streams open now: a signal ends the program only when this is 0.
    virtual int Aperti() const = 0;
};

// The Kermit transfer of the firmware: serves the PC from the current folder
// and returns when the transfer has ended, whatever its outcome.
class ServizioKermit {
public:
    virtual ~ServizioKermit() = default;
    virtual void Trasferisci(Macchina& m) = 0;
};

// Sees every firmware call as it is made; tests and traces use it.
class Osservatore {
public:
    virtual ~Osservatore() = default;
    virtual void Interrupt(int numero, const Registri& r) = 0;
};

class Macchina {
public:
    Macchina(Terminale& t, ServizioFile& f, Orologio& o) : terminale(t), file(f), orologio(o) {}

    Schermo schermo;
    StatoFirmware stato;
    Scanner scanner;
    Terminale& terminale;
    ServizioFile& file;
    Orologio& orologio;
    static constexpr int MaxSorgenti = 4;
    Sorgente* sorgenti[MaxSorgenti] = {};
    Osservatore* osservatore = nullptr;
    ServizioKermit* kermit = nullptr;  // none: a transfer ends at once, as with no PC

    void Aggiungi(Sorgente* s);
    // Ends the program when a signal asked for it and no file is open: the
    // handheld switched off between two file operations loses nothing.
    void PuntoSicuro();
    [[noreturn]] void Termina(int uscita);
};

// The one terminal this process runs on.
Macchina& M90();
void UsaMacchina(Macchina* m);

// Program end with an exit status, as the DOS service does it.
[[noreturn]] void FineProgramma(int stato);
