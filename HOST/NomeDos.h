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

inline bool CarattereDiNome(unsigned char c) {
    if (c <= ' ' || c == 0x7F) return false;
    switch (c) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|': return false;
    default: return true;
    }
}

// The first `n` characters of the name are one of DOS's devices.
inline bool Dispositivo(const char* nome, int n) {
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
// a program: the terminal's has one segment for its code and data.
__attribute__((noinline)) inline TipoNomeDos TipoNome(const char* nome, int& lunghezza) {
    int base = 0, estensione = -1;
    const char* p = nome;
    for (; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '.') {
            if (estensione >= 0 || base == 0) return TipoNomeDos::NonValido;
            estensione = 0;
            continue;
        }
        if (!nome_dos::CarattereDiNome(c)) return TipoNomeDos::NonValido;
        if (estensione >= 0) {
            if (++estensione > 3) return TipoNomeDos::NonValido;
        } else if (++base > 8) {
            return TipoNomeDos::NonValido;
        }
    }
    if (base == 0 || estensione == 0) return TipoNomeDos::NonValido;
    if (nome_dos::Dispositivo(nome, base)) return TipoNomeDos::Dispositivo;
    lunghezza = int(p - nome);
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
