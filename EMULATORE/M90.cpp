// The emulated terminal on a PC: `M90 FILE.COM` runs one of the terminal's
// own .COM programs in an emulated CPU, on the same machine, settings, PC
// terminal, scanner line, Kermit server and sound as the native programs,
// in the current folder as the terminal's disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AvvioPC.h"
#include "Comando.h"
#include "Emulatore.h"

namespace {

void Uso() {
    std::printf(
        "usage: M90 [OPTION]... FILE.COM | --help | --version\n"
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
        "  --version  the package version\n"
        "\n"
        "Options of the program's run, for tests:\n"
        "  --memory KIB          the memory DOS gives the program, its prefix\n"
        "                        included: 4 to 64 KiB in steps of 4 (64)\n"
        "  --critical-error FN[:N]  the N-th (1st) call of INT 21h function FN\n"
        "                        (hex) meets a critical error: a write writes\n"
        "                        half its bytes, then the program's INT 24h\n"
        "                        handler is called as DOS calls it\n"
        "  --ctrl-break FN[:N]   DOS sees Ctrl-Break at the N-th (1st) call of\n"
        "                        INT 21h function FN (hex): the program's\n"
        "                        INT 23h handler is called before the call\n",
        UsoImpostazioni);
}

// "FN[:N]": a function number in hex, 00 to FF, and a count from 1.
bool Scatto(const char* testo, int& funzione, int& volta) {
    char* fine = nullptr;
    const long f = std::strtol(testo, &fine, 16);
    if (fine == testo || f < 0 || f > 0xFF) return false;
    long n = 1;
    if (*fine == ':') {
        const char* numero = fine + 1;
        n = std::strtol(numero, &fine, 10);
        if (fine == numero || n < 1 || n > 1000000) return false;
    }
    if (*fine) return false;
    funzione = int(f);
    volta = int(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && OpzioneComune(argv[1])) return RispondiOpzione(argv[1], "M90", Uso);
    static Emulatore emulatore;
    int k = 1;
    for (; k + 1 < argc && argv[k][0] == '-'; k += 2) {
        const char* opzione = argv[k];
        const char* valore = argv[k + 1];
        int funzione = 0, volta = 0;
        char* fine = nullptr;
        if (!std::strcmp(opzione, "--memory")) {
            const long kib = std::strtol(valore, &fine, 10);
            if (fine == valore || *fine || kib < 4 || kib > 64 || kib % 4) {
                std::fprintf(stderr, "M90: --memory %s: 4 to 64 KiB in steps of 4 (try --help)\n",
                             Mostrato(valore).c_str());
                return 2;
            }
            emulatore.Blocco(uint32_t(kib) * 1024);
        } else if (!std::strcmp(opzione, "--critical-error") || !std::strcmp(opzione, "--ctrl-break")) {
            if (!Scatto(valore, funzione, volta)) {
                std::fprintf(stderr, "M90: %s %s: a function in hex and a count, FN[:N] (try --help)\n", opzione,
                             Mostrato(valore).c_str());
                return 2;
            }
            if (opzione[2] == 'c' && opzione[3] == 'r')
                emulatore.CriticoSu(funzione, volta);
            else
                emulatore.InterruzioneSu(funzione, volta);
        } else {
            break;
        }
    }
    if (k != argc - 1 || argv[k][0] == '-' || !argv[k][0]) {
        if (k < argc) return ArgomentoIgnoto("M90", argv[k < argc - 1 ? k + 1 : k]);
        std::fputs("M90: no program to run: M90 FILE.COM (try --help)\n", stderr);
        return 2;
    }
    char errore[300];
    if (!emulatore.Carica(argv[k], errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    // The CPU first: a library that cannot start leaves the terminal as it was.
    if (!emulatore.Prepara(errore, sizeof errore)) {
        std::fprintf(stderr, "%s\n", errore);
        return 2;
    }
    PostoPC posto;
    if (int esito = posto.Avvia()) return esito;
    emulatore.Esegui(posto.macchina(), posto.terminale().DescrittoreFine());
}
