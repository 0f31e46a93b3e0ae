#include "Logo.h"

#include <cstring>

#include "../HOST/Console.h"
#include "../HOST/FileDos.h"
#include "../HOST/Registri.h"

void CaricaImmagineSmall(const char* NomeDelFile, unsigned char Videata[RIGHE_LOGO][BYTE_RIGA_LOGO]) {
    // Row by row, four bytes a store: on the terminal every store counts.
    for (int riga = 0; riga < RIGHE_LOGO; ++riga) std::memset(Videata[riga], 0, BYTE_RIGA_LOGO);

    FileDos* LeggiFile = ApriFile(NomeDelFile, "rb");
    if (!LeggiFile) return;
    for (int riga = 0; riga < RIGHE_LOGO; ++riga)
        for (int b = 0; b < BYTE_RIGA_LOGO; ++b) {
            int c = LeggiCarattere(LeggiFile);
            if (c < 0) {
                ChiudiFile(LeggiFile);
                return;
            }
            Videata[riga][b] = static_cast<unsigned char>(c);
        }
    ChiudiFile(LeggiFile);
}

void VisualizzaImmagineSmall(unsigned char Videata[RIGHE_LOGO][BYTE_RIGA_LOGO]) {
    PosizionaCursore(1, 1);
    // Graphic row: the firmware draws DS:BX as the next row of the picture.
    // One block for all the calls, only DS:BX changing from row to row.
    Registri r, out;
    r.ah(0x4F);
    for (int riga = 0; riga < RIGHE_LOGO_MOSTRATE; ++riga) {
        r.ds = Segmento(Videata[riga]);
        r.bx = Offset(Videata[riga]);
        Int86(0x10, r, out);
    }
}
