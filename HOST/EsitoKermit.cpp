/*
 * Words a Kermit transfer's outcome, its progress and an unoffered copy as status lines, sent
 * through the Avvisi passed in. No state is kept here, so the outcome depends only on the flags
 * and counts the caller has already filled in.
 */
#include "EsitoKermit.h"

#include "Custodia.h"

namespace {
const char* Parola(long letture) { return letture == 1 ? "reading" : "readings"; }
}  // namespace

void AvvisaEsito(Avvisi& a, const EsitoKermit& e, bool comeStanno) {
    // The readings themselves went out, or their second name was taken away.
    comeStanno = comeStanno && (e.copiaPresa || e.pcTolse);
    // The first test that holds wins, so the order ranks the causes: with copiaPresa and altro
    // both set, only the readings are reported. The test with utenteBlocco must precede the plain
    // PID one, which would otherwise catch its cases.
    if (e.nonTrovato)
        a.Evento("Kermit: %s not found", e.programma);
    else if (e.interrotto)
        a.Evento("Kermit: stopped by Esc");
    else if (e.nonAvviato)
        a.Evento("Kermit: cannot start");
    else if (e.occupataDa > 0 && e.utenteBlocco >= 0)
        a.Evento("Kermit: line locked by user %ld (PID %ld gone)", e.utenteBlocco, e.occupataDa);
    else if (e.occupataDa > 0)
        a.Evento("Kermit: line in use by PID %ld", e.occupataDa);
    else if (comeStanno && e.copiaPresa)
        a.Evento("Kermit: PC fetched %ld %s as they stand, kept: %s in the way", e.letture, Parola(e.letture),
                 Custodia::DaParte);
    else if (comeStanno)
        a.Evento("Kermit: readings offered as they stand, kept: %s in the way", Custodia::DaParte);
    else if (e.copiaPresa)
        a.Evento("Kermit: PC fetched %ld %s, copy %s", e.letture, Parola(e.letture), e.copiaTolta ? "removed" : "left");
    else if (e.copiaTolta)
        a.Evento("Kermit: PC removed the copy unfetched");
    else if (e.altro[0])
        a.Evento("Kermit: PC fetched %s (%ld %s)", e.altro, e.lettureAltro, Parola(e.lettureAltro));
    else if (e.connesso)
        a.Evento("Kermit: PC left without fetching");
    else
        a.Evento("Kermit: no PC came in %ld s", e.attesa);
}

void AvvisaAvanzamento(Avvisi& a, const char* nome, long long inviati, long long dimensione) {
    // Multiplying first keeps the fraction: 512 of 2048 bytes gives 51200 / 2048 = 25, while
    // dividing first would give 0. An empty file counts as 100, which avoids a division by zero.
    long long cento = dimensione > 0 ? inviati * 100 / dimensione : 100;
    a.Attivita("Kermit: %lld%% of %s, %lld/%lld B", cento, nome, inviati, dimensione);
}

void AvvisaNonOfferta(Avvisi& a, const char* nome, const char* perche) {
    // The name is printed apart because Custodia::CopiaFallita keeps only what follows the last
    // colon of the file service's line.
    a.Evento("Kermit: nothing offered, %s: %s", nome, perche);
}
