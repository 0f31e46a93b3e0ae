// The filtered copy on an arbitrary readings file: the file offered to the
// PC is the readings read as DOS text, less every bracket, written back as
// DOS text; the readings themselves come through whole, under the name the
// PC's choice leaves them. With one disk fault put anywhere in the run (an
// open, a read, a write, a close, a rename or a remove that fails), the
// readings are still never lost and never offered in part.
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
    FileGuasto& guasto = GuastoFuzz();
    Lettore in(dati, n);
    // 1: the PC takes the copy away; 2: an old LETTURE.OK; 4: an old
    // TMP.000; 8: no readings file; 16: one disk fault, told by two bytes.
    uint8_t scelte = in.Byte();
    const bool senzaLetture = scelte & 8, conGuasto = scelte & 16;
    FileGuasto::Operazione op = FileGuasto::Operazioni;
    long chiamata = 0;
    if (conGuasto) {
        op = static_cast<FileGuasto::Operazione>(in.Byte() % FileGuasto::Operazioni);
        chiamata = in.Byte() % 8 + 1;
    }
    const std::string letture = in.Resto();

    PCFinto pc;
    pc.rimuove = scelte & 1;
    b.m.kermit = &pc;
    if (scelte & 2) ScriviTutto("LETTURE.OK", Vecchie);
    if (scelte & 4) ScriviTutto("TMP.000", "AVANZO");
    if (!senzaLetture) ScriviTutto("LETTURE.TXT", letture);

    guasto.Azzera();
    if (conGuasto) guasto.Guasta(op, chiamata);
    FiltraLetture();
    const bool guastato = conGuasto && guasto.Falliti(op) > 0;
    guasto.Azzera();

    const std::string atteso = Filtrata(letture);
    if (senzaLetture) {
        VERIFICA(pc.chiamate == 0);
        VERIFICA(!Esiste("LETTURE.TXT"));
        VERIFICA(Esiste("LETTURE.OK") == bool(scelte & 2));
        VERIFICA(Esiste("TMP.000") == bool(scelte & 4));
    } else if (!guastato) {
        VERIFICA(pc.chiamate == 1 && pc.presente);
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
    } else {
        // What the PC was offered, if anything, is the whole copy or the
        // whole readings, never part of either.
        VERIFICA(pc.chiamate <= 1);
        if (pc.presente) VERIFICA(pc.offerto == atteso || pc.offerto == letture);
        // The readings stay on the disk, or went to the PC whole.
        bool salve = (Esiste("LETTURE.TXT") && Leggi("LETTURE.TXT") == letture) ||
                     (Esiste("LETTURE.OK") && Leggi("LETTURE.OK") == letture) ||
                     (pc.rimuove && pc.presente && pc.offerto == letture);
        VERIFICA(salve);
    }
    VERIFICA(M90().file.Aperti() == 0);

    b.m.kermit = nullptr;
    Togli("LETTURE.TXT");
    Togli("LETTURE.OK");
    Togli("TMP.000");
    return 0;
}
