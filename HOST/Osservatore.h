// Sees every firmware call as it is made; tests and traces use it.
#pragma once
#include "Registri.h"

class Osservatore {
public:
    virtual ~Osservatore() = default;
    virtual void Interrupt(int numero, const Registri& r) = 0;
};
