// The readings' custody. The programs keep their readings in LETTURE.TXT,
// set them aside as LETTURE.OK while the PC is offered a copy written as
// TMP.000, and rotate backups LETTURE.000 to .003; the firmware's transfer
// lets the PC fetch and remove files meanwhile. Every rule that keeps a
// reading from being lost on the way lives here, beneath the file calls, so
// that whichever way a program's call arrives (a text stream of FileDos.h,
// which is made of handle calls, or a DOS program's own handle call) it is
// the same rule:
//   - a name of the readings opens only as a plain file of the folder;
//   - remove and rename act on plain files only (the file service);
//   - a copy that could not be written whole, or offered, is offered to no
//     PC, and the status line says why;
//   - a signal while the copy is written ends the copy: it is removed, the
//     readings stay as they were, and the program ends at once rather than
//     once the whole copy is on the disk;
//   - while the readings stand under LETTURE.OK alone, a signal waits for
//     the rename that gives them their name back;
//   - the PC may take away the copy, and only when it is the copy.
//
// It is built with what it uses: the file service beneath it and three
// calls to the terminal it runs on. The Kermit transfer comes to it, never
// the other way round.
#pragma once
#include <cstddef>
#include <functional>
#include <utility>

#include "Avvisi.h"
#include "ServizioFile.h"

class Custodia {
public:
    // What the custody asks of the terminal it runs on.
    struct Richiami {
        std::function<bool()> segnale;  // a signal has asked for the end
        // The program may end here: it does, when a signal asked for it and
        // nothing else holds it (Macchina::PuntoSicuro).
        std::function<void()> puntoSicuro;
        // A copy for the PC goes unoffered (`nome`, and why): the status
        // line says so.
        std::function<void(const char* nome, const char* perche)> nonOfferta;
    };
    Custodia(ServizioFile& file, Richiami richiami) : file_(file), richiami_(std::move(richiami)) {}

    // The names, the only place of the host that holds them.
    static constexpr const char* Letture = "LETTURE.TXT";
    static constexpr const char* DaParte = "LETTURE.OK";
    static constexpr const char* Copia = "TMP.000";
    // What the PC may fetch during a transfer; the first, LETTURE.TXT, is
    // the copy while one is offered.
    static constexpr int NumeroOfferti = 6;
    static const char* const Offerti[NumeroOfferti];
    static bool Offerto(const char* nome);

    // The file calls, each passed on to the file service.
    // `errore`: the system's reason of a failure.
    int Chiudi(FileAperto* f);
    int Rimuovi(const char* nome);
    int Rinomina(const char* vecchio, const char* nuovo);
    FileAperto* Crea(const char* nome, int& errore);
    FileAperto* ApriManiglia(const char* nome, ServizioFile::Accesso a, int& errore);
    long ScriviA(FileAperto* f, const void* dati, long quanti);
    int Tronca(FileAperto* f);

    // A signal must wait: the readings stand under LETTURE.OK alone.
    bool Attesa() const { return daParte_; }
    // A signal has come while the copy is written and nothing but the copy
    // and the readings it is made from are open: the copy is dropped and
    // removed, the readings' reader closed, and true says the program may
    // end now. Else nothing changes.
    bool CopiaTolta();
    // The PC took LETTURE.TXT away (a RETRIEVE, a DELETE): it goes from the
    // folder too when it is the copy, and true says it went. The readings
    // offered as they stand stay. The real server and the fake PC of the
    // tests both take it away through here.
    bool TogliPresa();
    // The readings were not set aside (LETTURE.OK stood in the way): a
    // transfer offers them as they stand, and they stay whatever the PC does.
    bool ComeStanno() const { return nonDaParte_; }
    // The transfer could not offer what LETTURE.TXT holds: a copy no PC saw
    // goes, so that the readings get their name back after it.
    void NonOfferta();

    // The program ends with the readings held aside: a copy that took their
    // name goes, and they get it back.
    void Rimetti();

private:
    void CopiaFallita();
    void CopiaIniziata(FileAperto* f);
    // A signal has come while the copy is written: no PC will see the copy,
    // and the rest of it would only keep the end waiting (a large file
    // takes seconds, on the emulated terminal far more). The program ends
    // here when it can (CopiaTolta); else the copy's writes fail from now
    // on, and its close removes it.
    bool CopiaInterrotta();

    ServizioFile& file_;
    Richiami richiami_;
    bool daParte_ = false;       // the readings stand under LETTURE.OK alone
    bool copiaOfferta_ = false;  // while they are aside, the copy took LETTURE.TXT
    // The readings were not set aside: a transfer offers them as they stand.
    bool nonDaParte_ = false;
    // The copy while it is written, and why it could not be written whole.
    FileAperto* copiaInScrittura_ = nullptr;
    // LETTURE.TXT open for reading (the count, or the copy's source).
    FileAperto* lettore_ = nullptr;
    char copiaNonScritta_[Avvisi::Lunghezza] = "";
};
