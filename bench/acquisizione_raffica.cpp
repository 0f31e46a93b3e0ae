// A burst of codes written to the scanner FIFO at once: every one recorded,
// in order, and how many records a second.
#include <thread>

#include "BancoAcquisizione.h"
#include "Variante.h"

int main(int argc, char** argv) {
    int quante = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string raffica, atteso;
    for (int k = 0; k < quante; ++k) {
        std::string codice = "R" + std::to_string(k);
        raffica += codice + "\r\n";
        std::string record = codice;
#if M90_RECORD_FISSO
        record.resize(14, ' ');
#endif
        atteso += record + "\r\n";
    }
    double secondi, base;
    bool uguale;
    {
        BancoAcquisizione b;
        Orologio_::time_point inizio, fine;
        std::thread scanner([&] {
            inizio = Orologio_::now();
            b.Scrivi(raffica);
            while (b.file.chiusi.load(std::memory_order_acquire) < quante) std::this_thread::yield();
            fine = Orologio_::now();
            b.terminale.Premi(27);
        });
        b.terminale.Premi(0);
        AccumulaBarcode();
        scanner.join();
        secondi = Secondi(fine - inizio);
        FILE* f = std::fopen("LETTURE.TXT", "rb");
        std::string scritto;
        for (int c; f && (c = std::fgetc(f)) != EOF;) scritto += char(c);
        if (f) std::fclose(f);
        uguale = scritto == atteso;
        // Baseline: the same number of appends with an fsync each, directly.
        auto t = Orologio_::now();
        for (int k = 0; k < quante; ++k) {
            int fd = open("BASE.TXT", O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (write(fd, "R0            \r\n", 16) != 16) std::abort();
            fsync(fd);
            close(fd);
        }
        base = Secondi(Orologio_::now() - t);
    }
    double ritmo = quante / secondi;
    std::printf("burst of %d codes: %s, %.2f s, %.0f records/s (target >= 1000)\n", quante,
                uguale ? "all recorded in order" : "RECORDS MISSING OR OUT OF ORDER", secondi, ritmo);
    std::printf("  baseline append+fsync: %.0f records/s\n", quante / base);
    return uguale && ritmo >= 1000 ? 0 : 1;
}
