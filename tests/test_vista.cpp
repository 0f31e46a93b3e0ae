// The PC's picture as a grid of cells, composed from the real machine's
// model at a given terminal size: the frame with the LCD or the logo, the
// status line and its notices, the legend, the request to enlarge, the
// scan prompt and the cursor. No terminal is needed.
#include <gtest/gtest.h>

#include <string>

#include "Banco.h"
#include "HOST/PC/Vista.h"

namespace {

// The rows under the frame's bottom edge, or the whole screen when there is
// no frame; blank rows left out, one row a line.
std::string Sotto(const Vista& v) {
    int da = 0;
    for (int r = 1; r < v.Righe(); ++r)
        if (v.Riga(r).rfind("└", 0) == 0 || v.Riga(r).rfind("+", 0) == 0) da = r + 1;
    std::string testo;
    for (int r = da; r < v.Righe(); ++r)
        if (!v.Riga(r).empty()) testo += (testo.empty() ? "" : "\n") + v.Riga(r);
    return testo;
}

Vista Componi(const Macchina& m, int colonne, int righe, bool utf8 = true,
              const InvitoScansione& invito = InvitoScansione()) {
    Vista v;
    ComponiVista(m, invito, righe, colonne, utf8, v);
    return v;
}

InvitoScansione Aperto(const std::string& codice) {
    InvitoScansione i;
    i.aperto = true;
    for (unsigned char c : codice) i.codice[i.lunghezza++] = c;
    return i;
}

const char SoloImpostazioni[] = "Scanner off  Beep on  Volume 2";

}  // namespace

// Every size down to 1x1, for the LCD's page and the logo, with and without
// UTF-8: the frame with what shows below it, or the longest request to
// enlarge that fits.
TEST(Vista, OgniMisuraMostraLaCorniceOLaRichiesta) {
    struct Caso {
        int colonne, righe;
        bool logo, utf8;
        bool cornice;
        const char* atteso;  // below the frame, or the whole screen
    };
    const Caso casi[] = {
        {80, 24, false, true, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits  Tab: scan  Ctrl-C: switch off"},
        {66, 14, false, true, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits\nTab: scan  Ctrl-C: switch off"},
        {36, 13, false, true, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits\nTab: scan  Ctrl-C: switch off"},
        {35, 13, false, true, true, "Scanner off  Beep on  Volume 2\nF1-F4 Enter Bksp Esc\nTab: scan Ctrl-C: off"},
        {30, 13, false, true, true, "Scanner off  Beep on  Volume 2\nF1-F4 Enter Bksp Esc\nTab: scan Ctrl-C: off"},
        // The smallest: the status line cut at the width, one line of the legend.
        {22, 12, false, true, true, "Scanner off  Beep on\nF1-F4 Enter Bksp Esc"},
        {22, 11, false, true, false, "Too small, need 22x12"},
        {21, 12, false, true, false, "Too small, need 22x12"},
        {20, 10, false, true, false, "Too small: 22x12"},
        {16, 10, false, true, false, "Too small: 22x12"},
        {15, 10, false, true, false, "need 22x12"},
        {10, 5, false, true, false, "need 22x12"},
        {9, 5, false, true, false, "22x12"},
        {5, 3, false, true, false, "22x12"},
        {4, 2, false, true, false, "↔↕"},
        {3, 20, false, true, false, "↔"},
        {30, 3, false, true, false, "Too small, need 22x12"},
        {2, 1, false, true, false, "↔↕"},
        {1, 1, false, true, false, "↔"},
        {22, 5, false, true, false, "Too small, need 22x12"},
        // The height alone: up and down.
        {80, 2, false, true, false, "Too small, need 22x12"},
        {3, 2, false, true, false, "↔↕"},
        // Without UTF-8.
        {80, 24, false, false, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  Tab: scan  Ctrl-C: off  (ASCII: no UTF-8 locale)"},
        {60, 24, false, false, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  Tab: scan\nCtrl-C: off  (ASCII: no UTF-8 locale)"},
        {30, 13, false, false, true, "Scanner off  Beep on  Volume 2\nF1-F4 Enter Bksp Esc\nTab: scan Ctrl-C: off"},
        {4, 2, false, false, false, "<>^"},
        {2, 2, false, false, false, "<>"},
        {1, 1, false, false, false, "<"},
        {1, 30, false, false, false, "<"},
        {30, 1, false, false, false, "Too small, need 22x12"},
        // The logo needs a larger frame.
        {80, 24, true, true, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits  Tab: scan  Ctrl-C: switch off"},
        {66, 17, true, true, true,
         "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits\nTab: scan  Ctrl-C: switch off"},
        {66, 16, true, true, true, "Scanner off  Beep on  Volume 2\nF1-F4  Enter  Backspace  Esc  digits"},
        {66, 15, true, true, false, "Too small, need 66x16"},
        {65, 24, true, true, false, "Too small, need 66x16"},
        {20, 24, true, true, false, "Too small: 66x16"},
        {5, 24, true, false, false, "66x16"},
        {4, 24, true, false, false, "<>"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.colonne) + "x" + std::to_string(c.righe) + (c.logo ? " logo" : " LCD") +
                     (c.utf8 ? " UTF-8" : " ASCII"));
        Banco b;
        b.m.stato.fontGrande = c.logo;
        Vista v = Componi(b.m, c.colonne, c.righe, c.utf8);
        ASSERT_EQ(v.Righe(), c.righe);
        ASSERT_EQ(v.Colonne(), c.colonne);
        const int largo = (c.logo ? ColonneLogo : Schermo::Colonne) + 2;
        const int alto = (c.logo ? LineeLogo : Schermo::Righe) + 2;
        if (c.cornice) {
            std::string bordo = c.utf8 ? "┌" : "+";
            for (int k = 0; k < largo - 2; ++k) bordo += c.utf8 ? "─" : "-";
            EXPECT_EQ(v.Riga(0), bordo + (c.utf8 ? "┐" : "+"));
            EXPECT_STREQ(v.In(alto - 1, 0).Testo(), c.utf8 ? "└" : "+");
            EXPECT_STREQ(v.In(alto - 1, largo - 1).Testo(), c.utf8 ? "┘" : "+");
            EXPECT_STREQ(v.In(1, largo - 1).Testo(), c.utf8 ? "│" : "|");
        } else {
            // Only the request, on the first row.
            for (int r = 1; r < v.Righe(); ++r) EXPECT_EQ(v.Riga(r), "") << r;
            EXPECT_FALSE(v.cursore);
        }
        EXPECT_EQ(Sotto(v), c.atteso);
    }
}

// The status line, with each kind of notice, at the widths the operator
// meets: the settings and conditions while everything fits; what the
// transfer does or came to first when it does not, in its short form when
// still too long; then cut at the width.
TEST(Vista, LaRigaDiStatoConGliAvvisi) {
    struct Caso {
        const char* nome;
        int colonne;
        const char* attivita;
        const char* evento;
        const char* linea;  // the scanner line's condition
        const char* suono;  // the sound's condition
        const char* atteso;
    };
    const Caso casi[] = {
        {"nothing", 80, "", "", "", "", "Scanner off  Beep on  Volume 2"},
        {"the conditions", 80, "", "", "scanner line gone", "no sound: default",
         "Scanner off  Beep on  Volume 2  scanner line gone  no sound: default"},
        {"an activity that fits", 80, "Kermit: waiting on 127.0.0.1:1649", "", "", "",
         "Scanner off  Beep on  Volume 2  Kermit: waiting on 127.0.0.1:1649"},
        {"an activity first, short, the port whole", 30, "Kermit: waiting on 127.0.0.1:1649", "", "", "",
         "waiting on 127.0.0.1:1649"},
        {"an outcome first", 30, "", "Kermit: stopped by Esc", "", "", "Kermit: stopped by Esc"},
        {"an outcome, short, count kept", 30, "", "Kermit: PC fetched 2 readings, copy removed", "", "",
         "PC fetched 2, copy removed"},
        // Each part is shortened to the width on its own, not the line.
        {"an outcome before the condition, cut", 30, "", "Kermit: stopped by Esc", "scanner line gone", "",
         "Kermit: stopped by Esc  scanne"},
        {"an activity with nothing to take away, cut", 30, "Kermit: 45% of LETTURE.TXT, 1234/5678 B", "", "", "",
         "45% of LETTURE.TXT, 1234/5678"},
        {"activity and outcome", 80, "Kermit: waiting on 127.0.0.1:1649", "Kermit: no PC came in 60 s", "", "",
         "Kermit: waiting on 127.0.0.1:1649  Kermit: no PC came in 60 s"},
        {"activity and outcome, cut", 50, "Kermit: waiting on 127.0.0.1:1649", "Kermit: no PC came in 60 s", "", "",
         "Kermit: waiting on 127.0.0.1:1649  Kermit: no PC c"},
        {"activity and outcome, short", 30, "Kermit: waiting on 127.0.0.1:1649", "Kermit: no PC came in 60 s", "", "",
         "waiting on 127.0.0.1:1649  Ker"},
        {"a line in use, short, the pid whole", 30, "", "Kermit: line in use by PID 4194303", "", "",
         "line in use by PID 4194303"},
        {"another user's lock, short, user and pid whole", 30, "",
         "Kermit: line locked by user 65534 (PID 4194303 gone)", "", "", "user 65534 (PID 4194303 gone)"},
        {"an event of the keypad", 30, "", "scanner off: code dropped", "", "", "scanner off: code dropped"},
        {"the settings alone, cut", 25, "", "", "", "", "Scanner off  Beep on  Vol"},
        {"a condition alone is never first", 30, "", "", "scanner line gone", "", SoloImpostazioni},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::string(c.nome) + " in " + std::to_string(c.colonne));
        Banco b;
        if (c.attivita[0]) b.m.avvisi.Attivita("%s", c.attivita);
        if (c.evento[0]) b.m.avvisi.Evento("%s", c.evento);
        b.m.avvisi.Imposta(Avvisi::LineaScanner, c.linea);
        b.m.avvisi.Imposta(Avvisi::Suono, c.suono);
        Vista v = Componi(b.m, c.colonne, 24);
        EXPECT_EQ(v.Riga(Schermo::Righe + 2), c.atteso);
        // The same line under the logo, on a terminal wide enough for it.
        if (c.colonne >= ColonneLogo + 2) {
            b.m.stato.fontGrande = true;
            EXPECT_EQ(Componi(b.m, c.colonne, 24).Riga(LineeLogo + 2), c.atteso);
        }
    }
}

TEST(Vista, LaRigaDiStatoDiceLeImpostazioni) {
    Banco b;
    b.m.scanner.Attiva(true);
    b.m.stato.beep = false;
    b.m.stato.volume = 0;
    EXPECT_EQ(Componi(b.m, 80, 24).Riga(Schermo::Righe + 2), "Scanner on  Beep off  Volume 0");
}

// The scan prompt in place of the status line: in full while a code still
// has room after it, short below that, the end of a long code in view and
// the cursor after it.
TEST(Vista, LInvitoDellaScansione) {
    struct Caso {
        int colonne;
        const char* codice;
        const char* atteso;
        int cursore;
    };
    const Caso casi[] = {
        {80, "", "Scan (Enter: decode, Esc: close):", 34},
        {80, "CODE", "Scan (Enter: decode, Esc: close): CODE", 38},
        {50, "CODE", "Scan (Enter: decode, Esc: close): CODE", 38},
        {49, "CODE", "Scan: CODE", 10},
        {30, "CODE-0123456789-XYZ", "Scan: CODE-0123456789-XYZ", 25},
        {30, "CODE-0123456789-XYZABCDEFGH", "Scan: -0123456789-XYZABCDEFGH", 29},
        {22, "", "Scan:", 6},
        {22, "0123456789ABCDEFGHIJ", "Scan: 56789ABCDEFGHIJ", 21},
        {50, "0123456789ABCDEFGHIJ", "Scan (Enter: decode, Esc: close): 56789ABCDEFGHIJ", 49},
        {30, "caf\x82", "Scan: café", 10},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(std::to_string(c.colonne) + " '" + c.codice + "'");
        Banco b;
        b.m.avvisi.Evento("Kermit: stopped by Esc");  // the prompt hides the notices meanwhile
        Vista v = Componi(b.m, c.colonne, 24, true, Aperto(c.codice));
        EXPECT_EQ(v.Riga(Schermo::Righe + 2), c.atteso);
        EXPECT_TRUE(v.cursore);
        EXPECT_EQ(v.rigaCursore, Schermo::Righe + 2);
        EXPECT_EQ(v.colonnaCursore, c.cursore);
    }
}

// The cursor shows at the LCD's, while the firmware shows it; at the
// prompt's while it is open; never over the logo or the request.
TEST(Vista, IlCursore) {
    struct Caso {
        const char* nome;
        bool logo, cursore, invito;
        int colonne, righe;
        bool visto;
        int riga, colonna;
    };
    const Caso casi[] = {
        {"the LCD's", false, true, false, 80, 24, true, 3, 7},
        {"switched off", false, false, false, 80, 24, false, 0, 0},
        {"the prompt's", false, false, true, 80, 24, true, 10, 34},
        {"the prompt's over the logo", true, true, true, 80, 24, true, 14, 34},
        {"the logo", true, true, false, 80, 24, false, 0, 0},
        {"the request", false, true, false, 20, 24, false, 0, 0},
        {"the request, prompt open", false, true, true, 20, 24, false, 0, 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Banco b;
        b.m.stato.fontGrande = c.logo;
        b.m.stato.cursore = c.cursore;
        b.m.schermo.Posiziona(7, 3);
        InvitoScansione invito;
        invito.aperto = c.invito;
        Vista v = Componi(b.m, c.colonne, c.righe, true, invito);
        EXPECT_EQ(v.cursore, c.visto);
        if (c.visto) {
            EXPECT_EQ(v.rigaCursore, c.riga);
            EXPECT_EQ(v.colonnaCursore, c.colonna);
        }
    }
}

// The LCD's cells inside the frame, each byte as its code page 437 glyph
// (a stand-in without UTF-8).
TEST(Vista, LeCelleDelLcdNellaCornice) {
    Banco b;
    b.m.schermo.Posiziona(1, 1);
    b.m.schermo.Scrivi('A');
    b.m.schermo.Posiziona(19, 8);  // the last cell would scroll the page
    b.m.schermo.Scrivi(0x10);
    b.m.schermo.Posiziona(5, 4);
    b.m.schermo.Scrivi(0x82);
    Vista u = Componi(b.m, 80, 24);
    EXPECT_STREQ(u.In(1, 1).Testo(), "A");
    EXPECT_STREQ(u.In(8, 19).Testo(), "►");
    EXPECT_STREQ(u.In(4, 5).Testo(), "é");
    EXPECT_EQ(u.Riga(1), "│A                   │");
    Vista a = Componi(b.m, 80, 24, false);
    EXPECT_STREQ(a.In(8, 19).Testo(), ">");
    EXPECT_STREQ(a.In(4, 5).Testo(), "e");
    EXPECT_EQ(a.Riga(1), "|A                   |");
}

// The logo: rows 0 to 22 of the picture as quadrants, two rows a line; the
// 24th row is not shown.
TEST(Vista, IlLogoAQuadranti) {
    Banco b;
    b.m.stato.fontGrande = true;
    unsigned char riga[Schermo::ByteRigaGrafica] = {};
    b.m.schermo.Posiziona(1, 1);
    for (int r = 0; r < Schermo::RigheGrafiche; ++r) {
        riga[0] = r == 0 ? 0x80 : 0xFF;
        b.m.schermo.RigaGrafica(riga);
    }
    Vista u = Componi(b.m, 80, 24);
    EXPECT_STREQ(u.In(1, 1).Testo(), "▙");  // top left and the whole bottom
    EXPECT_STREQ(u.In(1, 2).Testo(), "▄");  // the low half of the byte
    EXPECT_STREQ(u.In(1, 3).Testo(), " ");
    EXPECT_STREQ(u.In(LineeLogo, 1).Testo(), "▀");  // row 22 over the row not shown
    EXPECT_STREQ(u.In(0, ColonneLogo + 1).Testo(), "┐");
    Vista a = Componi(b.m, 80, 24, false);
    EXPECT_STREQ(a.In(1, 1).Testo(), "#");
    EXPECT_STREQ(a.In(LineeLogo, 1).Testo(), "+");
}

// The same model composes the same grid; a change shows only where it is.
TEST(Vista, UnCambioSiVedeSoloDovE) {
    Banco b;
    Vista prima = Componi(b.m, 80, 24);
    EXPECT_TRUE(Componi(b.m, 80, 24).Riga(1) == prima.Riga(1));
    b.m.schermo.Posiziona(3, 2);
    b.m.schermo.Scrivi('Z');
    Vista dopo = Componi(b.m, 80, 24);
    int diverse = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c) diverse += dopo.In(r, c) != prima.In(r, c);
    EXPECT_EQ(diverse, 1);
    EXPECT_STREQ(dopo.In(2, 3).Testo(), "Z");
}

TEST(Vista, QuadrantiDelLogo) {
    // One byte is two cells: its high half on the left.
    unsigned char sopra[32] = {}, sotto[32] = {};
    struct {
        unsigned char alto, basso;
        int sinistra, destra;
    } casi[] = {
        {0x00, 0x00, 0, 0}, {0x80, 0x00, 1, 0},  // the leftmost pixel darkens the top left quadrant
        {0x40, 0x00, 1, 0},                      // so does its neighbour
        {0x20, 0x00, 2, 0}, {0x01, 0x00, 0, 2},   {0x00, 0x08, 0, 4},
        {0x00, 0x03, 0, 8}, {0xFF, 0xFF, 15, 15}, {0xC3, 0x3C, 1 | 8, 2 | 4},
    };
    for (const auto& c : casi) {
        sopra[5] = c.alto;
        sotto[5] = c.basso;
        EXPECT_EQ(QuadrantiLogo(sopra, sotto, 10), c.sinistra) << std::hex << int(c.alto) << " " << int(c.basso);
        EXPECT_EQ(QuadrantiLogo(sopra, sotto, 11), c.destra) << std::hex << int(c.alto) << " " << int(c.basso);
        EXPECT_EQ(QuadrantiLogo(sopra, nullptr, 10), c.sinistra & 3);
    }
    EXPECT_STREQ(QuadranteUtf8(0), " ");
    EXPECT_STREQ(QuadranteUtf8(1), "▘");
    EXPECT_STREQ(QuadranteUtf8(3), "▀");
    EXPECT_STREQ(QuadranteUtf8(5), "▌");
    EXPECT_STREQ(QuadranteUtf8(15), "█");
    EXPECT_EQ(QuadranteAscii(0), ' ');
    EXPECT_EQ(QuadranteAscii(2), '+');
    EXPECT_EQ(QuadranteAscii(14), '#');
}
