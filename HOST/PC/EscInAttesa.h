// An Esc that came alone, holding the keys that follow it for a moment.
//
// A function key arrives as a sequence that begins with Esc (F1 is Esc O P
// on most terminals). When the whole sequence is in, the terminal library
// decodes it; when only its first bytes are, the library would wait for the
// rest inside its own poll, and the program's one wait would not be the only
// place where it sleeps. So the library is told not to wait (its Esc delay
// is 0): an Esc with nothing behind it comes back alone, and what follows it
// here. Within `Attesa` nanoseconds the held keys that make one of the
// terminal's key sequences are that key; anything else, or the moment
// passing, gives them back as they came: Esc, then each key.
#pragma once

class EscInAttesa {
public:
    static constexpr long long Attesa = 25'000'000;  // a lone Esc is a key within 50 ms
    static constexpr int MaxSeguito = 8;             // longer than any key's sequence

    // Where the keys go: `speciale` as the library's KEY_CODE_YES, `c` its
    // character or key code.
    struct Uscita {
        virtual ~Uscita() = default;
        virtual void Consegna(bool speciale, unsigned long c) = 0;
    };

    // One key from the library, at the monotonic moment `adesso`.
    void Prendi(bool speciale, unsigned long c, long long adesso, Uscita& u);
    // The moment has come: what is held goes out as it came.
    void Scaduto(long long adesso, Uscita& u);
    // When the held keys must go out, -1 when nothing is held.
    long long Fino() const { return lunghezza_ > 0 ? fino_ : -1; }

private:
    // Not a key: the Esc alone, then the rest taken again, so that an Esc
    // among it may begin a key of its own.
    void Restituisci(long long adesso, Uscita& u);

    long long fino_ = 0;
    char seguito_[MaxSeguito + 2] = {};  // Esc and what followed it, zero-ended
    int lunghezza_ = 0;                  // 0: nothing held
};
