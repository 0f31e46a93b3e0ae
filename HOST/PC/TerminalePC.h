// The terminal on a PC: the picture of the model (Vista.h) put on the PC's
// terminal with ncurses, the PC's keyboard as the keypad, Tab as the scan
// key, and the signals that switch the terminal off (Sessione.h) as an
// input of the machine's wait.
#pragma once
#include <cstddef>

#include "EscInAttesa.h"
#include "Macchina.h"
#include "Vista.h"

class Cicalino;

class TerminalePC : public Terminale {
public:
    // Takes the PC's terminal. False (with the reason in `errore`) when it
    // cannot be used; the terminal is then left as it was.
    bool Avvia(char* errore, size_t spazio);
    // Gives the PC's terminal back as it was, for a start that cannot go on
    // once it was taken. The end gives it back by itself.
    void Restituisci();
    // The keyboard and the signals become inputs of the machine's wait.
    void Collega(Macchina& m);

    void Disegna(const Macchina& m) override;
    // The tones and the beep sound on this beeper; without one, a tone is
    // its length of silence.
    void UsaCicalino(Cicalino* c) { cicalino_ = c; }
    void Tono(Macchina& m, int passo, int durata) override;
    void Bip(Macchina& m) override;
    int SegnaleRicevuto() const override;
    int SegnaliRicevuti() const override;
    // A descriptor that becomes readable when a signal asks the program to
    // end, for a thread of the program's own; -1 when none can be made.
    // Only its owner reads it.
    int DescrittoreFine();
    [[noreturn]] void Termina(const Macchina& m, int stato) override;

private:
    // The PC's keyboard: its keys go to the machine's queue, Tab and what
    // follows it to the scan prompt.
    class Tastiera : public Ingresso {
    public:
        explicit Tastiera(TerminalePC& t) : t_(t) {}
        void Aspetta(Attesa& a) const override;
        void Pronto(Macchina& m, const Attesa& a, bool scaduto) override;

    private:
        TerminalePC& t_;
    };
    // The signal pipe: a signal or a resize wakes the wait.
    class Segnali : public Ingresso {
    public:
        explicit Segnali(TerminalePC& t) : t_(t) {}
        void Aspetta(Attesa& a) const override;
        void Pronto(Macchina& m, const Attesa& a, bool scaduto) override;

    private:
        TerminalePC& t_;
    };

    // The keys as they come out of the Esc that holds what follows it.
    struct AiTasti : EscInAttesa::Uscita {
        AiTasti(TerminalePC& t, Macchina& m) : t_(t), m_(m) {}
        void Consegna(bool speciale, unsigned long c) override;
        TerminalePC& t_;
        Macchina& m_;
    };

    // Takes every key the terminal library has, without waiting.
    void LeggiTasti(Macchina& m);
    void Tasto(Macchina& m, int codice);
    void Scansione(Macchina& m, int codice);
    // Takes the terminal's new size; the next picture is drawn whole.
    void NuovaMisura(Macchina& m);

    // Puts the picture on the PC's terminal: the cells that differ from the
    // last one shown, then the cursor, in one refresh.
    void Presenta();

    Tastiera tastiera_{*this};
    Segnali segnali_{*this};
    // The terminal hung up: its descriptor is no longer worth a wait.
    bool tastieraChiusa_ = false;
    EscInAttesa esc_;

    // The scan prompt of the status line, open after Tab.
    InvitoScansione invito_;
    // The picture as composed now, and as last put on the terminal (none:
    // the next one goes on whole). Only the cells that differ are sent.
    Vista vista_;
    Vista mostrata_;

    bool utf8_ = false;
    Cicalino* cicalino_ = nullptr;
};
