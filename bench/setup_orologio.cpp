// The setup page left open with the PC's real clock: how much of one core
// its poll loop takes, against a loop that only sleeps as the terminal's
// wait does, and how long after the change of the second the new seconds
// reach the LCD.
//
// Usage: setup_orologio [SECONDS_OPEN [SECONDS_BASELINE]]   (default 20 10)
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "HOST/Console.h"
#include "HOST/FileDos.h"
#include "HOST/PC/FileDosPosix.h"
#include "HOST/Macchina.h"
#include "HOST/PC/OrologioPC.h"
#include "MORVIKB/Setup.h"

namespace {

double Secondi(clockid_t orologio) {
    timespec t;
    clock_gettime(orologio, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double CpuProcesso() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// No keys until the time is up, then ESC. Every wait sleeps in the kernel
// as the PC terminal's does when nothing arrives; every picture is looked
// at for a change of the seconds on line 1.
class TerminaleMisura : public Terminale {
public:
    explicit TerminaleMisura(double durata) : fine(Secondi(CLOCK_MONOTONIC) + durata) {}

    void Aggiorna(const Macchina& m) override {
        const unsigned char* l = m.schermo.Linea(1);
        if (l[11] != ':' || l[12] < '0' || l[12] > '9' || l[13] < '0' || l[13] > '9') return;
        int secondo = (l[12] - '0') * 10 + (l[13] - '0');
        if (secondo == ultimo) return;
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        if (ultimo >= 0) {
            // Time since the start of the second now shown; the real clock
            // may already be a second on when the coarse clock lags behind.
            long avanti = ((long(t.tv_sec) % 60) - secondo + 60) % 60;
            ritardi.push_back(double(avanti) * 1000.0 + double(t.tv_nsec) * 1e-6);
            if ((ultimo + 1) % 60 != secondo) ++saltati;
        }
        ultimo = secondo;
    }
    bool Attendi(Macchina&, int ms) override {
        if (Secondi(CLOCK_MONOTONIC) >= fine) return true;
        poll(nullptr, 0, ms < 0 ? 1000 : ms);
        return false;
    }
    int Prendi(Macchina&) override { return 27; }
    void Tono(Macchina&, int, int) override {}
    [[noreturn]] void Termina(const Macchina&, int stato) override { std::exit(stato); }

    double fine;
    int ultimo = -1;
    int saltati = 0;
    std::vector<double> ritardi;  // ms
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t k = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    double aperta = argc > 1 ? std::atof(argv[1]) : 20;
    double base = argc > 2 ? std::atof(argv[2]) : 10;
    FileDosPosix file;
    OrologioPC orologio;

    // Baseline: the same sleeping waits, nothing else.
    double cpuBase, muroBase;
    {
        TerminaleMisura t(base);
        Macchina m(t, file, orologio);
        UsaMacchina(&m);
        double c0 = CpuProcesso(), w0 = Secondi(CLOCK_MONOTONIC);
        while (!TastoPremuto()) {
        }
        cpuBase = CpuProcesso() - c0, muroBase = Secondi(CLOCK_MONOTONIC) - w0;
        UsaMacchina(nullptr);
    }

    TerminaleMisura t(aperta);
    Macchina m(t, file, orologio);
    UsaMacchina(&m);
    short conta = 0;
    double c0 = CpuProcesso(), w0 = Secondi(CLOCK_MONOTONIC);
    VisualizzaSetup(&conta);
    double cpu = CpuProcesso() - c0, muro = Secondi(CLOCK_MONOTONIC) - w0;
    UsaMacchina(nullptr);

    double quota = 100.0 * cpu / muro, quotaBase = 100.0 * cpuBase / muroBase;
    std::printf("page open %.1f s: CPU %.3f%% of one core (%.3f s)\n", muro, quota, cpu);
    std::printf("sleep baseline %.1f s: CPU %.3f%% of one core; page / baseline %.2f\n", muroBase, quotaBase,
                quotaBase > 0 ? quota / quotaBase : 0.0);
    std::printf("clock drawn after the change of the second, %zu changes: p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
                "seconds skipped %d\n",
                t.ritardi.size(), Percentile(t.ritardi, 0.5), Percentile(t.ritardi, 0.99),
                t.ritardi.empty() ? 0.0 : *std::max_element(t.ritardi.begin(), t.ritardi.end()), t.saltati);
    bool ok = quota < 1.0 && !t.ritardi.empty() && *std::max_element(t.ritardi.begin(), t.ritardi.end()) < 20.0 &&
              t.saltati == 0;
    std::printf("%s (targets: CPU under 1%%, every second drawn within 20 ms)\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
