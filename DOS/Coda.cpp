// The append's two calls of the terminal's DOS form, over the handle calls:
// DOS has no append of its own, so the end is looked up, and the handle's
// position is trusted where the stream knows it stands there.
#include "Maniglie.h"

namespace {

// The file's last byte, which tells whether the append must first end a
// line or take away an end-of-file mark; -1 for an empty file or a read
// that failed. Whether the handle is still at the end afterwards, in
// allaFine.
int UltimoByte(int maniglia, int32_t lunghezza, bool& allaFine) {
    allaFine = true;
    if (lunghezza <= 0) return -1;
    int32_t dove;
    unsigned char ultimo = '\n';
    int letti = 0;
    allaFine = false;
    if (Dos::Sposta(maniglia, 0, lunghezza - 1, dove) != 0 || Dos::Leggi(maniglia, &ultimo, 1, letti) != 0 ||
        letti != 1)
        return -1;
    allaFine = true;
    return ultimo;
}

}  // namespace

namespace Dos {

int ApriInCoda(const char* nome, int& maniglia, bool& creato, int32_t& lunghezza, int& ultimo, bool& allaFine) {
    creato = false;
    // Read and write: the last byte is looked at on the same handle.
    int e = Apri(nome, 2, maniglia);
    if (e == 2) {
        creato = true;
        if ((e = Crea(nome, maniglia)) != 0) return e;
    } else if (e != 0) {
        return e;
    }
    if ((e = Sposta(maniglia, 2, 0, lunghezza)) != 0) {
        Chiudi(maniglia);
        if (creato) Cancella(nome);
        return e;
    }
    ultimo = UltimoByte(maniglia, lunghezza, allaFine);
    return 0;
}

int Accoda(int maniglia, const void* dati, int quanti, int& scritti, bool allaFine) {
    int32_t dove;
    scritti = 0;
    if (!allaFine) {
        if (int e = Sposta(maniglia, 2, 0, dove)) return e;
    }
    return Scrivi(maniglia, dati, quanti, scritti);
}

}  // namespace Dos
