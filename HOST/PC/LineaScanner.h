// The scanner line of the PC: a FIFO, a pty or a serial device (a scanner in
// serial/USB-COM mode) whose every line is one decoded code. A device that
// goes away (unplugged, a pty whose other end closed, a FIFO removed) is
// said on the status line while it is gone, and taken up again by itself
// once its path names a usable device again.
#pragma once
#include <limits.h>
#include <sys/types.h>

#include <cstddef>

#include "Macchina.h"

class LineaScanner : public Ingresso, public SorgenteScanner {
public:
    // Bytes kept while the firmware's slot is taken: a burst waits here and
    // in the kernel, which holds back the writer once both are full.
    static constexpr size_t Capienza = 8192;

    LineaScanner() = default;
    ~LineaScanner() override;
    LineaScanner(const LineaScanner&) = delete;
    LineaScanner& operator=(const LineaScanner&) = delete;

    // Opens `percorso`: a FIFO so that writers coming and going never end
    // it, a terminal device in raw mode at `velocita` baud. False with one
    // line in `errore` when it cannot be used.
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
    bool InAttesa() const { return rigaCompleta_; }
    void Scarta(Macchina& m) override;
    void Riprendi(Macchina& m) override { Consegna(m); }

private:
    // Opens the device at the path, sets it up as the first open did and
    // makes it the line of the wait; false with the reason in
    // `errore` (the path shown as `mostrato`) when the path names none usable.
    bool ApriLinea(const char* mostrato, char* errore, size_t spazio);
    void Leggi(Macchina& m, bool riattaccata);
    void Consegna(Macchina& m);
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

    unsigned char dati_[Capienza];
    size_t quanti_ = 0;
    // Where the search for a line end resumes: the bytes before it belong to
    // the line in progress and hold none.
    size_t cercati_ = 0;
    bool rigaCompleta_ = false;  // a whole line waits in dati_
    bool dopoCR_ = false;        // the last line ended in CR: an LF next is the same end
    bool salta_ = false;         // the line in progress is dropped up to its end
    bool lunga_ = false;         // ... because it is longer than a code
};
