// What the terminal should hold after every step of an operator's session:
// the file set on disk and the page on the LCD, worked out from the
// documented behaviour of the menu, acquisition, the readings file, deletion
// and transmission, not from the program's code. The random operator
// (test_operatore.cpp) runs the real program beside it and compares.
//
// Besides the bytes, the model follows every reading appended in the session
// through renames, copies and removes, so that a reading that leaves the
// disk is noticed, and only the removals the behaviour asks for may take
// one: the oldest generation at a rotation, and the unfiltered readings an
// earlier transmission left in LETTURE.OK.
#pragma once
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Attesi.h"
#include "HOST/Console.h"
#include "Variante.h"

namespace modello {

// The pages and the record, as the unit tests expect them too.
using attesi::Giorni;
using attesi::Mesi;
using attesi::PaginaCancella;
using attesi::PaginaCancellati;
using attesi::PaginaDati;
using attesi::PaginaMenu;
using attesi::PaginaSetup;
using attesi::Record;

enum : int {
    BS = TASTO_BACKSPACE,
    ENTER = TASTO_ENTER,
    ESC = TASTO_ESC,
    F1 = TASTO_F1,
    F2 = TASTO_F2,
    F3 = TASTO_F3,
    F4 = TASTO_F4
};

// The 8 x 20 console: a character goes to the cursor, which moves on and
// wraps after column 20; "\n" goes to column 1 of the next line; a
// character in column 20 of line 8, or a line end on line 8, scrolls up.
struct Lcd {
    std::array<std::array<unsigned char, 20>, 8> celle;
    int colonna = 1, riga = 1;

    Lcd() {
        for (auto& r : celle) r.fill(' ');
    }
    void Posiziona(int c, int r) { colonna = c, riga = r; }
    void ACapo() {
        colonna = 1;
        if (riga < 8) {
            ++riga;
            return;
        }
        for (int r = 0; r < 7; ++r) celle[r] = celle[r + 1];
        celle[7].fill(' ');
    }
    void Scrivi(unsigned char c) {
        if (c == '\n') return ACapo();
        celle[riga - 1][colonna - 1] = c;
        if (colonna == 20)
            ACapo();
        else
            ++colonna;
    }
    void Stampa(const std::string& testo) {
        for (unsigned char c : testo) Scrivi(c);
    }
    void Pagina(const char* const righe[8]) {
        Posiziona(1, 1);
        for (int r = 0; r < 8; ++r) Stampa(righe[r]);
    }
    std::string Linea(int r) const { return std::string(celle[r - 1].begin(), celle[r - 1].end()); }
};

// One reading appended in this session, where it stands in a file: its
// record as written, or that record less its brackets in a filtered copy.
struct Pezzo {
    int id;
    size_t inizio;
    std::string testo;
};
struct Contenuto {
    std::string byte;
    std::vector<Pezzo> letture;
};

// The bytes a DOS text stream yields: every CR dropped, the first 0x1A ends
// the data. `fine` is where the data stopped in the stored bytes.
inline std::string TestoLetto(const std::string& byte, size_t* fine = nullptr) {
    std::string testo;
    size_t i = 0;
    for (; i < byte.size() && byte[i] != '\x1A'; ++i)
        if (byte[i] != '\r') testo += byte[i];
    if (fine) *fine = i;
    return testo;
}

inline long ContaLF(const std::string& byte) {
    long n = 0;
    for (char c : TestoLetto(byte)) n += c == '\n';
    return n;
}

// The filtered copy: read as text, '[' and ']' left out, written as text
// (LF as CR LF). The readings go along, at their new places.
inline Contenuto Filtrato(const Contenuto& r) {
    Contenuto f;
    std::vector<size_t> dove(r.byte.size() + 1, 0);
    size_t fine = 0;
    TestoLetto(r.byte, &fine);
    for (size_t i = 0; i < fine; ++i) {
        dove[i] = f.byte.size();
        char c = r.byte[i];
        if (c == '\r' || c == '[' || c == ']') continue;
        if (c == '\n') f.byte += '\r';
        f.byte += c;
    }
    dove[fine] = f.byte.size();
    for (const Pezzo& p : r.letture) {
        if (p.inizio + p.testo.size() > fine) continue;  // behind a 0x1A: not copied
        std::string testo;
        for (char c : p.testo)
            if (c != '[' && c != ']') testo += c;
        f.letture.push_back({p.id, dove[p.inizio], testo});
    }
    return f;
}

class Modello {
public:
    enum class Pagina { Spento, Menu, Dati, Manuale, Cancella, Cancellati, Setup, Trasferimento };
    // The PC at the other end of a transfer.
    enum class PC { Ritira, Prende, Assente };

    std::map<std::string, Contenuto> file;
    Lcd lcd;
    Pagina pagina = Pagina::Spento;
    bool scanner = false, cursore = true, fontGrande = false, beep = true;
    int volume = 2;
    std::tm ora{};
    // What the PC got from each transfer.
    std::vector<std::string> offerti;
    // Readings counted on the screen, and those the behaviour dropped on
    // purpose (with why) or dropped otherwise.
    std::vector<int> contate;
    std::map<int, std::string> scartate;
    std::map<int, std::string> perse;
    // Set by the last step: a transfer ran, and with which PC.
    bool trasferimento = false;
    // Clock lines whose tail was blanked behind a shorter one.
    long codePulite = 0;

    Modello(bool beepAllAvvio, int volumeAllAvvio) : beep(beepAllAvvio), volume(volumeAllAvvio) {
        beep0_ = beepAllAvvio, volume0_ = volumeAllAvvio;
    }

    // The program starts; `inAttesa` keys were pressed during the logo. The
    // first of them is dropped, the second is the first menu choice.
    void Avvio(const std::vector<int>& inAttesa, PC pc) {
        trasferimento = false;
        cursore = false;
        contaVolume_ = 0;
        lcd.Pagina(PaginaMenu);
        fontGrande = false;
        pagina = Pagina::Menu;
        if (inAttesa.size() > 1) Tasto(inAttesa[1], pc);
    }

    // The terminal is switched off while the program waits: the screen and
    // the firmware start afresh, the disk keeps what it holds.
    void Spegnimento() {
        lcd = Lcd();
        pagina = Pagina::Spento;
        scanner = false, cursore = true, fontGrande = false;
        beep = beep0_, volume = volume0_;
    }

    // A key. `pc` says who answers when the key starts a transfer.
    void Tasto(int k, PC pc = PC::Prende) {
        trasferimento = false;
        switch (pagina) {
        case Pagina::Menu: return TastoMenu(k, pc);
        case Pagina::Dati: return TastoDati(k);
        case Pagina::Manuale: return TastoManuale(k);
        case Pagina::Cancella:
            if (k == '1') {
                Rotazione();
                lcd.Pagina(PaginaCancellati);
                pagina = Pagina::Cancellati;
            } else if (k == '0') {
                AlMenu();
            } else {
                lcd.Pagina(PaginaCancella);
            }
            return;
        case Pagina::Cancellati: return AlMenu();
        case Pagina::Setup: return TastoSetup(k);
        case Pagina::Trasferimento:
            if (k == ESC) FineTrasferimento();  // the keypad is the transfer's: only Esc counts
            return;
        case Pagina::Spento: return;
        }
    }

    // A code decoded by the scanner: recorded only while acquisition waits,
    // the one state with the scanner on.
    void Scansione(const std::string& codice) {
        trasferimento = false;
        OrologioSeAperto();
        if (pagina != Pagina::Dati) return;
        buffer_.fill(0);
        for (size_t i = 0; i < codice.size(); ++i) buffer_[i] = static_cast<unsigned char>(codice[i]);
        Registra();
    }

    // The program polled with nothing waiting: acquisition reads the
    // scanner (and finds nothing, which zeroes the buffer); the setup page
    // draws its clock.
    void Pausa() {
        if (pagina == Pagina::Dati) buffer_.fill(0);
        OrologioSeAperto();
    }

    // The clock moves on by `secondi`.
    void Tic(int secondi) {
        ora.tm_sec += secondi;
        std::time_t t = timegm(&ora);
        gmtime_r(&t, &ora);
        OrologioSeAperto();
    }

    // The readings appended in this session that stand in no file and were
    // not dropped on purpose.
    std::set<int> Mancanti() const {
        std::set<int> presenti;
        for (const auto& [nome, c] : file)
            for (const Pezzo& p : c.letture) presenti.insert(p.id);
        std::set<int> mancanti;
        for (int id : contate)
            if (!presenti.count(id) && !scartate.count(id)) mancanti.insert(id);
        return mancanti;
    }

    // For a session that begins with files left by earlier runs.
    void Metti(const std::string& nome, const std::string& byte) { file[nome] = Contenuto{byte, {}}; }

private:
    bool Esiste(const std::string& n) const { return file.count(n) > 0; }

    void AlMenu() {
        lcd.Pagina(PaginaMenu);
        pagina = Pagina::Menu;
    }

    void TastoMenu(int k, PC pc) {
        switch (k) {
        case '9':
            lcd.Pagina(PaginaSetup);
            ultimoSecondo_ = -1;
            fineOrologio_.fill(0);
            pagina = Pagina::Setup;
            return;
        case F1:
            buffer_.fill(0);
            conta_ = Esiste("LETTURE.TXT") ? ContaLF(file["LETTURE.TXT"].byte) : 0;
            DisegnaDati();
            scanner = true;
            pagina = Pagina::Dati;
            return;
        case F3: return Trasmissione(pc);
        case F2: return Cancellazione();
        case ESC:
            lcd.Pagina(PaginaMenu);
            cursore = false, fontGrande = true;
            pagina = Pagina::Spento;
            return;
        default: return AlMenu();
        }
    }

    // ---- acquisition

    void DisegnaDati() {
        lcd.Pagina(PaginaDati);
        Conteggio();
        lcd.Posiziona(1, 3);
    }
    void Conteggio() {
        char testo[24];
        std::snprintf(testo, sizeof testo, "[%04ld]", conta_);
        lcd.Posiziona(11, 8);
        lcd.Stampa(testo);
    }
    void CampoVuoto() {
        lcd.Posiziona(1, 3);
        lcd.Stampa(PaginaDati[2]);
        lcd.Stampa(PaginaDati[3]);
    }
    void MostraCodice() {
        lcd.Posiziona(1, 5);
        lcd.Stampa(std::string(40, ' '));
        lcd.Posiziona(1, 5);
        for (int i = 0; i < 40 && buffer_[i]; ++i) lcd.Scrivi(buffer_[i]);
        Conteggio();
        CampoVuoto();
    }
    void Registra() {
        Contenuto& l = file["LETTURE.TXT"];
        std::string riga = Record(buffer_);
        // A last 0x1A goes first; then a last line without its end is
        // ended before the record (unless another mark stands there).
        if (!l.byte.empty() && l.byte.back() == '\x1a') l.byte.pop_back();
        if (!l.byte.empty() && l.byte.back() != '\n' && l.byte.back() != '\x1a') l.byte += "\r\n";
        int id = int(contate.size());
        l.letture.push_back({id, l.byte.size(), riga});
        l.byte += riga;
        contate.push_back(id);
        ++conta_;
        MostraCodice();
    }

    void TastoDati(int k) {
        if (k == ESC || k == F4) {
            scanner = false;
            return AlMenu();
        }
        if (k == ENTER) return MostraCodice();
        scanner = false;
        cursore = true;
        buffer_.fill(0);
        lcd.Posiziona(1, 3);
        digitati_ = 0;
        pagina = Pagina::Manuale;
        Carattere(k);
    }

    void Carattere(int k) {
        if (digitati_ < 24) {
            lcd.Scrivi(static_cast<unsigned char>(k));
            buffer_[size_t(digitati_++)] = static_cast<unsigned char>(k);
        }
        if (k == BS) {
            CampoVuoto();
            for (int i = 0; i <= 24; ++i) buffer_[size_t(i)] = 0;
            digitati_ = 0;
            lcd.Posiziona(1, 3);
        }
    }

    void TastoManuale(int k) {
        if (k != ENTER && k != F4) return Carattere(k);
        cursore = false;
        DisegnaDati();
        scanner = true;
        pagina = Pagina::Dati;
        if (k == ENTER)
            Registra();
        else
            buffer_.fill(0);  // a scanner read, which finds nothing
    }

    // ---- deletion and rotation

    void Rinomina(const std::string& da, const std::string& a) {
        if (!Esiste(da) || Esiste(a)) return;  // never replaces
        file[a] = std::move(file[da]);
        file.erase(da);
    }
    void Rimuovi(const std::string& nome, const char* perche, bool voluto) {
        auto it = file.find(nome);
        if (it == file.end()) return;
        Contenuto via = std::move(it->second);
        file.erase(it);
        std::set<int> altrove;
        for (const auto& [n, c] : file)
            for (const Pezzo& p : c.letture) altrove.insert(p.id);
        for (const Pezzo& p : via.letture)
            if (!altrove.count(p.id)) (voluto ? scartate : perse)[p.id] = perche;
    }

    void Cancellazione() {
        if (!Esiste("LETTURE.TXT")) return AlMenu();
        lcd.Pagina(PaginaCancella);
        pagina = Pagina::Cancella;
    }
    void Rotazione() {
        Rimuovi("LETTURE.003", "the oldest generation at a rotation", true);
        Rinomina("LETTURE.002", "LETTURE.003");
        Rinomina("LETTURE.001", "LETTURE.002");
        Rinomina("LETTURE.000", "LETTURE.001");
        Rinomina("LETTURE.TXT", "LETTURE.000");
    }

    // ---- transmission

    void Trasmissione(PC pc) {
        if (!Esiste("LETTURE.TXT")) return Cancellazione();
        Contenuto copia = Filtrato(file["LETTURE.TXT"]);
        Rimuovi("TMP.000", "TMP.000 written over", false);
        file["TMP.000"] = copia;
        Rimuovi("LETTURE.OK", "the readings an earlier transmission held aside", true);
        Rinomina("LETTURE.TXT", "LETTURE.OK");
        Rinomina("TMP.000", "LETTURE.TXT");
        trasferimento = true;
        if (pc == PC::Assente) {
            pagina = Pagina::Trasferimento;
            return;
        }
        offerti.push_back(Esiste("LETTURE.TXT") ? file["LETTURE.TXT"].byte : std::string());
        if (pc == PC::Ritira) Rimuovi("LETTURE.TXT", "taken away by the PC", false);
        FineTrasferimento();
    }
    void FineTrasferimento() {
        Rinomina("LETTURE.OK", "LETTURE.TXT");
        Cancellazione();
    }

    // ---- setup page

    // Every pass of the setup page redraws the clock when its seconds
    // differ from those on the screen (none on entry).
    void OrologioSeAperto() {
        if (pagina == Pagina::Setup && ora.tm_sec != ultimoSecondo_) DisegnaOrologio();
    }
    void DisegnaOrologio() {
        char testo[96];
        if (ora.tm_mon == 8)
            std::snprintf(testo, sizeof testo, " Ora: %02d:%02d:%02d\n  Data: %s\n%02d %s %02d", ora.tm_hour,
                          ora.tm_min, ora.tm_sec, Giorni[ora.tm_wday], ora.tm_mday, Mesi[ora.tm_mon],
                          ora.tm_year - 100);
        else
            std::snprintf(testo, sizeof testo, " Ora: %02d:%02d:%02d\n  Data: %s\n%02d %s %04d", ora.tm_hour,
                          ora.tm_min, ora.tm_sec, Giorni[ora.tm_wday], ora.tm_mday, Mesi[ora.tm_mon],
                          ora.tm_year + 1900);
        lcd.Posiziona(1, 1);
        lcd.Stampa(testo);
        // A clock line shorter than the one drawn before it on this visit
        // (after midnight "Gioved\x8D" follows "Mercoled\x8D") blanks what
        // that one left behind its end; the columns it never wrote stay.
        const std::string righe = std::string(testo) + "\n";
        size_t inizio = 0;
        for (int r = 1; r <= 3; ++r) {
            const size_t fine = righe.find('\n', inizio);
            const int lunga = int(fine - inizio);
            int& prima = fineOrologio_[size_t(r - 1)];
            if (lunga < prima) {
                lcd.Posiziona(lunga + 1, r);
                lcd.Stampa(std::string(size_t((prima < 20 ? prima : 20) - lunga), ' '));
                ++codePulite;
            }
            prima = lunga;
            inizio = fine + 1;
        }
        ultimoSecondo_ = ora.tm_sec;
    }
    void TastoSetup(int k) {
        OrologioSeAperto();  // the pass before this key drew it
        if (k == '7') beep = true;
        if (k == '8') beep = false;
        if (k == '6') volume = contaVolume_++ % 3;
        if (k == F4 || k == ESC) AlMenu();
    }

    std::array<unsigned char, 130> buffer_{};
    long conta_ = 0;
    int digitati_ = 0;
    int ultimoSecondo_ = -1;
    std::array<int, 3> fineOrologio_{};  // where each clock line ended; 0: not drawn on this visit
    int contaVolume_ = 0;
    bool beep0_;
    int volume0_;
};

}  // namespace modello
