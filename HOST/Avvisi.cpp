#include "Avvisi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void Avvisi::Metti(char* dove, const char* testo) {
    if (!testo) testo = "";
    if (!std::strncmp(dove, testo, Lunghezza - 1) && std::strlen(testo) < Lunghezza) return;
    std::snprintf(dove, Lunghezza, "%s", testo);
    ++versione_;
}

void Avvisi::Evento(const char* formato, ...) {
    va_list argomenti;
    va_start(argomenti, formato);
    Componi(evento_, formato, argomenti);
    va_end(argomenti);
}

void Avvisi::Attivita(const char* formato, ...) {
    va_list argomenti;
    va_start(argomenti, formato);
    Componi(attivita_, formato, argomenti);
    va_end(argomenti);
}

void Avvisi::Componi(char* dove, const char* formato, va_list argomenti) {
    char testo[Lunghezza];
    std::vsnprintf(testo, sizeof testo, formato, argomenti);
    Metti(dove, testo);
}

void Avvisi::Imposta(Condizione c, const char* testo) { Metti(condizioni_[c], testo); }

void Avvisi::TastoPreso() { Metti(evento_, ""); }

namespace {

// In the order they are tried: each one removes what the operator can best
// do without, the prefix the whole line shares first.
struct Taglio {
    const char* lungo;
    const char* corto;
};
const Taglio Tagli[] = {
    {"Kermit: ", ""},
    {" readings", ""},
    {" reading", ""},
    {"PC fetched ", "fetched "},
    {"waiting on ", "on "},
    {", copy ", ", "},
    {"refused a PC of user ", "refused user "},
    {"PC removed the copy unfetched", "copy removed unfetched"},
    {"line locked by user ", "user "},
};

}  // namespace

void Avvisi::Accorcia(char* testo, size_t colonne) {
    for (const Taglio& t : Tagli) {
        if (std::strlen(testo) <= colonne) return;
        char* dove = std::strstr(testo, t.lungo);
        if (!dove) continue;
        size_t lungo = std::strlen(t.lungo), corto = std::strlen(t.corto);
        std::memmove(dove + corto, dove + lungo, std::strlen(dove + lungo) + 1);
        std::memcpy(dove, t.corto, corto);
    }
}
