// What DOS makes of a bare name in the current folder: the name of a file,
// of a device, or nothing it would take. One rule for every form: the
// terminal's own runtime (DOS/Flussi.cpp), the PC's file service and the
// emulated terminal's DOS calls. Nothing here needs a library: the runtime
// is built freestanding.
//   a file:   1 to 8 characters, optionally a dot and 1 to 3 more, none of
//             them a control byte, a space, DEL or one of
//             " * + , / : ; < = > ? [ \ ] | (the wildcards, the separators
//             of paths and of the command line, the redirections);
//   a device: CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3 or CLOCK$, in
//             either case, with any extension or none (PRN.TXT is PRN):
//             DOS opens the device, and makes no file of the name.
#pragma once

enum class TipoNomeDos { File, Dispositivo, NonValido };

namespace nome_dos {

// The bytes a name may hold, one bit each: a table rather than a chain of
// tests, so that the emulated terminal translates one short block for a
// name's character instead of a branch for each byte refused.
struct Caratteri {
    unsigned char bit[32];
    constexpr Caratteri() : bit{} {
        for (int c = '!'; c < 0x100; ++c)
            if (c != 0x7F) bit[c >> 3] = static_cast<unsigned char>(bit[c >> 3] | 1 << (c & 7));
        for (const char* p = "\"*+,/:;<=>?[\\]|"; *p; ++p) {
            const int c = static_cast<unsigned char>(*p);
            bit[c >> 3] = static_cast<unsigned char>(bit[c >> 3] & ~(1 << (c & 7)));
        }
    }
};
inline constexpr Caratteri caratteri{};

inline bool CarattereDiNome(unsigned char c) { return (caratteri.bit[c >> 3] >> (c & 7)) & 1; }

// The first `n` characters of the name are one of DOS's devices. Their
// names are 3, 4 or 6 characters long: any other name is a file's at once.
inline bool Dispositivo(const char* nome, int n) {
    if (n != 3 && n != 4 && n != 6) return false;
    static const char* const dispositivi[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                              "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (const char* d : dispositivi) {
        int k = 0;
        for (; k < n && d[k]; ++k) {
            const char c = nome[k] >= 'a' && nome[k] <= 'z' ? char(nome[k] - 'a' + 'A') : nome[k];
            if (c != d[k]) break;
        }
        if (k == n && !d[k]) return true;
    }
    return false;
}

}  // namespace nome_dos

// The name's kind; `lunghezza` gets a file name's length. One copy of it in
// a program: the terminal's has one segment for its code and data. One pass
// whose only branch is the loop's own, and the verdict from what it counted:
// the emulated terminal translates each branch taken into a block of its own.
__attribute__((noinline)) inline TipoNomeDos TipoNome(const char* nome, int& lunghezza) {
    unsigned n = 0, buoni = 1, punti = 0, punto = 0;
    for (unsigned char c; (c = static_cast<unsigned char>(nome[n])) != 0; ++n) {
        const unsigned e = c == '.';
        buoni &= unsigned(nome_dos::CarattereDiNome(c)) | e;
        punti += e;
        punto += -e & n;  // where the dot is, when there is one
    }
    // Where there is no dot, the whole name is the base.
    const unsigned base = punto | (-unsigned(punti == 0) & n), estensione = n - base - 1;
    const bool file = buoni & (punti <= 1) & (base - 1 < 8) & ((punti == 0) | (estensione - 1 < 3));
    if (!file) return TipoNomeDos::NonValido;
    if (nome_dos::Dispositivo(nome, int(base))) return TipoNomeDos::Dispositivo;
    lunghezza = int(n);
    return TipoNomeDos::File;
}

inline TipoNomeDos TipoNome(const char* nome) {
    int lunghezza;
    return TipoNome(nome, lunghezza);
}

// The name of a file that DOS would make: its length; -1 for any other.
inline int LunghezzaNomeDos(const char* nome) {
    int lunghezza = -1;
    return TipoNome(nome, lunghezza) == TipoNomeDos::File ? lunghezza : -1;
}

inline bool NomeDos(const char* nome) { return LunghezzaNomeDos(nome) >= 0; }
