// The Kermit transfer's words on the status line: what a transfer came to,
// a file's progress, and a copy that goes unoffered. The real server and
// the custody's notice share them, so that every form says the same.
#pragma once
#include "Avvisi.h"

// What a transfer came to.
struct EsitoKermit {
    bool interrotto = false;  // Esc
    bool nonTrovato = false;  // no server program
    bool nonAvviato = false;  // a PC came, no server could start
    bool connesso = false;    // a PC came or talked to the server
    bool copiaPresa = false;  // LETTURE.TXT went out whole
    bool pcTolse = false;     // the PC took it away (RETRIEVE, DELETE)
    bool copiaTolta = false;  // and so it went from the folder
    long letture = 0;         // the readings in LETTURE.TXT
    const char* altro = "";   // another offered file that went out whole
    long lettureAltro = 0;
    const char* programma = "kermit";
    long attesa = 0;  // seconds a PC was waited for
    // The line's lock named this process, and no server took the line.
    long occupataDa = 0;
    long utenteBlocco = -1;  // the lock's owner, another user, when its process is gone
};

// The outcome, until the next key. `comeStanno`: the readings were offered
// as they stand (Custodia::ComeStanno), and stay whatever the PC did.
void AvvisaEsito(Avvisi& a, const EsitoKermit& e, bool comeStanno);
// A file on its way: `inviati` of its `dimensione` bytes.
void AvvisaAvanzamento(Avvisi& a, const char* nome, long long inviati, long long dimensione);
// The copy `nome` could not be written whole (`perche`): no PC sees it.
void AvvisaNonOfferta(Avvisi& a, const char* nome, const char* perche);
