#include "Custodia.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const Custodia::Offerti[NumeroOfferti] = {Letture,       DaParte,       "LETTURE.000",
                                                      "LETTURE.001", "LETTURE.002", "LETTURE.003"};

namespace {

bool Uguale(const char* a, const char* b) { return !std::strcmp(a, b); }

}  // namespace

bool Custodia::Offerto(const char* nome) {
    for (const char* o : Offerti)
        if (Uguale(nome, o)) return true;
    return false;
}

// The operator sees only the deletion prompt when no copy is offered: the
// status line says why, from the file service's own word on the call that
// failed.
void Custodia::CopiaFallita() {
    if (copiaNonScritta_[0]) return;  // the first failure is the cause
    // The service's line names the file and the step; the reason is its end.
    const char* perche = file_.UltimoErrore();
    const char* fine = std::strrchr(perche, ':');
    perche = fine ? fine + 1 : perche;
    while (*perche == ' ') ++perche;
    std::snprintf(copiaNonScritta_, sizeof copiaNonScritta_, "%s", *perche ? perche : "cannot be written");
}

// A new copy is written (a create of TMP.000, for a "wt" stream or a DOS
// program's own): what failed for the one before is forgotten, and its
// failure is the cause now.
void Custodia::CopiaIniziata(FileAperto* f) {
    copiaNonScritta_[0] = 0;
    copiaInScrittura_ = f;
    if (!f) CopiaFallita();
}

bool Custodia::CopiaInterrotta() {
    // While the readings are aside, a signal waits for their name as always.
    if (daParte_ || !richiami_.segnale()) return false;
    richiami_.puntoSicuro();
    return true;
}

bool Custodia::CopiaTolta() {
    if (!copiaInScrittura_ || daParte_ || !richiami_.segnale()) return false;
    if (file_.Aperti() != (lettore_ ? 2 : 1)) return false;
    file_.Scarta(copiaInScrittura_);
    copiaInScrittura_ = nullptr;
    if (lettore_) file_.Chiudi(lettore_);
    lettore_ = nullptr;
    file_.Rimuovi(Copia);
    return true;
}

int Custodia::Chiudi(FileAperto* f) {
    const bool copia = f && f == copiaInScrittura_;
    if (copia) copiaInScrittura_ = nullptr;
    if (f && f == lettore_) lettore_ = nullptr;
    if (copia && !daParte_ && richiami_.segnale()) {
        // The program ends once this close is done: the copy, whole or not,
        // would reach no PC, and would only stay behind. Nothing of it is
        // synced first.
        file_.Scarta(f);
        file_.Rimuovi(Copia);
        return -1;
    }
    int esito = file_.Chiudi(f);
    if (copia && esito != 0) CopiaFallita();
    return esito;
}

FileAperto* Custodia::Crea(const char* nome, int& errore) {
    FileAperto* f = file_.Crea(nome, errore);
    if (Uguale(nome, Copia)) CopiaIniziata(f);
    return f;
}

FileAperto* Custodia::ApriManiglia(const char* nome, ServizioFile::Accesso a, int& errore) {
    FileAperto* f = file_.ApriManiglia(nome, a, errore);
    if (f && a == ServizioFile::Accesso::Lettura && Uguale(nome, Letture)) lettore_ = f;
    // Written on by a handle, the copy is still the copy being written.
    if (f && a != ServizioFile::Accesso::Lettura && Uguale(nome, Copia)) copiaInScrittura_ = f;
    return f;
}

long Custodia::ScriviA(FileAperto* f, const void* dati, long quanti) {
    // A DOS program writes its copy a block at a time: each block looks.
    if (f == copiaInScrittura_ && CopiaInterrotta()) return -EIO;
    long esito = file_.ScriviA(f, dati, quanti);
    if (esito < quanti && f && f == copiaInScrittura_) CopiaFallita();
    return esito;
}

int Custodia::Tronca(FileAperto* f) {
    int esito = file_.Tronca(f);
    if (esito != 0 && f && f == copiaInScrittura_) CopiaFallita();
    return esito;
}

int Custodia::Rimuovi(const char* nome) {
    if (Uguale(nome, Copia) && copiaNonScritta_[0] && !daParte_) {
        richiami_.nonOfferta(Copia, copiaNonScritta_);
        copiaNonScritta_[0] = 0;
    }
    return file_.Rimuovi(nome);
}

int Custodia::Rinomina(const char* vecchio, const char* nuovo) {
    const bool daParte = Uguale(vecchio, Letture) && Uguale(nuovo, DaParte);
    const bool rientro = Uguale(vecchio, DaParte) && Uguale(nuovo, Letture);
    // While the readings are aside, another file taking their name is the copy for the PC.
    const bool copia = daParte_ && !rientro && Uguale(nuovo, Letture);
    int esito;
    if (copia && richiami_.segnale()) {
        // The program is ending and no server will start: the copy would
        // reach no PC and only keep the readings from their name.
        file_.Rimuovi(vecchio);
        esito = -1;
    } else {
        esito = file_.Rinomina(vecchio, nuovo);
    }
    if (daParte) {
        daParte_ = esito == 0;
        // LETTURE.OK stands in the way: the transfer offers the readings
        // themselves, and they must stay whatever the PC does.
        nonDaParte_ = esito != 0;
    }
    if (copia && esito == 0) copiaOfferta_ = true;
    if (rientro) daParte_ = copiaOfferta_ = nonDaParte_ = false;
    return esito;
}

bool Custodia::TogliPresa() {
    if (!copiaOfferta_ || file_.Rimuovi(Letture) != 0) return false;
    copiaOfferta_ = false;  // gone: nothing under the name is the copy now
    return true;
}

void Custodia::NonOfferta() {
    // No PC has seen the copy: it goes, so that the readings get their name
    // back at once rather than stay under LETTURE.OK.
    if (copiaOfferta_ && file_.Rimuovi(Letture) == 0) copiaOfferta_ = false;
}

void Custodia::Rimetti() {
    if (!daParte_) return;
    if (copiaOfferta_) file_.Rimuovi(Letture);
    if (file_.Rinomina(DaParte, Letture) == 0) daParte_ = copiaOfferta_ = nonDaParte_ = false;
}
