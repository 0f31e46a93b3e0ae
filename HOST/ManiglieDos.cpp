#include "ManiglieDos.h"

FileAperto* ManiglieDos::Di(int maniglia) const {
    const int k = maniglia - Prima;
    return k >= 0 && k < Max ? file_[k] : nullptr;
}

int ManiglieDos::Libera() const {
    for (int k = 0; k < Max; ++k)
        if (!file_[k]) return Prima + k;
    return -1;
}

void ManiglieDos::Metti(int maniglia, FileAperto* f) {
    const int k = maniglia - Prima;
    if (k >= 0 && k < Max) file_[k] = f;
}

int ManiglieDos::Aperte() const {
    int aperte = 0;
    for (FileAperto* f : file_)
        if (f) ++aperte;
    return aperte;
}

void ManiglieDos::Ritira(ServizioFile& file) {
    for (FileAperto*& f : file_)
        if (f) {
            file.Ritira(f);
            f = nullptr;
        }
}
