#include "OrologioPC.h"

#include <ctime>

void OrologioPC::Adesso(std::tm& t) {
    // Not time(): it reads the kernel's coarse clock, which turns the second
    // some milliseconds late, and a live clock would show that lag.
    timespec adesso;
    clock_gettime(CLOCK_REALTIME, &adesso);
    std::time_t secondi = adesso.tv_sec;
    localtime_r(&secondi, &t);
}
