// The terminal clock as the programs read it.
#pragma once
#include <ctime>

// The current time broken down into local time: seconds, minutes, hours
// (0 to 23), day of the month, month (0 to 11), years since 1900, weekday
// (0 = Sunday).
void OraLocale(std::tm& t);
