/*
 * Matches arguments by exact text and turns an answer or a refusal into an exit status.
 */
#include "Comando.h"

#include <cstdio>
#include <cstring>

#include "Impostazioni.h"
#include "Versione.h"

bool OpzioneComune(const char* argomento) {
    return !std::strcmp(argomento, "--help") || !std::strcmp(argomento, "--version");
}

int RispondiOpzione(const char* argomento, const char* programma, void (*uso)()) {
    // Anything but --help prints the version, so OpzioneComune must have accepted the argument
    // first.
    if (!std::strcmp(argomento, "--help"))
        uso();
    else
        std::printf("%s (M90) %s\n", programma, M90_VERSIONE);
    // Buffered text may meet a full disk only at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int ArgomentoIgnoto(const char* programma, const char* argomento) {
    std::fprintf(stderr, "%s: unknown argument '%s' (try --help)\n", programma, Mostrato(argomento).c_str());
    return 2;
}
