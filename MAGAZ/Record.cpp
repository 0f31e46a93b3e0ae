#include "Record.h"

#include "../HOST/FileDos.h"
#include "Variante.h"

namespace {

// A byte that would end or break a line in a DOS text file: a record of the
// file must stay exactly one line.
char ByteDelRecord(char c) { return c == '\n' || c == '\r' || c == 0x1A ? ' ' : c; }

}  // namespace

bool ScriviRecord(const char* szBuffer) {
    FileDos* ScriviFile = ApriFile("LETTURE.TXT", "at");
    if (!ScriviFile) return false;
    bool scritto = true;
#if M90_RECORD_FISSO
    for (int i = 0; i < 14; ++i)
        scritto &= ScriviCarattere(szBuffer[i] ? ByteDelRecord(szBuffer[i]) : ' ', ScriviFile) >= 0;
#else
    for (int i = 0; szBuffer[i]; ++i) scritto &= ScriviCarattere(ByteDelRecord(szBuffer[i]), ScriviFile) >= 0;
#endif
    scritto &= ScriviCarattere('\n', ScriviFile) >= 0;
    // The close puts the record on the disk, or takes all of it back.
    return ChiudiFile(ScriviFile) == 0 && scritto;
}

long ContaRecord(const char* NomeDelFile, char XXX) {
    FileDos* LeggiFile = ApriFile(NomeDelFile, "rt");
    if (!LeggiFile) return 0;
    // Byte by byte as the text stream gives them, a block at a time: the
    // count of a large file costs the reading and little besides.
    char Blocco[512];
    long conta = 0;
    for (int n; (n = LeggiBlocco(Blocco, sizeof Blocco, LeggiFile)) > 0;) {
        // Sixteen bytes to a step: a loop the compiler turns into a few
        // wide compares.
        int nelBlocco = 0, i = 0;
        for (; i + 16 <= n; i += 16)
            for (int k = 0; k < 16; ++k) nelBlocco += Blocco[i + k] == XXX;
        for (; i < n; ++i) nelBlocco += Blocco[i] == XXX;
        conta += nelBlocco;
    }
    ChiudiFile(LeggiFile);
    return conta;
}
