#include "Vista.h"

#include <cstdio>

#include "Avvisi.h"
#include "Caratteri.h"

// ---------------------------------------------------------------------------
// The logo's cells.

int QuadrantiLogo(const unsigned char* sopra, const unsigned char* sotto, int colonna) {
    // Four pixels are half a byte: the left cell of a byte is its high half.
    auto meta = [colonna](const unsigned char* riga) {
        if (!riga) return 0;
        unsigned char b = riga[colonna / 2];
        return colonna % 2 == 0 ? b >> 4 : b & 0x0F;
    };
    int a = meta(sopra), b = meta(sotto);
    return ((a & 0xC) ? 1 : 0) | ((a & 0x3) ? 2 : 0) | ((b & 0xC) ? 4 : 0) | ((b & 0x3) ? 8 : 0);
}

const char* QuadranteUtf8(int quadranti) {
    static const char* const Blocchi[16] = {" ", "▘", "▝", "▀", "▖", "▌", "▞", "▛",
                                            "▗", "▚", "▐", "▜", "▄", "▙", "▟", "█"};
    return Blocchi[quadranti & 15];
}

char QuadranteAscii(int quadranti) {
    int scuri = __builtin_popcount(unsigned(quadranti & 15));
    return scuri == 0 ? ' ' : scuri <= 2 ? '+' : '#';
}

// ---------------------------------------------------------------------------
// The grid.

void Cella::Metti(const char* carattere, size_t byte) {
    char testo[sizeof byte_] = {};
    std::memcpy(testo, carattere, byte < sizeof testo - 1 ? byte : sizeof testo - 1);
    std::memcpy(&byte_, testo, sizeof byte_);
}

void Vista::Dimensiona(int righe, int colonne) {
    righe_ = righe > 0 ? righe : 0;
    colonne_ = colonne > 0 ? colonne : 0;
    celle_.assign(size_t(righe_) * size_t(colonne_), Cella());
    cursore = false;
    rigaCursore = colonnaCursore = 0;
}

std::string Vista::Riga(int riga) const {
    std::string testo;
    for (int c = 0; c < colonne_; ++c) testo += In(riga, c).Testo();
    testo.erase(testo.find_last_not_of(' ') + 1);
    return testo;
}

namespace {

// Puts UTF-8 text from (riga, colonna) on, one character a cell, as far as
// the row reaches.
void Scrivi(Vista& v, int riga, int colonna, const char* testo) {
    if (riga < 0 || riga >= v.Righe()) return;
    for (const char* c = testo; *c && colonna < v.Colonne(); ++colonna) {
        size_t n = 1;
        while (c[n] && (static_cast<unsigned char>(c[n]) & 0xC0) == 0x80) ++n;
        v.In(riga, colonna).Metti(c, n);
        c += n;
    }
}

// The cells of the 256 code page 437 bytes and of the 16 quadrant masks,
// made once: a picture puts a few hundred of them.
struct Tavole {
    Cella cp437[2][256];  // [utf8]
    Cella quadranti[2][16];
    Tavole() {
        for (int c = 0; c < 256; ++c) {
            const char* u = Cp437Utf8(static_cast<unsigned char>(c));
            char a = Cp437Ascii(static_cast<unsigned char>(c));
            cp437[1][c].Metti(u, std::strlen(u));
            cp437[0][c].Metti(&a, 1);
        }
        for (int q = 0; q < 16; ++q) {
            const char* u = QuadranteUtf8(q);
            char a = QuadranteAscii(q);
            quadranti[1][q].Metti(u, std::strlen(u));
            quadranti[0][q].Metti(&a, 1);
        }
    }
};
const Tavole& LeTavole() {
    static const Tavole t;
    return t;
}

// Code page 437 text from (riga, 0), as far as the row reaches.
void TestoCp437(Vista& v, int riga, const char* testo, bool utf8) {
    const Cella* cp437 = LeTavole().cp437[utf8];
    for (int k = 0; testo[k] && k < v.Colonne(); ++k) v.In(riga, k) = cp437[static_cast<unsigned char>(testo[k])];
}

struct Legenda {
    const char* righe[2];
};
const Legenda LegendaUtf8[] = {
    {{"F1-F4  Enter  Backspace  Esc  digits  Tab: scan  Ctrl-C: switch off", nullptr}},
    {{"F1-F4  Enter  Backspace  Esc  digits", "Tab: scan  Ctrl-C: switch off"}},
    {{"F1-F4 Enter Bksp Esc", "Tab: scan Ctrl-C: off"}},
};
const Legenda LegendaAscii[] = {
    {{"F1-F4  Enter  Backspace  Esc  Tab: scan  Ctrl-C: off  (ASCII: no UTF-8 locale)", nullptr}},
    {{"F1-F4  Enter  Backspace  Esc  Tab: scan", "Ctrl-C: off  (ASCII: no UTF-8 locale)"}},
    {{"F1-F4 Enter Bksp Esc", "Tab: scan Ctrl-C: off"}},
};
// The narrowest form is as wide as the frame at most: it always fits.
static_assert(sizeof "Tab: scan Ctrl-C: off" - 1 <= Schermo::Colonne + 2,
              "the legend's narrowest form is wider than the frame");

// The widest form of the legend whose lines fit in `colonne`.
const Legenda& LegendaPer(bool utf8, int colonne) {
    const Legenda* forme = utf8 ? LegendaUtf8 : LegendaAscii;
    for (int k = 0; k < 2; ++k) {
        bool entra = true;
        for (const char* r : forme[k].righe)
            if (r && int(std::strlen(r)) > colonne) entra = false;
        if (entra) return forme[k];
    }
    return forme[2];
}

// The scan prompt in full while a code still has room after it; shorter on
// a narrow terminal, so that what is typed stays in view.
const char InvitoIntero[] = "Scan (Enter: decode, Esc: close): ";
const char InvitoBreve[] = "Scan: ";
constexpr int SpazioCodice = 16;

// The request to enlarge a terminal that is too small: the longest form
// that fits in `colonne`, down to one arrow that points the way (across for
// the width, up and down for the height).
void Richiesta(char* testo, size_t spazio, bool utf8, int colonne, int largo, int alto, bool stretto, bool basso) {
    char misura[24];
    std::snprintf(misura, sizeof misura, "%dx%d", largo, alto);
    const char* attraverso = utf8 ? "↔" : "<>";
    const char* giu = utf8 ? "↕" : "^";
    char forme[7][48];
    int larghezze[7];
    int n = 0;
    auto Forma = [&](const char* formato, const char* a, const char* b) {
        std::snprintf(forme[n], sizeof forme[n], formato, a, b);
        // A column for each character: an arrow is one in UTF-8, whatever its bytes.
        int larghezza = 0;
        for (const char* c = forme[n]; *c; ++c) larghezza += (*c & 0xC0) != 0x80;
        larghezze[n++] = larghezza;
    };
    Forma("Too small, need %s%s", misura, "");
    Forma("Too small: %s%s", misura, "");
    Forma("need %s%s", misura, "");
    Forma("%s%s", misura, "");
    if (stretto && basso) Forma("%s%s", attraverso, giu);
    Forma("%s%s", stretto ? attraverso : giu, "");
    Forma("%s%s", stretto ? (utf8 ? "↔" : "<") : giu, "");
    for (int k = 0; k < n; ++k)
        if (larghezze[k] <= colonne || k == n - 1) {
            std::snprintf(testo, spazio, "%.47s", forme[k]);
            return;
        }
}

void Cornice(Vista& v, int righe, int colonne, bool utf8) {
    Cella orizzontale, verticale;
    orizzontale.Metti(utf8 ? "─" : "-", utf8 ? 3 : 1);
    verticale.Metti(utf8 ? "│" : "|", utf8 ? 3 : 1);
    for (int c = 1; c < colonne - 1; ++c) v.In(0, c) = v.In(righe - 1, c) = orizzontale;
    for (int r = 1; r < righe - 1; ++r) v.In(r, 0) = v.In(r, colonne - 1) = verticale;
    Scrivi(v, 0, 0, utf8 ? "┌" : "+");
    Scrivi(v, 0, colonne - 1, utf8 ? "┐" : "+");
    Scrivi(v, righe - 1, 0, utf8 ? "└" : "+");
    Scrivi(v, righe - 1, colonne - 1, utf8 ? "┘" : "+");
}

void Testo(Vista& v, const Macchina& m, bool utf8) {
    const Cella* cp437 = LeTavole().cp437[utf8];
    for (int r = 1; r <= Schermo::Righe; ++r) {
        const unsigned char* linea = m.schermo.Linea(r);
        for (int c = 0; c < Schermo::Colonne; ++c) v.In(r, 1 + c) = cp437[linea[c]];
    }
}

void Logo(Vista& v, const Macchina& m, bool utf8) {
    const Cella* quadranti = LeTavole().quadranti[utf8];
    for (int l = 0; l < LineeLogo; ++l) {
        const unsigned char* sopra = m.schermo.Grafica(2 * l);
        const unsigned char* sotto = 2 * l + 1 < RigheLogoMostrate ? m.schermo.Grafica(2 * l + 1) : nullptr;
        for (int c = 0; c < ColonneLogo; ++c) v.In(1 + l, 1 + c) = quadranti[QuadrantiLogo(sopra, sotto, c)];
    }
}

// The scan prompt with the end of the code typed, as code page 437 text;
// the column of its cursor.
int Invito(const InvitoScansione& invito, int colonne, char* stato, size_t spazioStato) {
    const char* testa = colonne >= int(sizeof InvitoIntero) - 1 + SpazioCodice ? InvitoIntero : InvitoBreve;
    int inizio = std::snprintf(stato, spazioStato, "%s", testa);
    // The end of a long code stays in view, with the cursor after it.
    int spazio = colonne - inizio - 1;
    if (spazio < 0) spazio = 0;
    size_t da = invito.lunghezza > size_t(spazio) ? invito.lunghezza - size_t(spazio) : 0;
    std::memcpy(stato + inizio, invito.codice + da, invito.lunghezza - da);
    stato[size_t(inizio) + invito.lunghezza - da] = 0;
    int cursore = inizio + int(invito.lunghezza - da);
    return cursore >= colonne ? colonne - 1 : cursore;
}

// The status line: the settings, the conditions and the transfer's words,
// as code page 437 text that the row then cuts at its width.
void Stato(const Macchina& m, int colonne, char* stato, size_t spazio) {
    const Avvisi& a = m.avvisi;
    char base[64];
    std::snprintf(base, sizeof base, "Scanner %s  Beep %s  Volume %d", m.scanner.Acceso() ? "on" : "off",
                  m.stato.beep ? "on" : "off", m.stato.volume);
    // What the transfer does or came to goes first when the whole line
    // does not fit: it takes the place of the settings, which the
    // operator knows already.
    const char* trasferimento[] = {a.Attivita(), a.Evento()};
    const char* condizioni[] = {a.Stato(Avvisi::LineaScanner), a.Stato(Avvisi::Suono)};
    auto Componi = [&](bool inTesta) {
        size_t n = 0;
        stato[0] = 0;
        auto Metti = [&](const char* parte) {
            if (!parte[0] || n >= spazio) return;
            n += size_t(std::snprintf(stato + n, spazio - n, "%s%s", n ? "  " : "", parte));
        };
        if (!inTesta) {
            Metti(base);
            for (const char* c : condizioni) Metti(c);
        }
        for (const char* t : trasferimento) Metti(t);
        if (inTesta)
            for (const char* c : condizioni) Metti(c);
    };
    Componi(false);
    if (int(std::strlen(stato)) > colonne && (trasferimento[0][0] || trasferimento[1][0])) {
        Componi(true);
        // Still too long: the transfer's words in their short form.
        char corti[2][Avvisi::Lunghezza];
        if (int(std::strlen(stato)) > colonne) {
            for (int k = 0; k < 2; ++k) {
                std::snprintf(corti[k], sizeof corti[k], "%s", trasferimento[k]);
                Avvisi::Accorcia(corti[k], size_t(colonne));
                trasferimento[k] = corti[k];
            }
            Componi(true);
        }
    }
}

}  // namespace

void ComponiVista(const Macchina& m, const InvitoScansione& invito, int righe, int colonne, bool utf8, Vista& v) {
    v.Dimensiona(righe, colonne);
    const bool logo = m.stato.fontGrande;
    const int alto = (logo ? LineeLogo : Schermo::Righe) + 2;
    const int largo = (logo ? ColonneLogo : Schermo::Colonne) + 2;
    if (righe < alto + LineeSotto || colonne < largo) {
        // Nothing is lost meanwhile: the picture comes back when it fits.
        char richiesta[64];
        Richiesta(richiesta, sizeof richiesta, utf8, colonne, largo, alto + LineeSotto, colonne < largo,
                  righe < alto + LineeSotto);
        Scrivi(v, 0, 0, richiesta);
        return;
    }
    Cornice(v, alto, largo, utf8);
    const Legenda& legenda = LegendaPer(utf8, colonne);
    for (int k = 0; k < 2 && legenda.righe[k] && alto + 1 + k < righe; ++k)
        Scrivi(v, alto + 1 + k, 0, legenda.righe[k]);
    if (logo)
        Logo(v, m, utf8);
    else
        Testo(v, m, utf8);
    char stato[320];  // the status line, or the scan prompt
    static_assert(sizeof InvitoIntero + sizeof InvitoScansione::codice <= sizeof stato, "the scan prompt does not fit");
    if (invito.aperto) {
        v.cursore = true;
        v.rigaCursore = alto;
        v.colonnaCursore = Invito(invito, colonne, stato, sizeof stato);
    } else {
        Stato(m, colonne, stato, sizeof stato);
        if (!logo && m.stato.cursore) {
            v.cursore = true;
            v.rigaCursore = m.schermo.Riga();
            v.colonnaCursore = m.schermo.Colonna();
        }
    }
    TestoCp437(v, alto, stato, utf8);
}
