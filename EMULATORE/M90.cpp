// The emulated terminal on a PC: `M90 FILE.COM` runs one of the terminal's
// own .COM programs in an emulated CPU, on the same machine, settings, PC
// terminal, scanner line, Kermit server and sound as the native programs,
// in the current folder as the terminal's disk.
#include <cstdio>
#include <cstring>

#include "AvvioPC.h"
#include "Emulatore.h"
#include "Versione.h"

namespace {

void Uso() {
    std::printf(
        "usage: M90 FILE.COM | --help | --version\n"
        "\n"
        "M90: the M90 handheld terminal on a PC, running one of its own DOS .COM\n"
        "programs (MORVIKB.COM, MORVIK.COM) in an emulated CPU. It runs in the\n"
        "current folder, which is the terminal's disk, and shows the terminal's\n"
        "screen in this terminal, as the native programs do; it needs a terminal\n"
        "of at least 22x12 characters.\n"
        "\n"
        "%s"
        "\n"
        "Exit status: the program's own (INT 20h: 0, INT 21h 4Ch: AL); 128 + N\n"
        "after signal N; 2 for a wrong command line, a file that is no .COM\n"
        "program, a terminal that cannot be used or a folder that another\n"
        "program runs in as its disk; 3 when the program made a call the\n"
        "terminal does not have or faulted (the reason on standard error).\n"
        "\n"
        "  --help     this text\n"
        "  --version  the package version\n",
        UsoImpostazioni);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        Uso();
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("M90 (M90) %s\n", M90_VERSIONE);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '-' || !argv[1][0]) {
        if (argc < 2)
            std::fputs("M90: no program to run: M90 FILE.COM (try --help)\n", stderr);
        else
            std::fprintf(stderr, "M90: unknown argument '%s' (try --help)\n",
                         Mostrato(argv[argc == 2 ? 1 : 2]).c_str());
        return 2;
    }
    static Emulatore emulatore;
    char errore[300];
    if (!emulatore.Carica(argv[1], errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    PostoPC posto;
    if (int esito = posto.Avvia()) return esito;
    emulatore.Esegui(posto.macchina(), posto.terminale().DescrittoreFine());
}
