#include "FileDos.h"

#include <cstring>

#include "Macchina.h"

// The calls of the programs.

FileDos* ApriFile(const char* nome, const char* modo) { return M90().file.Apri(nome, modo); }
int LeggiCarattere(FileDos* f) { return M90().file.LeggiCarattere(f); }
int LeggiBlocco(char* dati, int quanti, FileDos* f) { return M90().file.LeggiBlocco(dati, quanti, f); }
int ScriviCarattere(int c, FileDos* f) { return M90().file.ScriviCarattere(c, f); }
bool FineFile(FileDos* f) { return M90().file.FineFile(f); }

// Each file call that closes or moves something is a safe point: a signal
// ends the program right after it, unless the readings are held aside (see
// Macchina::lettureDaParte), so the end comes right after the rename that
// gives them their name back.
int RimuoviFile(const char* nome) {
    Macchina& m = M90();
    int esito = m.file.Rimuovi(nome);
    m.PuntoSicuro();
    return esito;
}

// The firmware's transmission puts the readings aside under LETTURE.OK while
// the PC is offered a copy under LETTURE.TXT, and renames them back at the
// end; the host knows the two names because the firmware's contract is about
// them.
int RinominaFile(const char* vecchio, const char* nuovo) {
    Macchina& m = M90();
    const bool daParte = !std::strcmp(vecchio, "LETTURE.TXT") && !std::strcmp(nuovo, "LETTURE.OK");
    const bool rientro = !std::strcmp(vecchio, "LETTURE.OK") && !std::strcmp(nuovo, "LETTURE.TXT");
    int esito;
    if (m.lettureDaParte && !rientro && !std::strcmp(nuovo, "LETTURE.TXT") && m.terminale.SegnaleRicevuto()) {
        // The program is ending and no server will start: the copy would
        // reach no PC and only keep the readings from their name.
        m.file.Rimuovi(vecchio);
        esito = -1;
    } else {
        esito = m.file.Rinomina(vecchio, nuovo);
    }
    if (daParte && esito == 0) m.lettureDaParte = true;
    if (m.lettureDaParte && !rientro && !std::strcmp(nuovo, "LETTURE.TXT") && esito == 0) m.copiaOfferta = true;
    if (rientro) m.lettureDaParte = m.copiaOfferta = false;
    m.PuntoSicuro();
    return esito;
}

int ChiudiFile(FileDos* f) {
    Macchina& m = M90();
    int esito = m.file.Chiudi(f);
    m.PuntoSicuro();
    return esito;
}
