// The floor of a clock: sleeps to each change of the wall-clock second and
// writes the new time to standard output at once, N times.
// Usage: floor_secondo N
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int volte = argc > 1 ? std::atoi(argv[1]) : 30;
    for (int k = 0; k < volte; ++k) {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        timespec prossimo{t.tv_sec + 1, 0};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &prossimo, nullptr) != 0) {
        }
        clock_gettime(CLOCK_REALTIME, &t);
        time_t s = t.tv_sec;
        tm ora;
        localtime_r(&s, &ora);
        char testo[32];
        int n = std::snprintf(testo, sizeof testo, "\r Ora: %02d:%02d:%02d", ora.tm_hour, ora.tm_min, ora.tm_sec);
        if (write(STDOUT_FILENO, testo, size_t(n)) != n) return 1;
    }
    return 0;
}
