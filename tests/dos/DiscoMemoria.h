// A DOS disk in memory behind the runtime's handle calls (DOS/Maniglie.h),
// with the faults a real one shows: a full disk that takes only part of a
// write, a write refused, a close that fails.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct DiscoMemoria {
    std::map<std::string, std::string> file;
    // Bytes the disk still takes; a write that would grow a file beyond them
    // is cut short, as DOS reports a full disk (fewer bytes written, no
    // error), and a cut gives its bytes back. -1: no limit.
    long spazio = -1;
    int erroreScrittura = 0;  // a DOS error code every write gives, 0: none
    bool chiusuraFallisce = false;

    struct Aperto {
        std::string nome;
        int32_t posizione;
        int accesso;
    };
    std::map<int, Aperto> aperti;
};

// The disk the handle calls work on; a test starts with a fresh one.
DiscoMemoria& Disco();
