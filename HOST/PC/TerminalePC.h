// The terminal on a PC: the LCD in a frame on the PC's terminal, drawn with
// ncurses, the PC's keyboard as the keypad, Tab as the scan key, and the
// signals that switch the terminal off.
#pragma once
#include <cstddef>

#include "Macchina.h"

class Cicalino;

class TerminalePC : public Terminale {
public:
    // Takes the PC's terminal. False (with the reason in `errore`) when it
    // cannot be used; the terminal is then left as it was.
    bool Avvia(char* errore, size_t spazio);

    void Aggiorna(const Macchina& m) override;
    bool Attendi(Macchina& m, int ms) override;
    int Prendi(Macchina& m) override;
    // The tones and the beep sound on this beeper; without one, a tone is
    // its length of silence.
    void UsaCicalino(Cicalino* c) { cicalino_ = c; }
    void Tono(Macchina& m, int passo, int durata) override;
    void Bip(Macchina& m) override;
    int SegnaleRicevuto() const override;
    [[noreturn]] void Termina(const Macchina& m, int stato) override;

private:
    // Sleeps until input, a signal or the time limit. `soloTasti`: a code
    // waiting for the scanner read does not end the wait.
    bool Aspetta(Macchina& m, int ms, bool soloTasti);
    // Takes every key the terminal library has, without waiting.
    void LeggiTasti(Macchina& m);
    void Tasto(Macchina& m, int codice);
    void Scansione(Macchina& m, int codice);
    void Accoda(int codice);
    void Ridimensiona(Macchina& m);

    void DisegnaTesto(const Macchina& m);
    void DisegnaLogo(const Macchina& m);
    void DisegnaStato(const Macchina& m, int riga);
    void Cornice(int righe, int colonne);
    void Carattere(int riga, int colonna, unsigned char c);
    void Testo(int riga, int colonna, const char* testo, int massimo);

    // What the picture on the terminal was drawn from. The firmware asks
    // for a redraw after every call, a hundred times a second while a page
    // polls; only a change is worth drawing.
    struct Disegnato {
        bool valido = false;
        int linee = 0, colonne = 0;
        unsigned char celle[Schermo::Righe][Schermo::Colonne] = {};
        unsigned char grafica[Schermo::RigheGrafiche][Schermo::ByteRigaGrafica] = {};
        int colonna = 0, riga = 0;
        StatoFirmware stato;
        bool scansione = false;
        size_t lunghezza = 0;
    };
    bool Cambiato(const Macchina& m) const;
    void Ricorda(const Macchina& m);
    Disegnato disegnato_;

    // The keyboard had bytes at the last poll (or nothing has looked yet).
    bool daLeggere_ = true;

    static constexpr int MaxTasti = 64;
    int tasti_[MaxTasti] = {};
    int primo_ = 0;
    int quanti_ = 0;

    // The scan prompt of the status line, open after Tab.
    bool scansione_ = false;
    unsigned char codice_[160] = {};
    size_t lunghezza_ = 0;

    bool utf8_ = false;
    Cicalino* cicalino_ = nullptr;
    // The signal a wait has already answered: each signal wakes one wait.
    int segnaleVisto_ = 0;
};
