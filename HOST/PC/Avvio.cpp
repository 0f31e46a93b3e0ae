// The start of MORVIKB and MORVIK on a PC: the host settings, the terminal,
// the files and the clock, then the program's own main.
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "Cicalino.h"
#include "FileDosPosix.h"
#include "Impostazioni.h"
#include "Kermit.h"
#include "LineaScanner.h"
#include "Macchina.h"
#include "OrologioPC.h"
#include "TerminalePC.h"

int M90Main();

int main() {
    std::setlocale(LC_ALL, "");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("M90: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    Impostazioni impostazioni;
    char errore[256];
    if (!LeggiImpostazioni(impostazioni, errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }

    FileDosPosix file;
    OrologioPC orologio;
    TerminalePC terminale;
    Macchina m(terminale, file, orologio);
    Cicalino cicalino;
    cicalino.Apri(impostazioni.audio);
    terminale.UsaCicalino(&cicalino);
    m.Aggiungi(&cicalino);
    KermitPC kermit(impostazioni);
    m.kermit = &kermit;
    if (!terminale.Avvia(errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    terminale.Collega(m);
    // Lines are set up only now that the terminal's own mode is saved: a
    // line that is this terminal under a name not caught above would
    // otherwise have its raw mode given back to the operator at the end.
    LineaScanner linea;
    if (impostazioni.scanner) {
        if (!linea.Apri(impostazioni.scanner, impostazioni.velocitaScanner, errore, sizeof errore)) {
            terminale.Restituisci();  // the line below stays readable
            std::fprintf(stderr, "%s\n", errore);
            return 2;
        }
        m.Aggiungi(&linea);
        m.scanner.Aggiungi(&linea);
    }
    UsaMacchina(&m);

    int stato = M90Main();
    m.Termina(stato);
}
