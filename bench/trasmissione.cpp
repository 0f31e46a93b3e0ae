// One transmission as the program runs it, from the current folder, for
// bench/trasmissione.sh: the filtered copy, the C-Kermit server, the names
// put back.
//   trasmissione tcp PORT | trasmissione linea DEVICE SPEED
//   trasmissione comandi [DEVICE SPEED]   prints the server's commands
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HOST/FileDos.h"
#include "HOST/PC/FileDosPosix.h"
#include "HOST/PC/Kermit.h"
#include "MAGAZ/Trasmissione.h"

namespace {

// No keypad: the wait sleeps on the server's output only.
class SoloAttesa : public Terminale {
public:
    void Aggiorna(const Macchina&) override {}
    bool Attendi(Macchina& m, int ms) override {
        for (Sorgente* s : m.sorgenti)
            if (s && s->Descrittore() >= 0) {
                pollfd p{s->Descrittore(), POLLIN, 0};
                if (poll(&p, 1, ms) > 0) s->Pronta(m);
                return false;
            }
        poll(nullptr, 0, ms);
        return false;
    }
    int Prendi(Macchina&) override { return 0; }
    void Tono(Macchina&, int, int) override {}
    [[noreturn]] void Termina(const Macchina&, int stato) override { std::exit(stato); }
};

class Fermo : public Orologio {
public:
    void Adesso(std::tm& t) override { t = std::tm{}; }
};

}  // namespace

int main(int argc, char** argv) {
    Impostazioni i;
    i.timeoutKermit = 30;
    if (argc >= 2 && !std::strcmp(argv[1], "comandi")) {
        std::string testo;
        if (!KermitPC::Comandi(testo, argc >= 4 ? argv[2] : nullptr, argc >= 4 ? std::atol(argv[3]) : 0,
                               i.timeoutKermit))
            return 2;
        std::puts(testo.c_str());
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "tcp")) {
        i.portaKermit = std::atol(argv[2]);
    } else if (argc == 4 && !std::strcmp(argv[1], "linea")) {
        i.lineaKermit = argv[2];
        i.velocitaKermit = std::atol(argv[3]);
    } else {
        std::fputs("usage: trasmissione tcp PORT | linea DEVICE SPEED | comandi [DEVICE SPEED]\n", stderr);
        return 2;
    }
    SoloAttesa terminale;
    FileDosPosix file;
    Fermo orologio;
    Macchina m(terminale, file, orologio);
    UsaMacchina(&m);
    KermitPC kermit(i);
    m.kermit = &kermit;
    FiltraLetture();
    return 0;
}
