// The DOS side of the terminal's runtime, as a .COM of its own, against a
// DOS that no one here wrote (tests/e2e/dosbox.sh): the four streams, remove,
// the rename that never replaces, a missing file, the handle calls' error
// codes, the clock and the exit status. No firmware call: on a PC those
// numbers mean other things. It leaves its files and RISULT.TXT, one line
// per check, all of them the same on any DOS that keeps DOS's rules.
#include "DOS/Maniglie.h"
#include "HOST/FileDos.h"
#include "HOST/FineProgramma.h"
#include "HOST/Ora.h"

namespace {

FileDos* risultati;

void Testo(const char* s) {
    for (; *s; ++s) ScriviCarattere(static_cast<unsigned char>(*s), risultati);
}

void Numero(long v) {
    char cifre[12];
    int n = 0;
    if (v < 0) ScriviCarattere('-', risultati), v = -v;
    do cifre[n++] = char('0' + v % 10), v /= 10;
    while (v);
    while (n) ScriviCarattere(cifre[--n], risultati);
}

void Riga(const char* nome, long v) {
    Testo(nome);
    Testo(": ");
    Numero(v);
    Testo("\n");
}

// A byte as the results show it: the line-ending and end-of-text bytes by
// name, so that every check stays one line.
void Mostra(int c) {
    if (c == '\n')
        Testo("\\n");
    else if (c == '\r')
        Testo("\\r");
    else if (c == 0x1A)
        Testo("^Z");
    else
        ScriviCarattere(c, risultati);
}

// Writes a stream of the mode; the line gives the close's value.
void Scrivi(const char* nome, const char* modo, const char* dati) {
    Testo(modo);
    Testo(" ");
    Testo(nome);
    FileDos* f = ApriFile(nome, modo);
    if (!f) {
        Testo(": not opened\n");
        return;
    }
    int rifiutati = 0;
    for (const char* p = dati; *p; ++p) rifiutati += ScriviCarattere(static_cast<unsigned char>(*p), f) < 0;
    Riga(rifiutati ? " refused, closed" : " closed", ChiudiFile(f));
}

// Reads a stream of the mode character by character: what it gives, and
// whether the end-of-file indicator is set at the end.
void Leggi(const char* nome, const char* modo) {
    Testo(modo);
    Testo(" ");
    Testo(nome);
    Testo(": ");
    FileDos* f = ApriFile(nome, modo);
    if (!f) {
        Testo("not opened\n");
        return;
    }
    bool primaDellaFine = FineFile(f);
    for (int c; (c = LeggiCarattere(f)) >= 0;) Mostra(c);
    Testo(!primaDellaFine && FineFile(f) ? " |end" : " |end indicator wrong");
    Riga(", closed", ChiudiFile(f));
}

// The bytes and the LF of a text stream read in blocks.
void Conta(const char* nome) {
    FileDos* f = ApriFile(nome, "rt");
    long byte = 0, righe = 0;
    char blocco[100];
    for (int n; (n = LeggiBlocco(blocco, sizeof blocco, f)) > 0;)
        for (int i = 0; i < n; ++i) ++byte, righe += blocco[i] == '\n';
    Testo(nome);
    Riga(" bytes", byte);
    Testo(nome);
    Riga(" lines", righe);
    ChiudiFile(f);
}

bool Bisestile(int anno) { return (anno % 4 == 0 && anno % 100 != 0) || anno % 400 == 0; }

// Sunday 0, from the date alone.
int GiornoDellaSettimana(int anno, int mese, int giorno) {
    static const int scarto[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (mese < 3) anno -= 1;
    return (anno + anno / 4 - anno / 100 + anno / 400 + scarto[mese - 1] + giorno) % 7;
}

// Only what holds on any machine at any moment: each field in its range,
// and the weekday the date's own.
void Ora() {
    std::tm t;
    OraLocale(t);
    static const int giorni[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int anno = t.tm_year + 1900;
    bool mese = t.tm_mon >= 0 && t.tm_mon <= 11;
    int nelMese = mese ? giorni[t.tm_mon] + (t.tm_mon == 1 && Bisestile(anno)) : 0;
    Riga("clock year in range", anno >= 1980 && anno <= 2107);
    Riga("clock month in range", mese);
    Riga("clock day in range", t.tm_mday >= 1 && t.tm_mday <= nelMese);
    Riga("clock weekday of the date", mese && t.tm_wday == GiornoDellaSettimana(anno, t.tm_mon + 1, t.tm_mday));
    Riga("clock time in range",
         t.tm_hour >= 0 && t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 59);
}

// The handle calls themselves: DOS's error codes, the handles it gives, and
// the cut of a write of 0 bytes that takes an append back.
void Maniglie() {
    int m = -1, scritti = 0;
    int32_t dove = -1;
    Riga("open missing, error", Dos::Apri("MANCA.TXT", 0, m));
    Riga("delete missing, error", Dos::Cancella("MANCA.TXT"));
    Riga("close of no handle, error", Dos::Chiudi(99));
    Riga("create, error", Dos::Crea("SETTE.TXT", m));
    Riga("handle past the standard ones", m >= 5);
    Riga("write, error", Dos::Scrivi(m, "0123456789", 10, scritti));
    Riga("written", scritti);
    Riga("seek 4 from start, error", Dos::Sposta(m, 0, 4, dove));
    Riga("position", dove);
    Riga("cut, error", Dos::Scrivi(m, "", 0, scritti));
    Riga("seek end, error", Dos::Sposta(m, 2, 0, dove));
    Riga("length after the cut", dove);
    Riga("seek back 1 from current", (Dos::Sposta(m, 1, -1, dove), dove));
    Riga("close, error", Dos::Chiudi(m));
}

}  // namespace

int main() {
    risultati = ApriFile("RISULT.TXT", "wt");
    if (!risultati) FineProgramma(1);

    // "wt": LF as CR LF, a CR and a 0x1A as they are; "rb" and "rt" back.
    Scrivi("UNO.TXT", "wt",
           "AB\nC\r\x1A"
           "D\n");
    Leggi("UNO.TXT", "rb");
    Leggi("UNO.TXT", "rt");
    // "wt" again: the file is truncated.
    Scrivi("UNO.TXT", "wt", "E\n");
    Leggi("UNO.TXT", "rb");
    // "at": created when missing, then behind what is there.
    Scrivi("DUE.TXT", "at", "X\n");
    Scrivi("DUE.TXT", "at", "Y\n");
    Leggi("DUE.TXT", "rb");
    // A foreign last line gets its end first; a last 0x1A is taken away.
    Scrivi("TRE.TXT", "wt", "riga");
    Scrivi("TRE.TXT", "at", "Z\n");
    Leggi("TRE.TXT", "rb");
    Scrivi("QUA.TXT", "wt", "a\n\x1A");
    Scrivi("QUA.TXT", "at", "b\n");
    Leggi("QUA.TXT", "rb");
    Leggi("QUA.TXT", "rt");
    // Many buffers full, in and out.
    FileDos* lungo = ApriFile("LUNGO.TXT", "wt");
    for (int k = 0; k < 300; ++k)
        for (const char* p = "0123456789\n"; *p; ++p) ScriviCarattere(*p, lungo);
    Riga("wt LUNGO.TXT closed", ChiudiFile(lungo));
    Scrivi("LUNGO.TXT", "at", "ultima\n");
    Conta("LUNGO.TXT");
    // Remove, and the removed file is missing.
    Riga("remove UNO.TXT", RimuoviFile("UNO.TXT"));
    Leggi("UNO.TXT", "rb");
    Riga("remove UNO.TXT again", RimuoviFile("UNO.TXT"));
    // Rename: never onto a taken name, nor from a missing one.
    Riga("rename DUE.TXT onto TRE.TXT", RinominaFile("DUE.TXT", "TRE.TXT"));
    Riga("rename DUE.TXT to CIN.TXT", RinominaFile("DUE.TXT", "CIN.TXT"));
    Riga("rename missing DUE.TXT", RinominaFile("DUE.TXT", "SEI.TXT"));
    Leggi("CIN.TXT", "rt");
    Leggi("TRE.TXT", "rt");
    Leggi("MANCA.TXT", "rt");
    Riga("rename onto a taken name, error", Dos::Rinomina("CIN.TXT", "TRE.TXT"));
    Maniglie();
    Ora();
    Testo("end\n");
    if (ChiudiFile(risultati) != 0) FineProgramma(2);
    // A status no DOS gives by itself: the program's own end reached DOS.
    FineProgramma(37);
}
