// The DOS stream reader of the PC file service on arbitrary file bytes: what
// "rb" and "rt" give, read a character at a time, a block at a time and in
// any mix of the two, against the plain rules of a DOS text file (no CR comes
// out, the first 0x1A ends the data, every other byte in order), and the
// count of a byte over the same stream.
#include <cstring>
#include <memory>

#include "Ambiente.h"
#include "HOST/FileDos.h"
#include "MAGAZ/Record.h"

namespace {

const char Nome[] = "DATI.TXT";

std::string ComeTesto(const std::string& d) {
    std::string t;
    for (char c : d) {
        if (c == 0x1A) break;
        if (c != '\r') t += c;
    }
    return t;
}

// Sizes around the edges of the reader's own blocks (16-byte steps, 4096
// bytes read as stored at a time).
const int Misure[] = {1, 2, 3, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 100, 512, 4095, 4096, 4097, 9000};

// The plan of one mixed read: the generator is seeded by the input, so the
// same input reads the same way.
struct Piano {
    uint32_t stato;
    uint32_t Prossimo() {
        stato ^= stato << 13, stato ^= stato >> 17, stato ^= stato << 5;
        return stato;
    }
};

// Reads the whole stream by characters: every byte before the end, and once
// the end is met it stays met.
std::string PerCaratteri(const char* modo) {
    FileDos* f = ApriFile(Nome, modo);
    VERIFICA(f);
    std::string letti;
    for (int c; (c = LeggiCarattere(f)) >= 0;) {
        VERIFICA(c <= 0xFF);
        // A reader that stops at the indicator must not lose this byte.
        VERIFICA(!FineFile(f));
        letti += static_cast<char>(c);
    }
    VERIFICA(FineFile(f));
    VERIFICA(LeggiCarattere(f) == -1);
    char b[4];
    VERIFICA(LeggiBlocco(b, sizeof b, f) == 0);
    VERIFICA(ChiudiFile(f) == 0);
    return letti;
}

std::string Misto(const char* modo, Piano& piano, bool soloBlocchi) {
    FileDos* f = ApriFile(Nome, modo);
    VERIFICA(f);
    std::string letti;
    for (;;) {
        uint32_t r = piano.Prossimo();
        if (!soloBlocchi && r % 3 == 0) {
            int c = LeggiCarattere(f);
            if (c < 0) break;
            letti += static_cast<char>(c);
            continue;
        }
        int quanti = Misure[(r >> 8) % (sizeof Misure / sizeof Misure[0])];
        // Exactly as large as asked: a write past it is caught.
        std::unique_ptr<char[]> blocco(new char[static_cast<size_t>(quanti)]);
        int n = LeggiBlocco(blocco.get(), quanti, f);
        VERIFICA(n >= 0 && n <= quanti);
        if (n == 0) {
            VERIFICA(FineFile(f));
            break;
        }
        letti.append(blocco.get(), static_cast<size_t>(n));
    }
    VERIFICA(FineFile(f));
    VERIFICA(LeggiCarattere(f) == -1);
    VERIFICA(ChiudiFile(f) == 0);
    return letti;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
    BancoFuzz();
    Lettore in(dati, n);
    Piano piano{static_cast<uint32_t>(in.Intero()) | 1u};
    char cercato = static_cast<char>(in.Byte());
    std::string contenuto = in.Resto();
    {
        std::FILE* f = std::fopen(Nome, "wb");
        VERIFICA(f);
        VERIFICA(std::fwrite(contenuto.data(), 1, contenuto.size(), f) == contenuto.size());
        VERIFICA(std::fclose(f) == 0);
    }
    const std::string testo = ComeTesto(contenuto);

    VERIFICA(PerCaratteri("rb") == contenuto);
    VERIFICA(PerCaratteri("rt") == testo);
    VERIFICA(Misto("rt", piano, false) == testo);
    VERIFICA(Misto("rt", piano, true) == testo);
    VERIFICA(Misto("rb", piano, false) == contenuto);

    long attesi = 0;
    for (char c : testo) attesi += c == cercato;
    VERIFICA(ContaRecord(Nome, cercato) == attesi);

    VERIFICA(M90().file.Aperti() == 0);
    Togli(Nome);
    return 0;
}
