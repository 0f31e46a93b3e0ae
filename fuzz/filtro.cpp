// The filtered copy on an arbitrary readings file: the file offered to the
// PC is the readings read as DOS text, less every bracket, written back as
// DOS text; the readings themselves come through whole, under the name the
// PC's choice leaves them.
#include "Ambiente.h"
#include "MAGAZ/Trasmissione.h"
#include "tests/PCFinto.h"

namespace {

std::string Filtrata(const std::string& letture) {
    std::string f;
    for (char c : letture) {
        if (c == 0x1A) break;
        if (c == '\r' || c == '[' || c == ']') continue;
        if (c == '\n') f += '\r';
        f += c;
    }
    return f;
}

const char Vecchie[] = "VECCHIE\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
    Banco& b = BancoFuzz();
    Lettore in(dati, n);
    uint8_t scelte = in.Byte();
    const std::string letture = in.Resto();
    const bool senzaLetture = scelte & 8;

    PCFinto pc;
    pc.rimuove = scelte & 1;
    b.m.kermit = &pc;
    // Left by an earlier transmission, or an earlier run that broke off.
    if (scelte & 2) ScriviTutto("LETTURE.OK", Vecchie);
    if (scelte & 4) ScriviTutto("TMP.000", "AVANZO");
    if (!senzaLetture) ScriviTutto("LETTURE.TXT", letture);

    FiltraLetture();

    if (senzaLetture) {
        VERIFICA(pc.chiamate == 0);
        VERIFICA(!Esiste("LETTURE.TXT"));
        VERIFICA(Esiste("LETTURE.OK") == bool(scelte & 2));
        VERIFICA(Esiste("TMP.000") == bool(scelte & 4));
    } else {
        const std::string atteso = Filtrata(letture);
        VERIFICA(pc.chiamate == 1);
        VERIFICA(pc.offerto == atteso);
        VERIFICA(pc.tenuto == letture);
        VERIFICA(!pc.tmpPresente);
        if (pc.rimuove) {
            VERIFICA(Leggi("LETTURE.TXT") == letture);
            VERIFICA(!Esiste("LETTURE.OK"));
        } else {
            VERIFICA(Leggi("LETTURE.TXT") == atteso);
            VERIFICA(Leggi("LETTURE.OK") == letture);
        }
        VERIFICA(!Esiste("TMP.000"));
    }
    VERIFICA(M90().file.Aperti() == 0);

    b.m.kermit = nullptr;
    Togli("LETTURE.TXT");
    Togli("LETTURE.OK");
    Togli("TMP.000");
    return 0;
}
