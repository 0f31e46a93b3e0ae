#include "Trasmissione.h"

#include "../FUNZIONI/Funzioni.h"
#include "../HOST/FileDos.h"

void FiltraLetture() {
    FileDos* LeggiFile = ApriFile("LETTURE.TXT", "rt");
    if (!LeggiFile) return;
    FileDos* ScriviFile = ApriFile("TMP.000", "wt");
    if (!ScriviFile) {
        ChiudiFile(LeggiFile);
        RimuoviFile("TMP.000");
        return;
    }
    bool intera = true;
    for (;;) {
        int c = LeggiCarattere(LeggiFile);
        if (FineFile(LeggiFile)) break;
        if (c < 0) {  // a read that failed before the end
            intera = false;
            break;
        }
        if (c != '[' && c != ']' && ScriviCarattere(c, ScriviFile) < 0) {
            intera = false;
            break;
        }
    }
    // A read that failed ends the data as the end of the file does; only
    // the close of the reader tells the two apart.
    if (ChiudiFile(LeggiFile) != 0) intera = false;
    if (ChiudiFile(ScriviFile) != 0) intera = false;
    // Part of the readings must never reach the PC as if it were all of them:
    // with no whole copy nothing is renamed and nothing is offered.
    if (!intera) {
        RimuoviFile("TMP.000");
        return;
    }

    // Each step frees the name that the next one takes; the last one gives
    // the readings their name back only when the PC took the copy away.
    RimuoviFile("LETTURE.OK");
    RinominaFile("LETTURE.TXT", "LETTURE.OK");
    RinominaFile("TMP.000", "LETTURE.TXT");
    AttivaKermit();
    RinominaFile("LETTURE.OK", "LETTURE.TXT");
}
