#include "AvvioPC.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>

int PostoPC::Avvia() {
    std::setlocale(LC_ALL, "");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("M90: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    char errore[256];
    if (!LeggiImpostazioni(impostazioni_, errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    // Before anything is opened or drawn: a second program in the folder
    // leaves the first one's screen, sound and lines alone.
    if (!disco_.Prendi(errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    cicalino_.Apri(impostazioni_.audio);
    terminale_.UsaCicalino(&cicalino_);
    m_.Aggiungi(&cicalino_);
    kermit_ = std::make_unique<KermitPC>(impostazioni_);
    m_.kermit = kermit_.get();
    if (!terminale_.Avvia(errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    terminale_.Collega(m_);
    // Lines are set up only now that the terminal's own mode is saved: a
    // line that is this terminal under a name not caught above would
    // otherwise have its raw mode given back to the operator at the end.
    if (impostazioni_.scanner) {
        if (!linea_.Apri(impostazioni_.scanner, impostazioni_.velocitaScanner, errore, sizeof errore)) {
            terminale_.Restituisci();  // the line below stays readable
            std::fprintf(stderr, "%s\n", errore);
            return 2;
        }
        m_.Aggiungi(&linea_);
        m_.scanner.Aggiungi(&linea_);
    }
    UsaMacchina(&m_);
    return 0;
}
