#include "FileDos.h"

#include <cstdio>
#include <cstring>

#include "Macchina.h"

// The calls of the programs.

namespace {

// The transmission writes its copy for the PC as TMP.000 and removes it,
// offering nothing, when the copy is not whole. The operator sees only the
// deletion prompt then: the status line says why, from the file service's
// own word on the call that failed.
const char CopiaPerIlPC[] = "TMP.000";

void CopiaFallita(Macchina& m) {
    if (m.copiaNonScritta[0]) return;  // the first failure is the cause
    // The service's line names the file and the step; the reason is its end.
    const char* perche = m.file.UltimoErrore();
    const char* fine = std::strrchr(perche, ':');
    perche = fine ? fine + 1 : perche;
    while (*perche == ' ') ++perche;
    std::snprintf(m.copiaNonScritta, sizeof m.copiaNonScritta, "%s", *perche ? perche : "cannot be written");
}

}  // namespace

FileDos* ApriFile(const char* nome, const char* modo) {
    Macchina& m = M90();
    FileDos* f = m.file.Apri(nome, modo);
    if (!std::strcmp(nome, CopiaPerIlPC) && !std::strcmp(modo, "wt")) {
        m.copiaNonScritta[0] = 0;
        m.copiaInScrittura = f;
        if (!f) CopiaFallita(m);
    }
    return f;
}
int LeggiCarattere(FileDos* f) { return M90().file.LeggiCarattere(f); }
int LeggiBlocco(char* dati, int quanti, FileDos* f) { return M90().file.LeggiBlocco(dati, quanti, f); }
int ScriviCarattere(int c, FileDos* f) {
    Macchina& m = M90();
    int esito = m.file.ScriviCarattere(c, f);
    if (esito < 0 && f && f == m.copiaInScrittura) CopiaFallita(m);
    return esito;
}
bool FineFile(FileDos* f) { return M90().file.FineFile(f); }

// Each file call that closes or moves something is a safe point: a signal
// ends the program right after it, unless the readings are held aside (see
// Macchina::lettureDaParte), so the end comes right after the rename that
// gives them their name back.
int RimuoviFile(const char* nome) {
    Macchina& m = M90();
    if (!std::strcmp(nome, CopiaPerIlPC) && m.copiaNonScritta[0] && !m.lettureDaParte) {
        m.avvisi.Evento("Kermit: nothing offered, %s: %s", CopiaPerIlPC, m.copiaNonScritta);
        m.copiaNonScritta[0] = 0;
    }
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
    // While the readings are aside, another file taking their name is the copy for the PC.
    const bool copia = m.lettureDaParte && !rientro && !std::strcmp(nuovo, "LETTURE.TXT");
    int esito;
    if (copia && m.terminale.SegnaleRicevuto()) {
        // The program is ending and no server will start: the copy would
        // reach no PC and only keep the readings from their name.
        m.file.Rimuovi(vecchio);
        esito = -1;
    } else {
        esito = m.file.Rinomina(vecchio, nuovo);
    }
    if (daParte && esito == 0) m.lettureDaParte = true;
    if (copia && esito == 0) m.copiaOfferta = true;
    if (rientro) m.lettureDaParte = m.copiaOfferta = false;
    m.PuntoSicuro();
    return esito;
}

int ChiudiFile(FileDos* f) {
    Macchina& m = M90();
    const bool copia = f && f == m.copiaInScrittura;
    if (copia) m.copiaInScrittura = nullptr;
    int esito = m.file.Chiudi(f);
    if (copia && esito != 0) CopiaFallita(m);
    m.PuntoSicuro();
    return esito;
}
