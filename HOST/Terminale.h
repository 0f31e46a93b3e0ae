// The PC side's picture, sound and end, as the machine drives them. Keys and
// every other input reach the machine through its inputs (Ingresso.h).
#pragma once

class Macchina;

class Terminale {
public:
    virtual ~Terminale() = default;
    // Draws the model as it stands: LCD or logo, cursor, status line. The
    // machine calls it when the program is about to sleep, and at a bounded
    // rate while it does not; only what changed needs drawing.
    virtual void Disegna(const Macchina& m) = 0;
    // One tone of the beeper, `durata` clock ticks long; returns when it has
    // sounded. The picture is drawn before.
    virtual void Tono(Macchina& m, int passo, int durata) = 0;
    // The good-read beep of a decoded code: it sounds without holding the
    // program up. A terminal without sound stays silent.
    virtual void Bip(Macchina&) {}
    // A signal that asks the program to end, or 0.
    virtual int SegnaleRicevuto() const { return 0; }
    // How many signals asked it: a second one does not wait for a safe point.
    virtual int SegnaliRicevuti() const { return SegnaleRicevuto() ? 1 : 0; }
    // The program ends: the PC side is put back as it was. Does not return.
    [[noreturn]] virtual void Termina(const Macchina& m, int stato) = 0;
};
