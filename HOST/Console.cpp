#include "Console.h"

#include <cstdarg>

#include "Macchina.h"

void PosizionaCursore(int colonna, int riga) {
    Macchina& m = M90();
    m.schermo.Posiziona(colonna, riga);
}

namespace {

void StampaNumero(Schermo& s, long valore, int larghezza, bool zeri) {
    char cifre[24];
    int n = 0;
    bool negativo = valore < 0;
    unsigned long v = negativo ? 0UL - static_cast<unsigned long>(valore) : static_cast<unsigned long>(valore);
    do {
        cifre[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < int(sizeof cifre));
    int lunghezza = n + (negativo ? 1 : 0);
    if (!zeri)
        for (int k = lunghezza; k < larghezza; ++k) s.Scrivi(' ');
    if (negativo) s.Scrivi('-');
    if (zeri)
        for (int k = lunghezza; k < larghezza; ++k) s.Scrivi('0');
    while (n) s.Scrivi(static_cast<unsigned char>(cifre[--n]));
}

}  // namespace

void Stampa(const char* formato, ...) {
    Macchina& m = M90();
    Schermo& s = m.schermo;
    va_list argomenti;
    va_start(argomenti, formato);
    for (const char* p = formato; *p; ++p) {
        if (*p != '%') {
            s.Scrivi(static_cast<unsigned char>(*p));
            continue;
        }
        ++p;
        bool zeri = false;
        int larghezza = 0;
        if (*p == '0') {
            zeri = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9') larghezza = larghezza * 10 + (*p++ - '0');
        switch (*p) {
        case 'c':
            s.Scrivi(static_cast<unsigned char>(va_arg(argomenti, int)));
            break;
        case 's':
            for (const char* t = va_arg(argomenti, const char*); *t; ++t) s.Scrivi(static_cast<unsigned char>(*t));
            break;
        case 'd':
            StampaNumero(s, va_arg(argomenti, int), larghezza, zeri);
            break;
        case '%':
            s.Scrivi('%');
            break;
        case '\0':
            --p;  // a lone '%' at the end prints nothing
            break;
        default:
            break;  // a directive the console does not know prints nothing
        }
    }
    va_end(argomenti);
    m.PuntoSicuro();
}

// The LCD model is unbuffered, as the console's rules say; the PC's picture
// of it is drawn by the machine's wait, when the program is about to sleep.
bool TastoPremuto() { return M90().TastoPronto(); }

int LeggiTasto() { return M90().PrendiTasto() & 0xFF; }
