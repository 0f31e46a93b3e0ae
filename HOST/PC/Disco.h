// The disk is one terminal's: a program takes its folder for as long as it
// runs, and a second one started in the same folder is refused before it
// writes anything (two of them would append over each other's readings).
#pragma once
#include <cstddef>

// The file in the folder that holds the lock: no DOS name (it starts with a
// dot), so that no program on the terminal, and no PC through the transfer,
// ever sees or touches it. It stays, empty, between runs.
extern const char* const FileDelDisco;

class Disco {
public:
    // Takes the current folder. False when another program holds it, with
    // one line in `errore` naming that program's process id. A folder where
    // the lock cannot be had at all (read-only and never locked before, a
    // file system without locks) is taken without one: nothing is refused
    // for the lack of a lock.
    bool Prendi(char* errore, size_t spazio);

    Disco() = default;
    Disco(const Disco&) = delete;
    Disco& operator=(const Disco&) = delete;
    ~Disco();

private:
    int fd_ = -1;
};
