// One record from an arbitrary code buffer: the readings file then holds
// exactly one line of the program's layout, and the count grows by one with
// each record appended.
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
    // The code buffer of acquisition: 130 bytes, the last one always zero
    // (a code holds at most 129 characters). Behind the input it is zero.
    char szBuffer[130] = {};
    std::memcpy(szBuffer, dati, n < 129 ? n : 129);

    const std::string riga = Riga(szBuffer);
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == 0);
    VERIFICA(ScriviRecord(szBuffer));
    VERIFICA(Leggi("LETTURE.TXT") == riga);
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == 1);
    VERIFICA(ScriviRecord(szBuffer));
    VERIFICA(Leggi("LETTURE.TXT") == riga + riga);
    VERIFICA(ContaRecord("LETTURE.TXT", '\n') == 2);
    VERIFICA(M90().file.Aperti() == 0);

    Togli("LETTURE.TXT");
    return 0;
}
