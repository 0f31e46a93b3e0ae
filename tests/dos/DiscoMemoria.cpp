#include "DiscoMemoria.h"

#include <algorithm>
#include <cstring>

#include "DOS/Maniglie.h"

DiscoMemoria& Disco() {
    static DiscoMemoria disco;
    return disco;
}

namespace {

// Handles start at 5, as DOS gives them: 0 to 4 are its standard ones.
int NuovaManiglia(DiscoMemoria& d, const char* nome, int accesso) {
    int m = 5;
    while (d.aperti.count(m)) ++m;
    d.aperti[m] = DiscoMemoria::Aperto{nome, 0, accesso};
    return m;
}

}  // namespace

namespace Dos {

int Crea(const char* nome, int& maniglia) {
    DiscoMemoria& d = Disco();
    d.file[nome].clear();
    maniglia = NuovaManiglia(d, nome, 2);
    return 0;
}

int Apri(const char* nome, int accesso, int& maniglia) {
    DiscoMemoria& d = Disco();
    if (accesso < 0 || accesso > 2) return 1;
    if (!d.file.count(nome)) return 2;
    maniglia = NuovaManiglia(d, nome, accesso);
    return 0;
}

int Chiudi(int maniglia) {
    DiscoMemoria& d = Disco();
    if (!d.aperti.erase(maniglia)) return 6;
    return d.chiusuraFallisce ? 5 : 0;
}

int Leggi(int maniglia, void* dati, int quanti, int& letti) {
    DiscoMemoria& d = Disco();
    letti = 0;
    auto a = d.aperti.find(maniglia);
    if (a == d.aperti.end()) return 6;
    if (a->second.accesso == 1) return 5;
    const std::string& f = d.file[a->second.nome];
    int32_t da = std::min<int32_t>(a->second.posizione, int32_t(f.size()));
    letti = std::min<int>(quanti, int(f.size()) - da);
    std::memcpy(dati, f.data() + da, size_t(letti));
    a->second.posizione += letti;
    return 0;
}

int Scrivi(int maniglia, const void* dati, int quanti, int& scritti) {
    DiscoMemoria& d = Disco();
    scritti = 0;
    auto a = d.aperti.find(maniglia);
    if (a == d.aperti.end()) return 6;
    if (a->second.accesso == 0) return 5;
    std::string& f = d.file[a->second.nome];
    size_t da = size_t(a->second.posizione);
    // Only what the file grows by takes room, and a cut gives it back.
    const long cresce = std::max<long>(0, long(da) + quanti - long(f.size()));
    if (quanti == 0) {
        if (d.spazio >= 0 && f.size() > da) d.spazio += long(f.size() - da);
        f.resize(da);
        return 0;
    }
    if (d.erroreScrittura) return d.erroreScrittura;
    if (d.spazio >= 0) {
        if (cresce > d.spazio) quanti = int(std::max<long>(0, quanti - (cresce - d.spazio)));
        d.spazio -= std::max<long>(0, long(da) + quanti - long(f.size()));
    }
    if (f.size() < da + size_t(quanti)) f.resize(da + size_t(quanti));
    f.replace(da, size_t(quanti), static_cast<const char*>(dati), size_t(quanti));
    a->second.posizione += quanti;
    scritti = quanti;
    return 0;
}

int Cancella(const char* nome) {
    DiscoMemoria& d = Disco();
    return d.file.erase(nome) ? 0 : 2;
}

int Sposta(int maniglia, int origine, int32_t di, int32_t& posizione) {
    DiscoMemoria& d = Disco();
    auto a = d.aperti.find(maniglia);
    if (a == d.aperti.end()) return 6;
    int32_t base = origine == 0 ? 0 : origine == 1 ? a->second.posizione : int32_t(d.file[a->second.nome].size());
    if (origine < 0 || origine > 2) return 1;
    posizione = a->second.posizione = base + di;
    return 0;
}

// DOS's own rule: a taken name is never replaced.
int Rinomina(const char* vecchio, const char* nuovo) {
    DiscoMemoria& d = Disco();
    auto v = d.file.find(vecchio);
    if (v == d.file.end()) return 2;
    if (d.file.count(nuovo)) return 5;
    std::string dati = v->second;
    d.file.erase(v);
    d.file[nuovo] = dati;
    return 0;
}

}  // namespace Dos
