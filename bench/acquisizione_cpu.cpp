// Idle CPU of acquisition waiting for a key or a code, against a plain
// sleep and a busy poll measured the same way in the same run.
#include <thread>

#include "BancoAcquisizione.h"

int main(int argc, char** argv) {
    double durata = argc > 1 ? std::atof(argv[1]) : 10.0;
    auto misura = [](auto&& lavoro) {
        double cpu = SecondiCPU();
        auto t = Orologio_::now();
        lavoro();
        return (SecondiCPU() - cpu) / Secondi(Orologio_::now() - t);
    };
    auto attesa = std::chrono::duration<double>(durata);

    double sonno = misura([&] { std::this_thread::sleep_for(attesa); });
    double occupato = misura([&] {
        auto fine = Orologio_::now() + std::chrono::duration<double>(std::min(durata, 2.0));
        while (Orologio_::now() < fine) {
            pollfd p{0, 0, 0};
            poll(&p, 1, 0);
        }
    });
    double acquisizione;
    {
        BancoAcquisizione b;
        std::thread esc([&] {
            std::this_thread::sleep_for(attesa);
            b.terminale.Premi(27);
        });
        b.terminale.Premi(0);  // the key dropped at the start
        acquisizione = misura([] { AccumulaBarcode(); });
        esc.join();
    }
    std::printf("idle CPU over %.0f s, share of one core:\n", durata);
    std::printf("  sleep baseline      %6.3f %%\n", 100 * sonno);
    std::printf("  busy poll baseline  %6.3f %%\n", 100 * occupato);
    std::printf("  acquisition waiting %6.3f %%  (target < 1 %%)\n", 100 * acquisizione);
    return acquisizione < 0.01 ? 0 : 1;
}
