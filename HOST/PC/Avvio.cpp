// The start of MORVIKB and MORVIK on a PC: the host settings, the terminal,
// the files and the clock, then the program's own main.
#include <cstdio>

#include "AvvioPC.h"
#include "Comando.h"
#include "Custodia.h"
#include "Variante.h"

int M90Main();

namespace {

const char* const Programma = M90_RECORD_FISSO ? "MORVIKB" : "MORVIK";

void Uso() {
    std::printf(
        "usage: %s [--help | --version]\n"
        "\n"
        "%s: barcode data collection of the M90 handheld terminal, on a PC. It runs\n"
        "in the current folder, which is the terminal's disk (%s, its\n"
        "backups, LOGO2.MAT), and shows the terminal's screen in this terminal.\n"
        "The program itself reads no arguments; it needs a terminal of at least\n"
        "22x12 characters.\n"
        "\n"
        "%s"
        "\n"
        "  --help     this text\n"
        "  --version  the package version\n"
        "\n"
        "See %s(1).\n",
        Programma, Programma, Custodia::Letture, UsoImpostazioni, Programma);
}

}  // namespace

// The host's start, as a PC program's: it answers --help and --version and
// refuses any other argument before anything is taken. The program itself,
// as on the handheld, reads no command line.
int main(int argc, char** argv) {
    if (argc > 1) {
        const bool comune = OpzioneComune(argv[1]);
        if (argc > 2 || !comune) return ArgomentoIgnoto(Programma, argv[comune ? 2 : 1]);
        return RispondiOpzione(argv[1], Programma, Uso);
    }
    PostoPC posto;
    if (int errore = posto.Avvia()) return errore;

    int stato = M90Main();
    posto.macchina().Termina(stato);
}
