#include "FileDos.h"

#include "Macchina.h"

// The calls of the programs, through the readings' custody.

FileDos* ApriFile(const char* nome, const char* modo) {
    Macchina& m = M90();
    return m.custodia.Apri(nome, modo);
}
int LeggiCarattere(FileDos* f) { return M90().file.LeggiCarattere(f); }
int LeggiBlocco(char* dati, int quanti, FileDos* f) { return M90().file.LeggiBlocco(dati, quanti, f); }
int ScriviCarattere(int c, FileDos* f) {
    Macchina& m = M90();
    return m.custodia.Scrivi(c, f);
}
bool FineFile(FileDos* f) { return M90().file.FineFile(f); }

// Each file call that closes or moves something is a safe point: a signal
// ends the program right after it, unless the readings are held aside (see
// Custodia::Attesa), so the end comes right after the rename that gives
// them their name back.
int RimuoviFile(const char* nome) {
    Macchina& m = M90();
    int esito = m.custodia.Rimuovi(nome);
    m.PuntoSicuro();
    return esito;
}

int RinominaFile(const char* vecchio, const char* nuovo) {
    Macchina& m = M90();
    int esito = m.custodia.Rinomina(vecchio, nuovo);
    m.PuntoSicuro();
    return esito;
}

int ChiudiFile(FileDos* f) {
    Macchina& m = M90();
    int esito = m.custodia.Chiudi(f);
    m.PuntoSicuro();
    return esito;
}
