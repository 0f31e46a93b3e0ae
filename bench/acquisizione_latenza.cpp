// From a code written to the scanner FIFO to its record synced in
// LETTURE.TXT, one code at a time; a bare write+fsync of the same record
// in the same folder is the baseline.
#include <thread>
#include <vector>

#include "BancoAcquisizione.h"

namespace {

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int quante = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::vector<double> ms, base;
    {
        BancoAcquisizione b;
        std::thread scanner([&] {
            for (int k = 0; k < quante; ++k) {
                long prima = b.file.chiusi.load(std::memory_order_acquire);
                auto t = Orologio_::now();
                b.Scrivi("LAT" + std::to_string(k) + "\n");
                while (b.file.chiusi.load(std::memory_order_acquire) == prima) std::this_thread::yield();
                ms.push_back(1000 * Secondi(Orologio_::now() - t));
            }
            b.terminale.Premi(27);
        });
        b.terminale.Premi(0);
        AccumulaBarcode();
        scanner.join();
        // The same record appended and synced directly, as many times.
        for (int k = 0; k < quante; ++k) {
            auto t = Orologio_::now();
            int fd = open("BASE.TXT", O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (write(fd, "LAT0          \r\n", 16) != 16) std::abort();
            fsync(fd);
            close(fd);
            base.push_back(1000 * Secondi(Orologio_::now() - t));
        }
    }
    double p50 = Percentile(ms, 0.50), p99 = Percentile(ms, 0.99);
    std::printf("scan to synced record over %d scans: p50 %.2f ms, p99 %.2f ms (target p99 < 15 ms)\n", quante, p50,
                p99);
    std::printf("  baseline append+fsync:  p50 %.2f ms, p99 %.2f ms\n", Percentile(base, 0.5), Percentile(base, 0.99));
    return p99 < 15 ? 0 : 1;
}
