// The console and the LCD model under arbitrary output: cursor moves to any
// position, on the screen or far off it, and formatted output of arbitrary
// bytes through every directive the console knows. After every call the
// cursor is on the screen and the cells are those of a plain model of the
// wrap, line-end and scroll rules.
#include <cstring>

#include "Ambiente.h"
#include "HOST/Console.h"

namespace {

// The rules as the programs rely on them, written out cell by cell.
struct Modello {
    unsigned char celle[Schermo::Righe][Schermo::Colonne];
    int colonna = 1, riga = 1;

    Modello() { std::memset(celle, ' ', sizeof celle); }
    void ACapo() {
        colonna = 1;
        if (riga < Schermo::Righe) {
            ++riga;
            return;
        }
        for (int r = 0; r + 1 < Schermo::Righe; ++r) std::memcpy(celle[r], celle[r + 1], Schermo::Colonne);
        std::memset(celle[Schermo::Righe - 1], ' ', Schermo::Colonne);
    }
    void Scrivi(unsigned char c) {
        if (c == '\n') return ACapo();
        celle[riga - 1][colonna - 1] = c;
        if (colonna == Schermo::Colonne)
            ACapo();
        else
            ++colonna;
    }
    void Scrivi(const std::string& s) {
        for (char c : s) Scrivi(static_cast<unsigned char>(c));
    }
    // Positions off the screen land on its nearest edge.
    void Posiziona(int c, int r) {
        colonna = c < 1 ? 1 : c > Schermo::Colonne ? Schermo::Colonne : c;
        riga = r < 1 ? 1 : r > Schermo::Righe ? Schermo::Righe : r;
    }
};

void Confronta(const Schermo& s, const Modello& m) {
    VERIFICA(s.Colonna() >= 1 && s.Colonna() <= Schermo::Colonne);
    VERIFICA(s.Riga() >= 1 && s.Riga() <= Schermo::Righe);
    VERIFICA(s.Colonna() == m.colonna && s.Riga() == m.riga);
    for (int r = 1; r <= Schermo::Righe; ++r) VERIFICA(std::memcmp(s.Linea(r), m.celle[r - 1], Schermo::Colonne) == 0);
}

// Text around a directive: any byte but the zero that ends the format and
// the '%' that starts a directive, "\n" included.
std::string Letterale(Lettore& in, int massimo) {
    std::string s;
    for (int k = in.Byte() % (massimo + 1); k > 0; --k) {
        char c = static_cast<char>(in.Byte());
        if (c != 0 && c != '%') s += c;
    }
    return s;
}

// A position near the screen, or any int at all.
int Coordinata(Lettore& in) {
    uint8_t modo = in.Byte();
    return modo & 1 ? in.Intero() : int(modo >> 1) % 26 - 3;
}

void Stampa1(Lettore& in, Modello& atteso) {
    static const char* const Direttive[] = {"%c", "%s", "%02d", "%04d", "%d", "%%", ""};
    const char* direttiva = Direttive[in.Byte() % (sizeof Direttive / sizeof Direttive[0])];
    const std::string prima = Letterale(in, 24), dopo = Letterale(in, 24);
    const std::string formato = prima + direttiva + dopo;
    const char* f = formato.c_str();
    atteso.Scrivi(prima);
    if (!std::strcmp(direttiva, "%c")) {
        int c = in.Intero();
        Stampa(f, c);
        atteso.Scrivi(static_cast<unsigned char>(c));
    } else if (!std::strcmp(direttiva, "%s")) {
        std::string testo = Letterale(in, 60);
        Stampa(f, testo.c_str());
        atteso.Scrivi(testo);
    } else if (direttiva[0] == '%' && direttiva[1] != '%') {
        int v = in.Intero();
        Stampa(f, v);
        char cifre[16];
        std::snprintf(cifre, sizeof cifre, direttiva, v);
        atteso.Scrivi(cifre);
    } else {
        Stampa(f, 0);
        atteso.Scrivi(direttiva[0] ? "%" : "");
    }
    atteso.Scrivi(dopo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
    Banco& b = BancoFuzz();
    b.m.schermo = Schermo();
    Modello atteso;
    Lettore in(dati, n);
    for (int passo = 0; passo < 200 && !in.Finito(); ++passo) {
        switch (in.Byte() % 3) {
        case 0: {
            int colonna = Coordinata(in), riga = Coordinata(in);
            PosizionaCursore(colonna, riga);
            atteso.Posiziona(colonna, riga);
            break;
        }
        case 1: Stampa1(in, atteso); break;
        case 2: {
            // The logo's rows go to the picture, beside the cells.
            unsigned char riga[Schermo::ByteRigaGrafica];
            for (unsigned char& c : riga) c = in.Byte();
            b.m.schermo.RigaGrafica(riga);
            break;
        }
        }
        Confronta(b.m.schermo, atteso);
    }
    return 0;
}
