// An input of the machine's one wait: the keyboard, the signals, the scanner
// line, the Kermit server. The machine sleeps on all their descriptors at
// once and hands each one what the kernel says of it.
#pragma once

class Macchina;

class Ingresso {
public:
    virtual ~Ingresso() = default;
    // What the wait sleeps on for this input now; -1: nothing at the moment.
    virtual int Descrittore() const = 0;
    // The descriptor is readable or hung up (`eventi`: poll's bits).
    virtual void Pronto(Macchina& m, short eventi) = 0;
    // What an input has without any descriptor, as a scripted one of the
    // tests: delivered now, true when something was. `dormirebbe`: with
    // nothing from any input the wait would sleep.
    virtual bool Subito(Macchina&, bool /*dormirebbe*/) { return false; }
};
