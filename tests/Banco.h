// The test bench: a terminal driven by a script of keys and actions, a clock
// the test sets, real files in a fresh temporary folder, and the LCD model
// read back as text.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "HOST/Console.h"
#include "HOST/FileDos.h"
#include "HOST/PC/FileDosPosix.h"
#include "HOST/Macchina.h"

// Thrown when the program waits for input and the script has none left: a
// test that forgot a key fails instead of hanging.
struct CopioneFinito {};
// Thrown where the program ends, with its exit status.
struct ProgrammaFinito {
    int stato;
};

// The PC side of a test: the keys and actions of a script, fed to the
// machine as an input that needs no descriptor, the tones and the pictures
// counted. A script that runs out while the program would sleep for input
// throws CopioneFinito: a test that forgot a key fails instead of hanging.
class TerminaleCopione : public Terminale, public Ingresso {
public:
    // One step: a key, or an action run when the program next waits.
    struct Passo {
        int tasto;  // -1: the step is an action
        std::function<void(Macchina&)> azione;
    };

    void Tasti(std::initializer_list<int> tasti) {
        for (int t : tasti) copione.push_back({t, nullptr});
    }
    void Tasti(const std::string& testo) {
        for (unsigned char c : testo) copione.push_back({c, nullptr});
    }
    void Azione(std::function<void(Macchina&)> a) { copione.push_back({-1, std::move(a)}); }
    // Time passes with nothing pressed: the keys after it were not waiting yet.
    void Pausa() {
        Azione([](Macchina&) {});
    }

    void Disegna(const Macchina&) override { ++aggiornamenti; }
    void Tono(Macchina&, int passo, int durata) override { toni.emplace_back(passo, durata); }
    // A signal asks the program to end from when the test sets it.
    int SegnaleRicevuto() const override { return segnale; }
    [[noreturn]] void Termina(const Macchina&, int stato) override { throw ProgrammaFinito{stato}; }

    void Aspetta(Attesa&) const override {}
    void Pronto(Macchina&, const Attesa&, bool) override {}
    // Each time the machine gathers its inputs, one step of the script:
    // what the program would see arrive by then.
    bool Subito(Macchina& m, bool dormirebbe) override {
        ++attese;
        if (copione.empty()) {
            if (dormirebbe && !Paziente(m)) throw CopioneFinito{};
            return false;
        }
        if (Paziente(m) && copione.front().tasto >= 0 && copione.front().tasto != 27) return false;
        Passo p = std::move(copione.front());
        copione.pop_front();
        if (p.tasto >= 0)
            m.tasti.Metti(p.tasto);
        else
            p.azione(m);
        return true;
    }

    std::deque<Passo> copione;
    std::vector<std::pair<int, int>> toni;
    long aggiornamenti = 0;
    long attese = 0;
    int segnale = 0;
    // While a real transfer runs, the operator leaves the keypad alone but
    // for Esc and the script's actions: the machine's wait really sleeps on
    // the transfer's inputs meanwhile.
    bool pazienteNelTrasferimento = false;

private:
    bool Paziente(const Macchina& m) const { return pazienteNelTrasferimento && m.avvisi.Attivita()[0]; }
};

class OrologioCopione : public Orologio {
public:
    OrologioCopione() { Imposta(2008, 2, 26, 14, 5, 9); }
    void Imposta(int anno, int mese, int giorno, int ore, int minuti, int secondi) {
        std::tm t{};
        t.tm_year = anno - 1900, t.tm_mon = mese - 1, t.tm_mday = giorno;
        t.tm_hour = ore, t.tm_min = minuti, t.tm_sec = secondi;
        t.tm_isdst = -1;
        std::time_t s = timegm(&t);
        gmtime_r(&s, &ora);  // fills the weekday
    }
    void Adesso(std::tm& t) override { t = ora; }
    std::tm ora{};
};

// A fresh folder for each test, the current folder while it runs.
class CartellaTemporanea {
public:
    CartellaTemporanea() {
        // $TMPDIR when set: a run of many short sessions (fuzzing) may put
        // them on a memory file system.
        const char* base = std::getenv("TMPDIR");
        std::string modello = std::string(base && *base ? base : "/tmp") + "/m90-test-XXXXXX";
        percorso = mkdtemp(&modello[0]);
        vecchia = std::filesystem::current_path();
        std::filesystem::current_path(percorso);
    }
    ~CartellaTemporanea() {
        std::filesystem::current_path(vecchia);
        std::error_code e;
        std::filesystem::permissions(percorso, std::filesystem::perms::owner_all, e);
        std::filesystem::remove_all(percorso, e);
    }
    std::string percorso;
    std::filesystem::path vecchia;
};

inline std::string Leggi(const std::string& nome) {
    std::ifstream f(nome, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
inline void ScriviTutto(const std::string& nome, const std::string& dati) {
    std::ofstream f(nome, std::ios::binary | std::ios::trunc);
    f << dati;
}
inline bool Esiste(const std::string& nome) { return access(nome.c_str(), F_OK) == 0; }

// One LCD line as its 20 bytes, and the whole LCD, as they stand now.
inline std::string LineaDi(const Macchina& m, int riga) {
    return std::string(reinterpret_cast<const char*>(m.schermo.Linea(riga)), Schermo::Colonne);
}
inline std::vector<std::string> SchermataDi(const Macchina& m) {
    std::vector<std::string> righe;
    for (int r = 1; r <= Schermo::Righe; ++r) righe.push_back(LineaDi(m, r));
    return righe;
}

// The program's main, as the host layer's start-up calls it.
int M90Main();

// How a run of the program, or of one of its operations, ended: it
// returned (with main's status, 0 for an operation), it called
// FineProgramma with a status, or it waited for input that the script no
// longer had.
struct Uscita {
    enum class Come { Ritorno, Fine, SenzaCopione };
    Come come = Come::Ritorno;
    int stato = 0;

    static Uscita Ritorno(int stato = 0) { return {Come::Ritorno, stato}; }
    static Uscita Fine(int stato) { return {Come::Fine, stato}; }
    static Uscita SenzaCopione() { return {Come::SenzaCopione, 0}; }
    bool operator==(const Uscita& a) const { return come == a.come && stato == a.stato; }
    bool operator!=(const Uscita& a) const { return !(*this == a); }
};
inline std::ostream& operator<<(std::ostream& o, const Uscita& u) {
    switch (u.come) {
    case Uscita::Come::Ritorno: return o << "returned " << u.stato;
    case Uscita::Come::Fine: return o << "ended by FineProgramma(" << u.stato << ")";
    case Uscita::Come::SenzaCopione: return o << "the script ran out";
    }
    return o;
}

// Runs the program's main, or any other part of it, to its end. What the
// script's own actions throw goes on to the caller.
template <class F>
Uscita Esegui(F&& programma) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            programma();
            return Uscita::Ritorno();
        } else {
            return Uscita::Ritorno(static_cast<int>(programma()));
        }
    } catch (const ProgrammaFinito& f) {
        return Uscita::Fine(f.stato);
    } catch (const CopioneFinito&) {
        return Uscita::SenzaCopione();
    }
}
inline Uscita Esegui() { return Esegui(M90Main); }

// Everything a session needs, installed as the current terminal. The
// terminal is the scripted one, or one made from it for a test's need.
template <class T = TerminaleCopione>
struct BancoCon {
    CartellaTemporanea cartella;
    T terminale;
    FileDosPosix fileReali;
    ServizioFile* file = &fileReali;
    OrologioCopione orologio;
    Macchina m{terminale, *file, orologio};

    BancoCon() {
        m.Aggiungi(&terminale);
        UsaMacchina(&m);
    }
    explicit BancoCon(ServizioFile& altro) : file(&altro), m{terminale, altro, orologio} {
        m.Aggiungi(&terminale);
        UsaMacchina(&m);
    }
    ~BancoCon() {
        LiberaFlussiLasciati();
        UsaMacchina(nullptr);
    }
    BancoCon(const BancoCon&) = delete;
    BancoCon& operator=(const BancoCon&) = delete;

    // The program's main, or another part of it, on this bench.
    Uscita Esegui() { return Esegui(M90Main); }
    template <class F>
    Uscita Esegui(F&& programma) {
        UsaMacchina(&m);
        return ::Esegui(std::forward<F>(programma));
    }

    // One LCD line as its 20 bytes.
    std::string Linea(int riga) const { return LineaDi(m, riga); }
    std::vector<std::string> Schermata() const { return SchermataDi(m); }
};
using Banco = BancoCon<>;
