// What the operator should see and what the disk should hold, written down
// once from the documented behaviour, not from the program's code: the
// unit tests and the model of the random operator (Modello.h) both read
// them here. The texts are code page 437.
//
// A page is given as the program's table: the 20-column form (lines 1 to 7
// of 20 characters, line 8 of 19, since a character in the last cell would
// scroll the LCD) or, for the setup page, the 16-column form (each line of
// 16 characters ending in "\n", line 8 of 15).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "Variante.h"

namespace attesi {

inline const char* const PaginaMenu[8] = {
    M90_BANNER,
    "--------------------",
    M90_RECORD_FISSO ? "  Morvi (B) v.1.3   " : "     Morvi v.1.2    ",
    "--------------------",
    "        MENU  '     ",
    " F1 - Acquisizione  ",
    " F2 - Cancellazione ",
    " F3 - Trasmissione ",
};
inline const char* const PaginaDati[8] = {
    "Inserimento DATI    ", "Codice :            ", "____________________", "____                ",
    "                    ", "                    ", "F4=Ritorno          ", "Num.Rec.:          ",
};
inline const char* const PaginaErrore[8] = {
    " *** ATTENZIONE *** ", "  Ora \x8A necessario  ", "uscire dal programma", "Per il riavvio succ.",
    " scegliere  1.RUN e ", " dare ENT SCAN dopo ",    "  aver selezionato  ", "il software coretto",
};
inline const char* const PaginaCancella[8] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA   ELIMINAZIONE   \xBA",
    "\xBA      RECORD      \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "  Vuoi  cancellare  ",
    "   i record ?       ",
    "       1 = S\x8D       ",
    "       0 = NO      ",
};
inline const char* const PaginaCancellati[8] = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA      Record      \xBA",
    "\xBA    Cancellati    \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "   Premi un tasto   ",
    "   per continuare   ",
    "                    ",
    "                   ",
};
// The page as the LCD shows it: one line of the table a line of the screen.
// clang-format off
inline const char* const PaginaSetup[8] = {
    "                \n",
    "                \n",
    "                \n",
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n",
    "\xBA  Setup  M90  \xBA\n",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n",
    " 6  Beep Volume \n",
    "7/8 Beep ON/OFF",
};
// clang-format on
inline const char* const Giorni[7] = {"Domenica",   "Luned\x8D",  "Marted\x8D", "Mercoled\x8D",
                                      "Gioved\x8D", "Venerd\x8D", "Sabato"};
inline const char* const Mesi[12] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                     "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};


// The lines of a page as drawn, without their line ends.
inline std::vector<std::string> Righe(const char* const pagina[8]) {
    std::vector<std::string> righe;
    for (int r = 0; r < 8; ++r) {
        std::string riga = pagina[r];
        if (!riga.empty() && riga.back() == '\n') riga.pop_back();
        righe.push_back(riga);
    }
    return righe;
}

// A text as one LCD line: blanks after it up to column 20.
inline std::string Riga(const std::string& testo) {
    std::string riga = testo;
    riga.resize(20, ' ');
    return riga;
}

// A page as the LCD shows it when drawn over a blank one: the cells it
// leaves alone (the last one of line 8, the columns past a 16-column line)
// stay blank.
inline std::vector<std::string> SulloSchermo(const char* const pagina[8]) {
    std::vector<std::string> righe = Righe(pagina);
    for (auto& riga : righe) riga = Riga(riga);
    return righe;
}

// The record that the build's layout makes of the 130-byte code buffer. A
// byte that would end or break a line (LF, CR, 0x1A) is written as a space,
// so that every reading stays one line that is counted and copied.
inline std::string Record(const std::array<unsigned char, 130>& buffer) {
    auto byte = [](unsigned char c) { return c == '\n' || c == '\r' || c == 0x1A ? ' ' : char(c); };
    std::string riga;
#if M90_RECORD_FISSO
    for (int i = 0; i < 14; ++i) riga += buffer[i] ? byte(buffer[i]) : ' ';
#else
    for (int i = 0; buffer[i]; ++i) riga += byte(buffer[i]);
#endif
    return riga + "\r\n";
}

// The record of a code as acquisition puts it into the buffer: up to 129
// bytes, the rest zero.
inline std::string Record(const std::string& codice) {
    std::array<unsigned char, 130> buffer{};
    for (size_t i = 0; i < codice.size() && i < buffer.size() - 1; ++i)
        buffer[i] = static_cast<unsigned char>(codice[i]);
    return Record(buffer);
}

}  // namespace attesi
