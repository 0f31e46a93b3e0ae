// The scanner line of the PC: a FIFO, a pty or a serial device (a scanner in
// serial/USB-COM mode) whose every line is one decoded code. A device that
// goes away (unplugged, a pty whose other end closed, a FIFO removed) is
// said on the status line while it is gone, and taken up again by itself
// once its path names a usable device again.
#pragma once
#include <limits.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

#include "Macchina.h"
#include "RigheScanner.h"

class LineaScanner : public Ingresso, public SorgenteScanner {
public:
    static constexpr size_t Capienza = RigheScanner::Capienza;

    LineaScanner() = default;
    ~LineaScanner() override;
    LineaScanner(const LineaScanner&) = delete;
    LineaScanner& operator=(const LineaScanner&) = delete;

    // Opens `percorso`: a FIFO so that writers coming and going never end
    // it, a terminal device in raw mode at `velocita` baud. False with one
    // line in `errore` when it cannot be used. A terminal device gets its
    // mode back when the line closes, and on any way out of the program.
    bool Apri(const char* percorso, long velocita, char* errore, size_t spazio);

    // What the wait sleeps on, whatever the line's state: the line, the
    // watches (on the line's own node while it is up, on the folder of its
    // path while it is gone) and, only while the line is gone with no watch
    // to be had or a terminal device waits to be taken, the moment of a
    // once-a-second look. Nothing while a whole line is held back: the slot
    // must be free before more is read, and the scanner read hands the line
    // over.
    void Aspetta(Attesa& a) const override;
    void Pronto(Macchina& m, const Attesa& a, bool scaduto) override;
    // A whole line is held back until the scanner's slot is free.
    bool InAttesa() const { return righe_.InAttesa(); }
    void Scarta() override;
    void Riprendi(Scanner& s) override { righe_.Consegna(s); }

private:
    // Opens the device at the path, sets it up as the first open did and
    // makes it the line of the wait; false with the reason in
    // `errore` (the path shown as `mostrato`) when the path names none usable.
    bool ApriLinea(const char* mostrato, char* errore, size_t spazio);
    // A terminal device raw at the line's speed, its mode kept to give back.
    bool Grezza(int fd, const char* mostrato, char* errore, size_t spazio);
    void Leggi(Macchina& m, bool riattaccata);
    void Consegna(Macchina& m) { righe_.Consegna(m.scanner); }
    void Eventi(Macchina& m);
    void Osserva();
    void NonOsservare();
    // True when it has just put a watch on the folder.
    bool Sorveglia();
    void Verifica(Macchina& m);
    void Persa(Macchina& m);
    void Cerca(Macchina& m);
    void Riprova(Macchina& m);
    // The look once a second on or off; `daCapo`: its next tick a whole
    // second from now.
    void Ronda(bool accesa, bool daCapo = false);
    void ChiudiLinea();
    void Chiudi();

    char percorso_[PATH_MAX] = "";
    char cartella_[PATH_MAX] = "";
    const char* nome_ = "";  // the last part of percorso_
    long velocita_ = 9600;

    int fd_ = -1;  // the line; -1 while it is gone
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;              // what the path named when the line was opened
    mode_t tipo_ = 0;              // S_IFIFO or S_IFCHR, from the first open on
    bool rinvio_ = false;          // a terminal device at the path waits for the next tick
    int notifiche_ = -1;           // inotify, -1 where it cannot be had
    int guardia_ = -1;             // the watch on the folder, -1 while there is none
    int propria_ = -1;             // the watch on the line's own node, while it is up
    int collegamento_ = -1;        // ... and on the link at its path, when it is one
    bool osservata_ = false;       // those it needs are there
    bool rondaAccesa_ = false;     // the look once a second, only when needed
    long long prossimaRonda_ = 0;  // its next moment (Macchina::Adesso)

    termios modoPrima_{};       // a terminal device's mode before the line set it raw
    bool modoSalvato_ = false;  // ... while the line holds it raw

    RigheScanner righe_;
};
