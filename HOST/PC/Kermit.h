// The firmware's Kermit transfer on a PC: a C-Kermit server, run as a child
// process and locked into a private folder of second names of the files the
// PC may fetch, serves one PC on a serial line or on 127.0.0.1. The keypad
// stays live while it runs: Esc ends it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

#include "Impostazioni.h"
#include "Macchina.h"

class KermitPC : public ServizioKermit, public Ingresso {
public:
    // `programma`: the C-Kermit to run, found on PATH when it has no slash.
    explicit KermitPC(const Impostazioni& i, const char* programma = "kermit");
    ~KermitPC() override;

    void Trasferisci(Macchina& m) override;

    // An input of the machine's wait while the transfer runs, on all it
    // has at once: the listening socket until a PC connects (and the
    // moment the waiting for one ends), the server's own report (it moves
    // the status line), the server's end (its pidfd), and while a file goes
    // out the next look at its progress.
    void Aspetta(Attesa& a) const override;
    void Pronto(Macchina& m, const Attesa& a, bool scaduto) override;

    // The commands the server runs, for a line (`linea` set) or for a
    // connection it is handed; also used to run a plain C-Kermit server with
    // the same settings. False, with `testo` empty, for a line name that
    // could not stand in the text as one plain path.
    // `registro`: the path of the server's log. False too for a log path
    // that could not stand in the text.
    static bool Comandi(std::string& testo, const char* registro, const char* linea, long velocita, long timeout);

private:
    using Tempo = std::chrono::steady_clock::time_point;

    bool Ascolta(Macchina& m);
    void Accetta(Macchina& m);
    void Leggi(Macchina& m);
    bool Avvia(Macchina& m, int connessione);
    // Whether the server has ended (waited for it with `aspetta`): then its
    // lock goes, and its pid with it.
    bool Finito(bool aspetta = false);
    // Whether the line's lock lets a server take it: a lock of the
    // program's user whose process is gone goes; one whose process lives,
    // or another user's, keeps the line, and is the transfer's outcome.
    bool LineaLibera();
    // The server has been waited for: its pid and pidfd go.
    void Dimentica();
    // Stops the server: asked to end, then killed when it has not within a
    // second; with the machine, that second is slept in its wait.
    void Ferma(Macchina* m);
    void Riga(Macchina& m, char* riga);
    void Chiudi();
    bool Prepara(const Macchina& m);
    bool PreparaRegistro();
    void TogliRegistro();
    void Concludi();
    // How far the server has read the file it sends, on the status line.
    void Avanzamento(Macchina& m);
    // What the transfer came to, on the status line until the next key.
    void Esito(Macchina& m, bool interrotto);

    const char* linea_;
    long velocita_;
    long porta_;
    long timeout_;
    const char* programma_;

    int ascolto_ = -1;                 // the listening socket while no PC is connected
    int resoconto_ = -1;               // read end of the server's log and output
    int resocontoPronto_ = -1;         // that read end, from the FIFO's making until the server starts
    char cartellaRegistro_[160] = {};  // the private folder of the log
    char registro_[176] = {};          // the log's FIFO in it
    pid_t figlio_ = -1;
    int fineFiglio_ = -1;           // pidfd: readable when the server has ended
    long long limiteAttesa_ = -1;   // while listening: when the waiting for a PC ends
    long long prossimoPasso_ = -1;  // while a file goes out: the next look at its progress
    bool fallito_ = false;          // a PC connected but no server could be started
    int uscita_ = 0;                // the server's exit status, once it has ended
    char blocco_[320] = {};         // the line's UUCP lock (BloccoLinea.h), while a server may take it
    long occupataDa_ = 0;           // the line's lock named this process instead
    long utenteBlocco_ = -1;        // and, when that process was gone, this other user owned it
    char riga_[256] = {};
    size_t lunghezza_ = 0;
    char file_[64] = {};

    // What the transfer did, for its outcome.
    bool connesso_ = false;     // a PC came (TCP) or talked to the server (a line)
    bool copiaPresa_ = false;   // the copy was sent whole
    bool pcTolse_ = false;      // the PC took the second name of LETTURE.TXT away
    bool copiaTolta_ = false;   // and its name was removed after the server
    long letture_ = 0;          // readings in the copy: its LF bytes
    char altroPreso_[64] = {};  // the last other offered file sent whole
    long lettureAltro_ = 0;     // and its readings
    // The file on its way, while the server sends it: its size and which
    // file it is, and the server's descriptor on it once found.
    bool inviando_ = false;
    bool inviaCopia_ = false;  // the file going out is the copy, whatever became of its name
    long long dimensione_ = 0;
    dev_t dispositivoInvio_ = 0;
    ino_t inodeInvio_ = 0;
    int descrittoreInvio_ = -1;
    long long inviati_ = -1;

    // The folder the server sees (its root and working folder), made inside
    // the program's folder for each transfer; empty when there is none.
    char appoggio_[16] = {};
    int cartellaAppoggio_ = -1;
    // LETTURE.TXT offered, to know it again after the server, and whether
    // the PC may take it away (the copy), or not (the readings as they stand).
    bool copiaOfferta_ = false;
    bool puoTogliere_ = false;
    dev_t dispositivoCopia_ = 0;
    ino_t inodeCopia_ = 0;
};
