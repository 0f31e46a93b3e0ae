// The terminal that the programs run on, as the host layer sees it: the LCD
// model, the firmware's own settings, and the PC side behind small
// interfaces that tests replace (keyboard and picture, files, clock, extra
// inputs such as the scanner line).
#pragma once
#include <cstddef>
#include <ctime>

#include "FineProgramma.h"
#include "Registri.h"
#include "ServizioFile.h"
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
    // The scanner line's condition while it lasts ("scanner line gone");
    // empty while the line is fine. No key clears it.
    char linea[48] = "";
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

    // The readings stand under LETTURE.OK only: from the transmission's
    // rename of LETTURE.TXT until the rename that gives them their name back
    // has been tried. A signal must not end the program in between: the next
    // transmission would remove them as an old LETTURE.OK.
    bool lettureDaParte = false;
    // While they are aside, the copy for the PC took the name LETTURE.TXT.
    bool copiaOfferta = false;

    void Aggiungi(Sorgente* s);
    // Ends the program when a signal asked for it, no file is open and the
    // readings are not held aside: the handheld switched off between two
    // file operations loses nothing.
    void PuntoSicuro();
    [[noreturn]] void Termina(int uscita);
};

// The one terminal this process runs on.
Macchina& M90();
void UsaMacchina(Macchina* m);
