#include "Servizi.h"

// What g++ may call for a copy or a clear of its own.
extern "C" void* memset(void* d, int c, unsigned n) {
    unsigned char* p = static_cast<unsigned char*>(d);
    while (n--) *p++ = static_cast<unsigned char>(c);
    return d;
}
extern "C" void* memcpy(void* d, const void* s, unsigned n) {
    unsigned char* p = static_cast<unsigned char*>(d);
    const unsigned char* q = static_cast<const unsigned char*>(s);
    while (n--) *p++ = *q++;
    return d;
}

void Posiziona(int colonna, int riga) {
    R r;
    r.ax = 0x0200;
    r.dx = uint16_t((riga - 1) << 8 | (colonna - 1));
    Int<0x10>(r);
}

void Scrivi(const char* testo) {
    for (; *testo; ++testo) {
        R r;
        r.ax = uint16_t(0x0E00 | static_cast<unsigned char>(*testo));
        Int<0x10>(r);
    }
}

void ScriviNumero(unsigned n, int cifre) {
    char testo[8];
    testo[cifre] = 0;
    while (cifre--) {
        testo[cifre] = char('0' + n % 10);
        n /= 10;
    }
    Scrivi(testo);
}

int Esito(const char* nome, int passo) {
    Posiziona(1, 1);
    if (passo == 0) {
        Scrivi(nome);
        Scrivi(" OK");
    } else {
        Scrivi("PASSO ");
        ScriviNumero(unsigned(passo), 2);
    }
    return passo;
}

int Tasto() {
    R r;
    Int<0x16>(r);
    return r.ax;
}
