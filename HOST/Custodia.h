// The readings' custody. The programs keep their readings in LETTURE.TXT,
// set them aside as LETTURE.OK while the PC is offered a copy written as
// TMP.000, and rotate backups LETTURE.000 to .003; the firmware's transfer
// lets the PC fetch and remove files meanwhile. Every rule that keeps a
// reading from being lost on the way lives here, beneath the file calls, so
// that whichever way a program's call arrives (a text stream of FileAperto.h,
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
#pragma once
#include <cstddef>

#include "Avvisi.h"
#include "ServizioFile.h"

class Macchina;

class Custodia {
public:
    // The names, the only place of the host that holds them.
    static constexpr const char* Letture = "LETTURE.TXT";
    static constexpr const char* DaParte = "LETTURE.OK";
    static constexpr const char* Copia = "TMP.000";
    // What the PC may fetch during a transfer; the first, LETTURE.TXT, is
    // the copy while one is offered.
    static constexpr int NumeroOfferti = 6;
    static const char* const Offerti[NumeroOfferti];
    static bool Offerto(const char* nome);

    // The file calls, each passed on to the machine's file service.
    // `errore`: the system's reason of a failure.
    int Chiudi(Macchina& m, FileAperto* f);
    int Rimuovi(Macchina& m, const char* nome);
    int Rinomina(Macchina& m, const char* vecchio, const char* nuovo);
    FileAperto* Crea(Macchina& m, const char* nome, int& errore);
    FileAperto* ApriManiglia(Macchina& m, const char* nome, ServizioFile::Accesso a, int& errore);
    long ScriviA(Macchina& m, FileAperto* f, const void* dati, long quanti);
    int Tronca(Macchina& m, FileAperto* f);

    // The firmware's transfer: the server when one may start, else the copy
    // goes at once.
    void Trasferimento(Macchina& m);

    // A signal must wait: the readings stand under LETTURE.OK alone.
    bool Attesa() const { return daParte_; }
    // A signal has come while the copy is written and nothing but the copy
    // and the readings it is made from are open: the copy is dropped and
    // removed, the readings' reader closed, and true says the program may
    // end now. Else nothing changes.
    bool CopiaTolta(Macchina& m);
    // Whether the PC's taking away `nome` may remove it from the folder.
    bool PuoTogliere(const char* nome) const;
    // The transfer could not offer what LETTURE.TXT holds: a copy no PC saw
    // goes, so that the readings get their name back after it.
    void NonOfferta(Macchina& m);

    // The program ends with the readings held aside: a copy that took their
    // name goes, and they get it back.
    void Rimetti(Macchina& m);

    // What a transfer came to, for the status line.
    struct Esito {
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
    void Concluso(Macchina& m, const Esito& e) const;
    // A file on its way: `inviati` of its `dimensione` bytes.
    static void Avanzamento(Macchina& m, const char* nome, long long inviati, long long dimensione);

private:
    void CopiaFallita(Macchina& m);
    void CopiaIniziata(Macchina& m, FileAperto* f);
    // A signal has come while the copy is written: no PC will see the copy,
    // and the rest of it would only keep the end waiting (a large file
    // takes seconds, on the emulated terminal far more). The program ends
    // here when it can (CopiaTolta); else the copy's writes fail from now
    // on, and its close removes it.
    bool CopiaInterrotta(Macchina& m);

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
