// What the transfer's server tells: its transaction log and its own
// messages, one stream through a FIFO that the program reads while the
// server runs; what each line of it means; how far a file on its way has
// got; and from all of it, what the transfer came to.
#pragma once
#include <sys/types.h>

#include <cstddef>

#include "AppoggioKermit.h"
#include "Avvisi.h"
#include "Custodia.h"
#include "EsitoKermit.h"

class Macchina;

// What one line of the log says.
struct EventoKermit {
    enum Tipo {
        Nulla,      // nothing the transfer needs
        Inizio,     // "Transaction begins": a PC talks to the server
        Invio,      // "Sending NAME": a file starts out
        Ricezione,  // "Receiving NAME": the PC sends one
        Completo,   // " complete": the file went whole
        Fine,       // " failed", " interrupted", "Transaction complete": it did not, or is over
        Rimosso,    // " deleted NAME": the PC's DELETE or RETRIEVE took a name away
        Bloccata,   // "Locked by process PID": the line was taken first
        Errore,     // "Protocol Error: WORDS"
    };
    Tipo tipo = Nulla;
    // The file's name without its folder (Invio, Ricezione, Rimosso), the
    // error's words (Errore): a part of the line. Empty otherwise.
    const char* testo = "";
    long pid = 0;  // Bloccata
};

// One line of the log, without its line end. Nothing but the line decides it.
EventoKermit LeggiRigaKermit(const char* riga);

class RegistroKermit {
public:
    // How often the progress of a file on its way is looked at.
    static constexpr long long PassoAvanzamento = 1000000000LL / 4;

    RegistroKermit() = default;
    RegistroKermit(const RegistroKermit&) = delete;
    RegistroKermit& operator=(const RegistroKermit&) = delete;
    ~RegistroKermit() {
        Chiudi();
        Togli();
    }

    // The FIFO in a private folder of its own, its read end open; false when
    // it could not be made (what was made stays for Togli).
    bool Prepara();
    // Its path, for the server's commands.
    const char* Percorso() const { return percorso_; }
    // A write end for the server; -1 when there is no FIFO.
    int ApriScrittura() const;
    // The server has its write end: the read end is its report from now on.
    void Avviato();
    // The report's read end while the server may write; -1 once it has ended.
    int Descrittore() const { return resoconto_; }
    // Reads what the server wrote, and tells each line on the status line.
    void Leggi(Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e);
    // What a line of the log changes: the status line, the outcome `e`, the
    // file on its way.
    void Applica(const EventoKermit& evento, Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e);
    void Chiudi();
    // The FIFO and its folder go.
    void Togli();

    // A new transfer: nothing is on its way, nothing went yet.
    void Azzera();
    // A file is on its way from the server `figlio`: its progress is read
    // from the kernel and shown on the status line.
    bool Inviando() const { return inviando_; }
    void FineInvio() { inviando_ = false; }
    void Avanzamento(Macchina& m, pid_t figlio);

private:
    // A file starts out, or went whole.
    void Invia(const char* nome, Avvisi& a, const AppoggioKermit& appoggio);
    void Completa(Avvisi& a, const AppoggioKermit& appoggio, EsitoKermit& e);

    char cartella_[160] = {};  // the private folder of the log
    char percorso_[176] = {};  // the log's FIFO in it
    int resoconto_ = -1;       // read end of the server's log and output
    int pronto_ = -1;          // that read end, from the FIFO's making until the server starts
    char riga_[256] = {};
    size_t lunghezza_ = 0;
    char file_[64] = {};        // the file the last line named
    char altroPreso_[64] = {};  // the last other offered file sent whole

    // The file on its way, while the server sends it: its size and which
    // file it is, and the server's descriptor on it once found.
    bool inviando_ = false;
    bool inviaCopia_ = false;  // the file going out is the copy, whatever became of its name
    long long dimensione_ = 0;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
    int descrittore_ = -1;
    long long inviati_ = -1;
};
