// What every fuzz target shares: one bench for the whole run (a folder made
// once, the current folder, with the real PC file service behind one that
// fails when told to), a check that stops the run where an invariant
// breaks, and a small reader of the input.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/Banco.h"
#include "tests/FileGuasto.h"

// Made on the first input and kept: a fresh folder per input would cost
// more than the input itself. Each target removes its files after a run.
// The real files stand behind a service that fails only when told to.
inline FileGuasto& GuastoFuzz() {
    static FileGuasto g;
    return g;
}
inline Banco& BancoFuzz() {
    static Banco b(GuastoFuzz());
    return b;
}

// A broken invariant is a crash to the fuzzer: it keeps the input.
#define VERIFICA(cond)                                                                        \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

inline void Togli(const char* nome) { unlink(nome); }

// The input read from the front as a stream of small values; past its end
// every value is 0.
class Lettore {
public:
    Lettore(const uint8_t* dati, size_t n) : p_(dati), n_(n) {}
    uint8_t Byte() {
        if (!n_) return 0;
        --n_;
        return *p_++;
    }
    int32_t Intero() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | Byte();
        return static_cast<int32_t>(v);
    }
    std::string Resto() {
        std::string s(reinterpret_cast<const char*>(p_), n_);
        p_ += n_, n_ = 0;
        return s;
    }
    bool Finito() const { return n_ == 0; }

private:
    const uint8_t* p_;
    size_t n_;
};
