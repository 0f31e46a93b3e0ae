#include "Custodia.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Macchina.h"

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
void Custodia::CopiaFallita(Macchina& m) {
    if (copiaNonScritta_[0]) return;  // the first failure is the cause
    // The service's line names the file and the step; the reason is its end.
    const char* perche = m.file.UltimoErrore();
    const char* fine = std::strrchr(perche, ':');
    perche = fine ? fine + 1 : perche;
    while (*perche == ' ') ++perche;
    std::snprintf(copiaNonScritta_, sizeof copiaNonScritta_, "%s", *perche ? perche : "cannot be written");
}

// A new copy is written (a create of TMP.000, for a "wt" stream or a DOS
// program's own): what failed for the one before is forgotten, and its
// failure is the cause now.
void Custodia::CopiaIniziata(Macchina& m, FileAperto* f) {
    copiaNonScritta_[0] = 0;
    copiaInScrittura_ = f;
    if (!f) CopiaFallita(m);
}

bool Custodia::CopiaInterrotta(Macchina& m) {
    // While the readings are aside, a signal waits for their name as always.
    if (daParte_ || !m.terminale.SegnaleRicevuto()) return false;
    m.PuntoSicuro();
    return true;
}

bool Custodia::CopiaTolta(Macchina& m) {
    if (!copiaInScrittura_ || daParte_ || !m.terminale.SegnaleRicevuto()) return false;
    if (m.file.Aperti() != (lettore_ ? 2 : 1)) return false;
    m.file.Scarta(copiaInScrittura_);
    copiaInScrittura_ = nullptr;
    if (lettore_) m.file.Chiudi(lettore_);
    lettore_ = nullptr;
    m.file.Rimuovi(Copia);
    return true;
}

int Custodia::Chiudi(Macchina& m, FileAperto* f) {
    const bool copia = f && f == copiaInScrittura_;
    if (copia) copiaInScrittura_ = nullptr;
    if (f && f == lettore_) lettore_ = nullptr;
    if (copia && !daParte_ && m.terminale.SegnaleRicevuto()) {
        // The program ends once this close is done: the copy, whole or not,
        // would reach no PC, and would only stay behind. Nothing of it is
        // synced first.
        m.file.Scarta(f);
        m.file.Rimuovi(Copia);
        return -1;
    }
    int esito = m.file.Chiudi(f);
    if (copia && esito != 0) CopiaFallita(m);
    return esito;
}

FileAperto* Custodia::Crea(Macchina& m, const char* nome, int& errore) {
    FileAperto* f = m.file.Crea(nome, errore);
    if (Uguale(nome, Copia)) CopiaIniziata(m, f);
    return f;
}

FileAperto* Custodia::ApriManiglia(Macchina& m, const char* nome, ServizioFile::Accesso a, int& errore) {
    FileAperto* f = m.file.ApriManiglia(nome, a, errore);
    if (f && a == ServizioFile::Accesso::Lettura && Uguale(nome, Letture)) lettore_ = f;
    // Written on by a handle, the copy is still the copy being written.
    if (f && a != ServizioFile::Accesso::Lettura && Uguale(nome, Copia)) copiaInScrittura_ = f;
    return f;
}

long Custodia::ScriviA(Macchina& m, FileAperto* f, const void* dati, long quanti) {
    // A DOS program writes its copy a block at a time: each block looks.
    if (f == copiaInScrittura_ && CopiaInterrotta(m)) return -EIO;
    long esito = m.file.ScriviA(f, dati, quanti);
    if (esito < quanti && f && f == copiaInScrittura_) CopiaFallita(m);
    return esito;
}

int Custodia::Tronca(Macchina& m, FileAperto* f) {
    int esito = m.file.Tronca(f);
    if (esito != 0 && f && f == copiaInScrittura_) CopiaFallita(m);
    return esito;
}

int Custodia::Rimuovi(Macchina& m, const char* nome) {
    if (Uguale(nome, Copia) && copiaNonScritta_[0] && !daParte_) {
        m.avvisi.Evento("Kermit: nothing offered, %s: %s", Copia, copiaNonScritta_);
        copiaNonScritta_[0] = 0;
    }
    return m.file.Rimuovi(nome);
}

int Custodia::Rinomina(Macchina& m, const char* vecchio, const char* nuovo) {
    const bool daParte = Uguale(vecchio, Letture) && Uguale(nuovo, DaParte);
    const bool rientro = Uguale(vecchio, DaParte) && Uguale(nuovo, Letture);
    // While the readings are aside, another file taking their name is the copy for the PC.
    const bool copia = daParte_ && !rientro && Uguale(nuovo, Letture);
    int esito;
    if (copia && m.terminale.SegnaleRicevuto()) {
        // The program is ending and no server will start: the copy would
        // reach no PC and only keep the readings from their name.
        m.file.Rimuovi(vecchio);
        esito = -1;
    } else {
        esito = m.file.Rinomina(vecchio, nuovo);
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

void Custodia::Trasferimento(Macchina& m) {
    // A signal that waits ends the program right after this call: a server
    // started now would only be ended again, perhaps with a PC halfway
    // through a file.
    if (!m.terminale.SegnaleRicevuto()) {
        m.Disegna();  // the transfer is a sleep: the picture first
        if (m.kermit) m.kermit->Trasferisci(m);
    } else {
        NonOfferta(m);
    }
}

bool Custodia::PuoTogliere(const char* nome) const { return copiaOfferta_ && Uguale(nome, Letture); }

void Custodia::NonOfferta(Macchina& m) {
    // No PC has seen the copy: it goes, so that the readings get their name
    // back at once rather than stay under LETTURE.OK.
    if (copiaOfferta_ && m.file.Rimuovi(Letture) == 0) copiaOfferta_ = false;
}

void Custodia::Rimetti(Macchina& m) {
    if (!daParte_) return;
    if (copiaOfferta_) m.file.Rimuovi(Letture);
    if (m.file.Rinomina(DaParte, Letture) == 0) daParte_ = copiaOfferta_ = nonDaParte_ = false;
}

namespace {
const char* Parola(long letture) { return letture == 1 ? "reading" : "readings"; }
}  // namespace

void Custodia::Concluso(Macchina& m, const Esito& e) const {
    // The readings themselves went out, or their second name was taken away.
    const bool comeStanno = nonDaParte_ && (e.copiaPresa || e.pcTolse);
    if (e.nonTrovato)
        m.avvisi.Evento("Kermit: %s not found", e.programma);
    else if (e.interrotto)
        m.avvisi.Evento("Kermit: stopped by Esc");
    else if (e.nonAvviato)
        m.avvisi.Evento("Kermit: cannot start");
    else if (e.occupataDa > 0 && e.utenteBlocco >= 0)
        m.avvisi.Evento("Kermit: line locked by user %ld (PID %ld gone)", e.utenteBlocco, e.occupataDa);
    else if (e.occupataDa > 0)
        m.avvisi.Evento("Kermit: line in use by PID %ld", e.occupataDa);
    else if (comeStanno && e.copiaPresa)
        m.avvisi.Evento("Kermit: PC fetched %ld %s as they stand, kept: %s in the way", e.letture, Parola(e.letture),
                        DaParte);
    else if (comeStanno)
        m.avvisi.Evento("Kermit: readings offered as they stand, kept: %s in the way", DaParte);
    else if (e.copiaPresa)
        m.avvisi.Evento("Kermit: PC fetched %ld %s, copy %s", e.letture, Parola(e.letture),
                        e.copiaTolta ? "removed" : "left");
    else if (e.copiaTolta)
        m.avvisi.Evento("Kermit: PC removed the copy unfetched");
    else if (e.altro[0])
        m.avvisi.Evento("Kermit: PC fetched %s (%ld %s)", e.altro, e.lettureAltro, Parola(e.lettureAltro));
    else if (e.connesso)
        m.avvisi.Evento("Kermit: PC left without fetching");
    else
        m.avvisi.Evento("Kermit: no PC came in %ld s", e.attesa);
}

void Custodia::Avanzamento(Macchina& m, const char* nome, long long inviati, long long dimensione) {
    long long cento = dimensione > 0 ? inviati * 100 / dimensione : 100;
    m.avvisi.Attivita("Kermit: %lld%% of %s, %lld/%lld B", cento, nome, inviati, dimensione);
}
