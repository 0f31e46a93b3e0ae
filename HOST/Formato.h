// The directives of Stampa, written byte by byte to any output: the PC's
// screen model and the terminal's own console format alike.
#pragma once
#include <cstdarg>

template <class Uscita>
void StampaNumero(Uscita& scrivi, long valore, int larghezza, bool zeri) {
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
        for (int k = lunghezza; k < larghezza; ++k) scrivi(' ');
    if (negativo) scrivi('-');
    if (zeri)
        for (int k = lunghezza; k < larghezza; ++k) scrivi('0');
    while (n) scrivi(static_cast<unsigned char>(cifre[--n]));
}

// %c, %s, %d with an optional zero flag and width, and %%.
template <class Uscita>
void FormattaStampa(Uscita& scrivi, const char* formato, va_list argomenti) {
    for (const char* p = formato; *p; ++p) {
        if (*p != '%') {
            scrivi(static_cast<unsigned char>(*p));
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
        case 'c': scrivi(static_cast<unsigned char>(va_arg(argomenti, int))); break;
        case 's':
            for (const char* t = va_arg(argomenti, const char*); *t; ++t) scrivi(static_cast<unsigned char>(*t));
            break;
        case 'd': StampaNumero(scrivi, va_arg(argomenti, int), larghezza, zeri); break;
        case '%': scrivi('%'); break;
        case '\0':
            --p;  // a lone '%' at the end prints nothing
            break;
        default: break;  // a directive the console does not know prints nothing
        }
    }
}
