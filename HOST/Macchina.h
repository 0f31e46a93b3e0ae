// The terminal that the programs run on, as the host layer sees it: the LCD
// model, the firmware's own settings, the scanner, the status line's
// notices, the keys that wait, and the PC side behind small interfaces that
// tests replace (picture and sound, files, clock, Kermit, inputs). It owns
// the one wait: a single poll over every input.
#pragma once
#include <ctime>

#include "Avvisi.h"
#include "Custodia.h"
#include "FineProgramma.h"
#include "Ingresso.h"
#include "Orologio.h"
#include "Osservatore.h"
#include "Registri.h"
#include "Scanner.h"
#include "Schermo.h"
#include "ServizioFile.h"
#include "ServizioKermit.h"
#include "Terminale.h"

// What the firmware keeps for itself; the programs never read it back.
struct StatoFirmware {
    bool fontGrande = false;
    bool cursore = true;
    bool beep = true;
    int volume = 2;
};

// Every field counts: the picture shows them all. The binding names each
// field, so that a new one does not compile until it is named here too.
inline bool operator==(const StatoFirmware& a, const StatoFirmware& b) {
    const auto& [fontA, cursoreA, beepA, volumeA] = a;
    const auto& [fontB, cursoreB, beepB, volumeB] = b;
    return fontA == fontB && cursoreA == cursoreB && beepA == beepB && volumeA == volumeB;
}
inline bool operator!=(const StatoFirmware& a, const StatoFirmware& b) { return !(a == b); }

// The keys that have come and not been taken, oldest first. A keypad buffer
// that overflows loses keys.
class CodaTasti {
public:
    static constexpr int Capienza = 64;
    void Metti(int codice);
    int Prendi();                                 // the oldest key; only when not Vuota()
    int Primo() const { return tasti_[primo_]; }  // the oldest key, left waiting; only when not Vuota()
    bool Vuota() const { return quanti_ == 0; }
    unsigned long Arrivati() const { return arrivati_; }

private:
    int tasti_[Capienza] = {};
    int primo_ = 0;
    int quanti_ = 0;
    unsigned long arrivati_ = 0;
};

class Macchina {
public:
    Macchina(Terminale& t, ServizioFile& f, Orologio& o) : terminale(t), file(f), orologio(o) {}

    Schermo schermo;
    StatoFirmware stato;
    Scanner scanner;
    Avvisi avvisi;
    CodaTasti tasti;
    Terminale& terminale;
    ServizioFile& file;
    Orologio& orologio;
    Osservatore* osservatore = nullptr;
    ServizioKermit* kermit = nullptr;  // none: a transfer ends at once, as with no PC

    // The readings' names and the rules that keep them (the file calls go
    // through it).
    Custodia custodia;
    // The program's own end (FineProgramma, after the fatal file error):
    // the file service's last failure, said once the PC's terminal is back.
    const char* causaFine = nullptr;
    // What a program wrote with DOS's string output (INT 21h 09h), said
    // again on the PC's standard error at the end: the screen it was
    // written on is gone by then.
    unsigned char testoDos[256] = {};
    size_t testoDosLungo = 0;
    // The DOS handles of a program that calls DOS itself (the emulated
    // terminal): handle PrimaManiglia + k is maniglie[k]; 0 to 4 are DOS's
    // standard handles.
    static constexpr int PrimaManiglia = 5;
    static constexpr int MaxManiglie = 16;
    FileAperto* maniglie[MaxManiglie] = {};
    // Why the last DOS file call failed, "" when it did not: a program
    // that ends right after it, having only said so on the screen, ends on
    // that failure (as FineProgramma does), and the end says it. Anything
    // else the program does in between forgets it.
    char falloDos[128] = "";

    static constexpr int MaxIngressi = 8;
    void Aggiungi(Ingresso* i);
    void Togli(Ingresso* i);

    // The console's key-available poll. Something new since the last poll
    // (a key, a code, a change of the picture, another second): it looks at
    // what has arrived without sleeping. Nothing new: the program is plainly
    // polling, so it sleeps until an input brings something (or the clock
    // that the program reads reaches its next second). A key counts only
    // when it had arrived before the poll was made.
    bool TastoPronto();
    // The console's blocking key read; an event notice has been seen then.
    int PrendiTasto();
    // Sleeps until an input brings something, a signal comes or the steady
    // clock reaches `fino` (nanoseconds of CLOCK_MONOTONIC; < 0: no limit).
    void Attendi(long long fino = -1);
    // Sleeps on `i` alone until it brings something or the clock reaches
    // `fino`, whatever else is pending, a signal included: an input that
    // is ending (a server told to stop) waits there for its end. No other
    // input is heard and nothing is drawn.
    void AttendiSolo(Ingresso& i, long long fino);
    // The program is about to sleep (a tone, a transfer): the picture shows
    // the model first. Draws only when something changed since the last time.
    void Disegna();
    // The clock was read: another second is news, and a poll with nothing
    // new wakes at the next one.
    void OraLetta(const std::tm& t);
    // Something the picture shows changed outside the model (a setting, the
    // PC's own prompt, a resize).
    void Cambia() { ++cambi_; }
    // Grows with every change a poll or the picture must see.
    unsigned long Versione() const {
        return schermo.Versione() + avvisi.Versione() + scanner.Decodificati() + tasti.Arrivati() + cambi_;
    }

    // Ends the program when a signal asked for it, no file is open and the
    // readings are not held aside: the handheld switched off between two
    // file operations loses nothing. A copy for the PC that is being
    // written goes first (Custodia::CopiaTolta). A signal that meets no
    // such point within TempoFine, or a second signal, ends it all the
    // same (Abbandona).
    void PuntoSicuro();
    static constexpr long long TempoFine = 1000000000LL;
    // The end that a signal asked for is due now, safe point or not.
    void FineDovuta() { fineDovuta_ = true; }
    // The end without a safe point: every DOS handle closed taking back
    // what its open began (a file it created removed, a file it wrote cut
    // back to its length at the open), the readings held aside put back
    // under their name, then Termina. Returns, doing nothing, while a
    // stream the host does not hold is open (a native program's own).
    void Abbandona(int uscita);
    [[noreturn]] void Termina(int uscita);

    static long long Adesso();  // CLOCK_MONOTONIC in nanoseconds

private:
    // One poll over every input (or over `solo` alone), sleeping at most
    // until `fino` (< 0: no limit; 0: not at all) or the earliest moment an
    // input has; each input that is ready, or whose moment came, is handed
    // what came.
    void Raccogli(long long fino, Ingresso* solo = nullptr);

    Ingresso* ingressi_[MaxIngressi] = {};
    unsigned long cambi_ = 0;
    unsigned long vistaAlPoll_ = ~0UL;  // Versione() at the end of the last poll
    unsigned long disegnata_ = ~0UL;    // Versione() when the picture was drawn
    long long ultimoDisegno_ = 0;
    int secondoLetto_ = -1;
    bool oraLetta_ = false;        // the clock was read since the last poll
    long long segnaleVisto_ = -1;  // when a signal asking for the end was first seen
    bool fineDovuta_ = false;
};

// The one terminal this process runs on.
Macchina& M90();
// The same, or nullptr when none is installed (at the process's end).
Macchina* MacchinaInUso();
void UsaMacchina(Macchina* m);
