// The readings file's two costs, each against a floor measured in the same
// run on the same disk:
//   append: one ScriviRecord against open + write + fsync + close of the
//           same 16 bytes made directly;
//   count:  ContaRecord of a 1,000,000-record file against `wc -l` of it,
//           and the peak memory of a count of that file against a count of
//           a file of ten records.
// Usage: record FOLDER   (a folder on the disk to measure; left empty)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Banco.h"
#include "MAGAZ/Record.h"

extern char** environ;

namespace {

using Orologio_ = std::chrono::steady_clock;

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Adesso() { return std::chrono::duration<double>(Orologio_::now().time_since_epoch()).count(); }

// The floor of one append: the system calls it cannot do without.
void AppendDiretto(const char* nome, const char* dati, size_t n) {
    int fd = open(nome, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, dati, n) != ssize_t(n) || fsync(fd) != 0) std::perror("floor append");
    close(fd);
}

double TempoWc(const char* nome) {
    char wc[] = "wc", l[] = "-l";
    char* argomenti[] = {wc, l, const_cast<char*>(nome), nullptr};
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, 1, "/dev/null", O_WRONLY, 0);
    double t0 = Adesso();
    pid_t pid;
    if (posix_spawnp(&pid, "wc", &azioni, nullptr, argomenti, environ) != 0) {
        std::perror("wc");
        return -1;
    }
    int stato;
    waitpid(pid, &stato, 0);
    double t = Adesso() - t0;
    posix_spawn_file_actions_destroy(&azioni);
    return t;
}

// Peak resident memory, in KiB, of a child that counts `nome`.
long MemoriaConteggio(const char* nome) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        volatile long n = ContaRecord(nome, '\n');
        (void)n;
        _exit(0);
    }
    int stato;
    struct rusage uso {};
    wait4(pid, &stato, 0, &uso);
    return uso.ru_maxrss;
}

void ScriviFileDiRecord(const char* nome, long quanti) {
    static const char record[] = "0123456789ABCD\r\n";
    char blocco[16 * 4096];
    for (size_t k = 0; k < sizeof blocco; k += 16) std::memcpy(blocco + k, record, 16);
    int fd = open(nome, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (long fatti = 0; fatti < quanti;) {
        long ora = std::min<long>(quanti - fatti, 4096);
        if (write(fd, blocco, size_t(ora) * 16) != ssize_t(ora) * 16) std::perror("write");
        fatti += ora;
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: record FOLDER\n");
        return 2;
    }
    TerminaleCopione terminale;
    FileDosPosix file;
    OrologioCopione orologio;
    Macchina m{terminale, file, orologio};
    UsaMacchina(&m);
    bool riuscito = true;

    // Append: the two interleaved, one call each in turn, so that a slow
    // moment of the disk falls on both alike.
    char szBuffer[130] = "ABCDEFGHIJKLMN";
    const int giri = 600;
    std::vector<double> record, diretto;
    ScriviRecord(szBuffer);
    AppendDiretto("DIRETTO.TXT", "ABCDEFGHIJKLMN\r\n", 16);
    for (int k = 0; k < giri; ++k) {
        double t0 = Adesso();
        if (!ScriviRecord(szBuffer)) riuscito = false;
        double t1 = Adesso();
        AppendDiretto("DIRETTO.TXT", "ABCDEFGHIJKLMN\r\n", 16);
        double t2 = Adesso();
        record.push_back(t1 - t0);
        diretto.push_back(t2 - t1);
    }
    double mRecord = Mediana(record), mDiretto = Mediana(diretto);
    double rAppend = mRecord / mDiretto;
    std::printf(
        "append: ScriviRecord %.1f us, open+write+fsync+close %.1f us (medians of %d), ratio %.2f (target <= 1.3)\n",
        mRecord * 1e6, mDiretto * 1e6, giri, rAppend);
    if (ContaRecord("LETTURE.TXT", '\n') != giri + 1) riuscito = false;
    unlink("LETTURE.TXT");
    unlink("DIRETTO.TXT");

    // Count: a file in the page cache, both read it whole.
    const long righe = 1000000;
    ScriviFileDiRecord("LETTURE.TXT", righe);
    TempoWc("LETTURE.TXT");
    std::vector<double> conta, wc;
    for (int k = 0; k < 9; ++k) {
        double t0 = Adesso();
        long n = ContaRecord("LETTURE.TXT", '\n');
        conta.push_back(Adesso() - t0);
        if (n != righe) riuscito = false;
        wc.push_back(TempoWc("LETTURE.TXT"));
    }
    double mConta = Mediana(conta), mWc = Mediana(wc);
    double rConta = mConta / mWc;
    std::printf(
        "count: ContaRecord %.1f ms, wc -l %.1f ms (medians of 9, 1,000,000 records, 16 MB), ratio %.2f (targets < 100 ms, <= 4)\n",
        mConta * 1e3, mWc * 1e3, rConta);

    ScriviFileDiRecord("POCHI.TXT", 10);
    long piccolo = MemoriaConteggio("POCHI.TXT"), grande = MemoriaConteggio("LETTURE.TXT");
    std::printf("count memory: peak %ld KiB for 10 records, %ld KiB for 1,000,000 (growth %ld KiB, target < 64)\n",
                piccolo, grande, grande - piccolo);
    unlink("LETTURE.TXT");
    unlink("POCHI.TXT");

    if (!riuscito) std::printf("FAILED: a record was not written or a count was wrong\n");
    bool obiettivi = rAppend <= 1.3 && mConta < 0.100 && rConta <= 4 && grande - piccolo < 64;
    std::printf("%s\n", obiettivi ? "targets met" : "TARGET MISSED");
    UsaMacchina(nullptr);
    return riuscito && obiettivi ? 0 : 1;
}
