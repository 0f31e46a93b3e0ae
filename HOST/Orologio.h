// The terminal clock behind the programs' clock read.
#pragma once
#include <ctime>

class Orologio {
public:
    virtual ~Orologio() = default;
    // The current time broken down into local time.
    virtual void Adesso(std::tm& t) = 0;
};
