// The scanner line's framing: the bytes read from the line, cut into codes
// at LF, CR or CR LF and handed to the firmware's scanner one at a time.
// Where the bytes come from, and whether the line is there, is the line's.
#pragma once
#include <cstddef>

class Scanner;

class RigheScanner {
public:
    // Bytes kept while the firmware's slot is taken: a burst waits here and
    // in the kernel, which holds back the writer once both are full.
    static constexpr size_t Capienza = 8192;

    // Where the next bytes read go, and how many fit.
    unsigned char* Coda() { return dati_ + quanti_; }
    size_t Libero() const { return Capienza - quanti_; }
    void Aggiunti(size_t n) { quanti_ += n; }

    // Hands the whole lines to the scanner while its slot is free.
    void Consegna(Scanner& s);
    // A whole line is held back until the scanner's slot is free.
    bool InAttesa() const { return rigaCompleta_; }
    // The line went: the whole lines stay codes, the line in progress was
    // cut and is dropped.
    void Taglia();
    // The scanner was switched off: what is held goes, and the bytes that
    // went with it from the line (`visto`, the last of them `ultimo`) say
    // whether the line in progress was cut.
    void Scarta(bool visto, unsigned char ultimo);
    bool Vuota() const { return quanti_ == 0; }
    unsigned char Ultimo() const { return quanti_ ? dati_[quanti_ - 1] : 0; }
    // A new line: nothing held.
    void Azzera();

private:
    unsigned char dati_[Capienza];
    size_t quanti_ = 0;
    // Where the search for a line end resumes: the bytes before it belong to
    // the line in progress and hold none.
    size_t cercati_ = 0;
    bool rigaCompleta_ = false;  // a whole line waits in dati_
    bool dopoCR_ = false;        // the last line ended in CR: an LF next is the same end
    bool salta_ = false;         // the line in progress is dropped up to its end
    bool lunga_ = false;         // ... because it is longer than a code
};
