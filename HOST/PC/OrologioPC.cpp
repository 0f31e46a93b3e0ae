#include "OrologioPC.h"

#include <ctime>

void OrologioPC::Adesso(std::tm& t) {
    std::time_t adesso = std::time(nullptr);
    localtime_r(&adesso, &t);
}
