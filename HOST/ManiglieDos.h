// The DOS handles of a program that calls DOS itself (the emulated
// terminal), and why its last DOS file call failed. The DOS service
// (Dos.cpp) keeps them; the machine holds them so that an end without a
// safe point can take them back.
#pragma once
#include "ServizioFile.h"

class ManiglieDos {
public:
    // Handle Prima + k is the table's k-th place; 0 to 4 are DOS's
    // standard handles.
    static constexpr int Prima = 5;
    static constexpr int Max = 16;

    // The open file of `maniglia`, or nullptr when it names none.
    FileAperto* Di(int maniglia) const;
    // A free handle, or -1 when every place is taken.
    int Libera() const;
    // `maniglia` (from Libera) now names `f`; nullptr frees it.
    void Metti(int maniglia, FileAperto* f);
    // How many are open.
    int Aperte() const;
    // Each one closed taking back what its open began (ServizioFile::Ritira).
    void Ritira(ServizioFile& file);

    // Why the last DOS file call failed, "" when it did not: a program
    // that ends right after it, having only said so on the screen, ends on
    // that failure (as FineProgramma does), and the end says it. Anything
    // else the program does in between forgets it.
    char fallo[128] = "";

private:
    FileAperto* file_[Max] = {};
};
