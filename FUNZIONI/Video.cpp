#include "Video.h"

void DisegnaVideata(const char* const Videata[8]) {
    PosizionaCursore(1, 1);
    for (int riga = 0; riga < 8; ++riga) Stampa("%s", Videata[riga]);
}
