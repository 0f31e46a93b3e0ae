// The handle calls of the programs' text streams (DOS/Flussi.cpp) on the PC:
// the machine's file service, through the readings' custody as a DOS
// program's own handle calls go (Dos.cpp). The streams ask only whether a
// call failed; the DOS word of it is the same as there.
#include <cerrno>
#include <vector>

#include "../DOS/Maniglie.h"
#include "Dos.h"
#include "Macchina.h"

namespace {

// The open files by handle. A test's program that ended (by an exception)
// with files open leaves them here, never to be used again.
std::vector<FileAperto*> aperti;

int Codice(int errore) {
    switch (errore) {
    case ENOENT: return DOS_FILE_NON_TROVATO;
    case EBADF: return DOS_MANIGLIA_NON_VALIDA;
    default: return DOS_ACCESSO_NEGATO;
    }
}

int Dai(FileAperto* f, int errore, int& maniglia) {
    if (!f) return Codice(errore);
    size_t k = 0;
    while (k < aperti.size() && aperti[k]) ++k;
    if (k == aperti.size()) aperti.push_back(nullptr);
    aperti[k] = f;
    maniglia = int(k);
    return 0;
}

FileAperto* Di(int maniglia) {
    return maniglia >= 0 && size_t(maniglia) < aperti.size() ? aperti[size_t(maniglia)] : nullptr;
}

}  // namespace

namespace Dos {

int Crea(const char* nome, int& maniglia) {
    int errore = 0;
    return Dai(M90().custodia.Crea(nome, errore), errore, maniglia);
}

int Apri(const char* nome, int accesso, int& maniglia) {
    Macchina& m = M90();
    const ServizioFile::Accesso a = accesso == 0   ? ServizioFile::Accesso::Lettura
                                    : accesso == 1 ? ServizioFile::Accesso::Scrittura
                                                   : ServizioFile::Accesso::LetturaScrittura;
    int errore = 0;
    return Dai(m.custodia.ApriManiglia(nome, a, errore), errore, maniglia);
}

int ApriInCoda(const char* nome, int& maniglia, bool& creato, int32_t& lunghezza, int& ultimo, bool& allaFine) {
    long long n = 0;
    int errore = 0;
    FileAperto* f = M90().file.ApriInCoda(nome, creato, n, ultimo, errore);
    lunghezza = int32_t(n);
    allaFine = true;  // every append goes to the end by itself
    return Dai(f, errore, maniglia);
}

int Chiudi(int maniglia) {
    FileAperto* f = Di(maniglia);
    if (!f) return DOS_MANIGLIA_NON_VALIDA;
    aperti[size_t(maniglia)] = nullptr;
    return M90().custodia.Chiudi(f) == 0 ? 0 : DOS_ACCESSO_NEGATO;
}

int Leggi(int maniglia, void* dati, int quanti, int& letti) {
    letti = 0;
    FileAperto* f = Di(maniglia);
    if (!f) return DOS_MANIGLIA_NON_VALIDA;
    const long n = M90().file.LeggiA(f, dati, quanti);
    if (n < 0) return Codice(int(-n));
    letti = int(n);
    return 0;
}

int Scrivi(int maniglia, const void* dati, int quanti, int& scritti) {
    scritti = 0;
    FileAperto* f = Di(maniglia);
    if (!f) return DOS_MANIGLIA_NON_VALIDA;
    Macchina& m = M90();
    const long n = quanti == 0 ? m.custodia.Tronca(f) : m.custodia.ScriviA(f, dati, quanti);
    if (n < 0) return Codice(int(-n));
    scritti = int(n);
    return 0;
}

int Accoda(int maniglia, const void* dati, int quanti, int& scritti, bool) {
    scritti = 0;
    FileAperto* f = Di(maniglia);
    if (!f) return DOS_MANIGLIA_NON_VALIDA;
    const long n = M90().file.Accoda(f, dati, quanti);
    if (n < 0) return Codice(int(-n));
    scritti = int(n);
    return 0;
}

int Sposta(int maniglia, int origine, int32_t di, int32_t& posizione) {
    FileAperto* f = Di(maniglia);
    if (!f) return DOS_MANIGLIA_NON_VALIDA;
    const long long p = M90().file.Sposta(f, di, origine);
    if (p < 0) return p == -EINVAL ? DOS_FUNZIONE_NON_VALIDA : Codice(int(-p));
    posizione = int32_t(p);
    return 0;
}

int Cancella(const char* nome) { return M90().custodia.Rimuovi(nome) == 0 ? 0 : DOS_ACCESSO_NEGATO; }

int Rinomina(const char* vecchio, const char* nuovo) {
    return M90().custodia.Rinomina(vecchio, nuovo) == 0 ? 0 : DOS_ACCESSO_NEGATO;
}

void PuntoSicuro() { M90().PuntoSicuro(); }

}  // namespace Dos
