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
