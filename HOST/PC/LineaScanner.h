// The scanner line of the PC: a FIFO, a pty or a serial device (a scanner in
// serial/USB-COM mode) whose every line is one decoded code.
#pragma once
#include <cstddef>

#include "Macchina.h"

class LineaScanner : public Sorgente {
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

    int Descrittore() const override { return fd_; }
    void Pronta(Macchina& m) override;
    bool InAttesa() const override { return rigaCompleta_; }
    void Scarta(Macchina& m) override;
    void Riprendi(Macchina& m) override { Consegna(m); }

private:
    void Consegna(Macchina& m);
    void Chiudi();

    int fd_ = -1;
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
