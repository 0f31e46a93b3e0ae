// The Kermit server's command text from any serial line name and any speed
// and timeout. A name the builder takes is one plain path of at most 200
// bytes; it then stands once, whole, as the argument of SET LINE, and the
// text cut at ", " is exactly the fixed commands: nothing a name holds can
// add, end or change one. A name it refuses leaves the text empty.
//
// Input: byte 0 chooses a line (odd) or TCP (even); bytes 1-8 the speed and
// 9-16 the timeout (as far as the input goes, the rest zero); what follows is
// the line name, up to its first zero byte as C strings go.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HOST/PC/Kermit.h"

namespace {

// The rule, told apart from the builder's own.
bool Ammesso(const std::string& linea) {
    if (linea.empty() || linea.size() > 200) return false;
    const std::string ammessi = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+:@";
    for (char c : linea)
        if (ammessi.find(c) == std::string::npos) return false;
    return true;
}

std::vector<std::string> Taglia(const std::string& testo) {
    std::vector<std::string> pezzi;
    size_t inizio = 0;
    for (size_t dove; (dove = testo.find(", ", inizio)) != std::string::npos; inizio = dove + 2)
        pezzi.push_back(testo.substr(inizio, dove - inizio));
    pezzi.push_back(testo.substr(inizio));
    return pezzi;
}

// A command PREFIX NUMBER SUFFIX with the number from minimo to massimo,
// written as std::to_string writes it.
bool Numero(const std::string& pezzo, const std::string& prefisso, const std::string& suffisso, long minimo,
            long massimo) {
    if (pezzo.size() <= prefisso.size() + suffisso.size() || pezzo.compare(0, prefisso.size(), prefisso) != 0 ||
        pezzo.compare(pezzo.size() - suffisso.size(), suffisso.size(), suffisso) != 0)
        return false;
    const std::string cifre = pezzo.substr(prefisso.size(), pezzo.size() - prefisso.size() - suffisso.size());
    if (cifre.size() > 6 || cifre.find_first_not_of("0123456789") != std::string::npos) return false;
    const long n = std::atol(cifre.c_str());
    return std::to_string(n) == cifre && n >= minimo && n <= massimo;
}

void Controlla(bool vero, const char* cosa) {
    if (!vero) {
        std::fprintf(stderr, "invariant broken: %s\n", cosa);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dati, size_t n) {
    bool seriale = n > 0 && (dati[0] & 1);
    int64_t numeri[2] = {};
    if (n > 1) std::memcpy(numeri, dati + 1, n - 1 < sizeof numeri ? n - 1 : sizeof numeri);
    const long velocita = long(numeri[0]), timeout = long(numeri[1]);
    const size_t resto = n > 1 + sizeof numeri ? 1 + sizeof numeri : n;
    std::string linea(reinterpret_cast<const char*>(dati) + resto, n - resto);
    linea = linea.c_str();  // up to the first zero byte

    std::string testo = "gia scritto";
    bool preso = KermitPC::Comandi(testo, "/tmp/m90-kermit-AbC123/registro", seriale ? linea.c_str() : nullptr,
                                   velocita, timeout);
    if (seriale && !Ammesso(linea)) {
        Controlla(!preso, "a line outside the rule was taken");
        Controlla(testo.empty(), "a refused line left text behind");
        return 0;
    }
    Controlla(preso, "a plain line was refused");

    std::vector<std::string> attesi = {"log transactions /tmp/m90-kermit-AbC123/registro"};
    if (seriale) {
        for (const char* c : {"set modem type none", "", "", "set carrier-watch off", "set flow none"})
            attesi.push_back(c);
        attesi[2] = "set line " + linea;
        attesi[3] = "set speed " + std::to_string(velocita);
    } else {
        attesi.push_back("set reliable on");
        attesi.push_back("set streaming on");
    }
    for (const char* c :
         {"set root .", "disable all", "enable get", "enable retrieve", "enable delete", "enable directory",
          "enable finish", "enable bye", "set file type binary", "set transfer mode manual", "set file patterns off"})
        attesi.push_back(c);
    std::vector<std::string> pezzi = Taglia(testo);
    if (seriale) {
        // Sized to the line: a packet length and waits within bounds, the
        // rest fixed.
        Controlla(pezzi.size() == attesi.size() + 8, "the text is not exactly the fixed commands");
        const size_t p = attesi.size();
        Controlla(Numero(pezzi[p], "set send packet-length ", "", 200, 9024), "a packet length out of bounds");
        Controlla(Numero(pezzi[p + 2], "set send timeout ", " fixed", 1, 3600) &&
                      Numero(pezzi[p + 3], "set receive timeout ", "", 1, 94),
                  "a wait out of bounds");
        for (const std::string& c : {pezzi[p], std::string("set window 4"), pezzi[p + 2], pezzi[p + 3],
                                     std::string("set control unprefixed 10")})
            attesi.push_back(c);
    } else {
        attesi.push_back("set receive packet-length 9024");
        attesi.push_back("set window 32");
    }
    attesi.push_back("set server idle-timeout " + std::to_string(timeout));
    attesi.push_back("server");
    attesi.push_back("exit");
    Controlla(pezzi == attesi, "the text is not exactly the fixed commands");
    if (seriale) {
        const std::string voce = ", set line " + linea + ", ";
        Controlla(testo.find(voce) != std::string::npos && testo.find(voce) == testo.rfind(voce),
                  "the line does not stand once, whole");
    }
    return 0;
}
