// The firmware's Kermit transfer on a PC: a C-Kermit server, run as a child
// process and locked into a private folder of second names of the files the
// PC may fetch, serves one PC on a serial line or on 127.0.0.1. The keypad
// stays live while it runs: Esc ends it.
#pragma once
#include <sys/types.h>

#include <string>

#include "AppoggioKermit.h"
#include "EsitoKermit.h"
#include "Impostazioni.h"
#include "Macchina.h"
#include "RegistroKermit.h"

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
    // Before the server: the line, its lock and the server's folder; false,
    // with the status line saying why, when nothing can be offered.
    bool Offri(Macchina& m);
    // The server runs until it ends, the PC's wait runs out, Esc or a
    // signal; true for Esc or a signal.
    bool Servi(Macchina& m);
    bool Ascolta(Macchina& m);
    void Accetta(Macchina& m);
    void Leggi(Macchina& m);
    bool Avvia(Macchina& m, int connessione);
    // The child's side of Avvia: it becomes the server or exits.
    [[noreturn]] void Server(pid_t padre, int scrittura, int connessione, const std::string& comandi) const;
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
    void Chiudi();
    bool Prepara(Macchina& m);
    // After the server: the copy the PC took away, the folder and the log.
    void Concludi();
    // What the transfer came to, on the status line until the next key.
    void Esito(Macchina& m, bool interrotto);

    const char* linea_;
    long velocita_;
    long porta_;
    long timeout_;
    const char* programma_;

    int ascolto_ = -1;  // the listening socket while no PC is connected
    pid_t figlio_ = -1;
    int fineFiglio_ = -1;           // pidfd: readable when the server has ended
    long long limiteAttesa_ = -1;   // while listening: when the waiting for a PC ends
    long long prossimoPasso_ = -1;  // while a file goes out: the next look at its progress
    bool fermando_ = false;         // the server is being stopped: only its end is waited for
    char blocco_[320] = {};         // the line's UUCP lock (BloccoLinea.h), while a server may take it

    EsitoKermit esito_;        // what the transfer did, so far
    AppoggioKermit appoggio_;  // the folder the server sees
    RegistroKermit registro_;  // what the server tells
};
