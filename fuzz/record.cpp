// One record from an arbitrary code buffer: the readings file then holds
// exactly one line of the program's layout, and the count grows by one with
// each record appended. A second append meets a disk fault when the input
// asks for one (the open, a write or the close fails): it then reports
// failure and leaves the file as it was, else it adds the same line again.
#include <cstring>

#include "Ambiente.h"
#include "MAGAZ/Record.h"
#include "Variante.h"

namespace {

// The record as the layout makes it: a byte that would end or break the
// line stands as a space, so that one record is always one line.
std::string Riga(const char* buffer) {
    auto comeRiga = [](char c) { return c == '\n' || c == '\r' || c == 0x1A ? ' ' : c; };
    std::string r;
#if M90_RECORD_FISSO
    for (int i = 0; i < 14; ++i) r += buffer[i] ? comeRiga(buffer[i]) : ' ';
#else
    for (int i = 0; buffer[i]; ++i) r += comeRiga(buffer[i]);
#endif
    return r + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
    BancoFuzz();
    FileGuasto& guasto = GuastoFuzz();
    // The code buffer of acquisition: 130 bytes, the last one always zero
    // (a code holds at most 129 characters). Behind the input it is zero.
    char szBuffer[130] = {};
    if (n) std::memcpy(szBuffer, dati, n < 129 ? n : 129);
    // Two bytes past the code, if there are any: which step fails, and at
    // which of its calls.
    static const FileGuasto::Operazione Passi[] = {FileGuasto::ApreAt, FileGuasto::Scrive, FileGuasto::Chiude};
    const bool conGuasto = n > 130;
    const FileGuasto::Operazione op = conGuasto ? Passi[dati[129] % 3] : FileGuasto::Operazioni;
    const long chiamata = conGuasto ? dati[130] % 140 + 1 : 0;

    const std::string riga = Riga(szBuffer);
    VERIFICA(riga.size() == (M90_RECORD_FISSO ? 16 : std::strlen(szBuffer) + 2));
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == 0);
    VERIFICA(ScriviRecord(szBuffer));
    VERIFICA(Leggi("LETTURE.TXT") == riga);
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == 1);

    guasto.Azzera();
    if (conGuasto) guasto.Guasta(op, chiamata);
    const bool scritto = ScriviRecord(szBuffer);
    const bool guastato = conGuasto && guasto.Falliti(op) > 0;
    guasto.Azzera();
    VERIFICA(scritto != guastato);
    VERIFICA(Leggi("LETTURE.TXT") == (scritto ? riga + riga : riga));
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == (scritto ? 2 : 1));
    VERIFICA(M90().file.Aperti() == 0);

    Togli("LETTURE.TXT");
    return 0;
}
