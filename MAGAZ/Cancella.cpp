#include "Cancella.h"

#include "../FUNZIONI/Video.h"
#include "../HOST/FileDos.h"

static const char* const PaginaCancella[8] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA   ELIMINAZIONE   \xBA",
    "\xBA      RECORD      \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "  Vuoi  cancellare  ",
    "   i record ?       ",
    "       1 = S\x8D       ",
    "       0 = NO      ",
};

static const char* const PaginaCancellati[8] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA      Record      \xBA",
    "\xBA    Cancellati    \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "   Premi un tasto   ",
    "   per continuare   ",
    "                    ",
    "                   ",
};

// Oldest name first: each rename's new name has just been freed by the step
// before it, or was free already, so a rename that never replaces still
// moves every generation up by one. A step that fails (a missing
// generation, an oldest one that cannot go) leaves the names above it where
// they are and keeps the rest going; nothing is lost but LETTURE.003.
static void RuotaGenerazioni() {
    RimuoviFile("LETTURE.003");
    RinominaFile("LETTURE.002", "LETTURE.003");
    RinominaFile("LETTURE.001", "LETTURE.002");
    RinominaFile("LETTURE.000", "LETTURE.001");
    RinominaFile("LETTURE.TXT", "LETTURE.000");
}

void CancellaDatiMagazzino() {
    // No readings file, nothing to ask. The file is closed again before any
    // page waits for a key.
    FileDos* LeggiFile = ApriFile("LETTURE.TXT", "rt");
    if (!LeggiFile) return;
    ChiudiFile(LeggiFile);

    int c = 0;
    while (c != TASTO_1 && c != TASTO_0) {
        DisegnaVideata(PaginaCancella);
        c = LeggiTasto();
        if (c == TASTO_1) {
            RuotaGenerazioni();
            DisegnaVideata(PaginaCancellati);
            LeggiTasto();
        }
    }
}
