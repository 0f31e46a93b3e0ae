// The PC's local time as the terminal clock.
#pragma once
#include "Macchina.h"

class OrologioPC : public Orologio {
public:
    void Adesso(std::tm& t) override;
};
