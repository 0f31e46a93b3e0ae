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
    char testo[Lunghezza];
    va_list argomenti;
    va_start(argomenti, formato);
    std::vsnprintf(testo, sizeof testo, formato, argomenti);
    va_end(argomenti);
    Metti(evento_, testo);
}

void Avvisi::Attivita(const char* formato, ...) {
    char testo[Lunghezza];
    va_list argomenti;
    va_start(argomenti, formato);
    std::vsnprintf(testo, sizeof testo, formato, argomenti);
    va_end(argomenti);
    Metti(attivita_, testo);
}

void Avvisi::Imposta(Condizione c, const char* testo) { Metti(condizioni_[c], testo); }

void Avvisi::TastoPreso() { Metti(evento_, ""); }
