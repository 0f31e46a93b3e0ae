#include "Firmware.h"

bool Int09(Macchina& m, Registri& r) {
    switch (r.ah()) {
    case 0x00:  // Load the large font
    case 0x01:  // Load the small font
        break;  // the PC's fonts are always loaded
    case 0x02:  // Activate font AL: 0 large, 1 small
        m.stato.fontGrande = r.al() == 0;
        break;
    default: return false;
    }
    return true;
}

bool Int10(Macchina& m, Registri& r) {
    switch (r.ah()) {
    case 0x05:  // Show (AL = 1) or hide (AL = 0) the cursor
        m.stato.cursore = r.al() == 1;
        break;
    case 0x4F:  // Draw DS:BX as the next row of the picture
        m.schermo.RigaGrafica(Lineare(r.ds, r.bx));
        break;
    default: return false;
    }
    return true;
}

bool Int1F(Macchina& m, Registri& r) {
    switch (r.ah()) {
    case 0x00:  // Kermit transfer; returns when it has ended
        // A signal that waits ends the program right after this call: a
        // server started now would only be ended again, perhaps with a PC
        // halfway through a file. The copy no PC will see goes.
        if (m.terminale.SegnaleRicevuto()) {
            m.custodia.NonOfferta();
            break;
        }
        // The transfer is a sleep, as a tone is: the picture first.
        m.Disegna();
        if (m.kermit) m.kermit->Trasferisci(m);
        break;
    default: return false;
    }
    return true;
}

bool Int21(Macchina& m, Registri& r) {
    switch (r.ah()) {
    case 0x1A:
        switch (r.bh()) {
        case 0x01:  // Beep on (AL = 1) or off (AL = 0)
            m.stato.beep = r.al() == 1;
            break;
        case 0x03:  // Beeper volume AL, level 0 to 2
            if (r.al() <= 2) m.stato.volume = r.al();
            break;
        default: return false;
        }
        break;
    case 0x50:  // Scanner read into DS:DX (130 bytes): AL = 0 with a code, 1 without
        r.al(m.scanner.Leggi(Lineare(r.ds, r.dx)) ? 0 : 1);
        break;
    case 0x51:  // Scanner on (AL = 1) or off (AL = 0)
        m.scanner.Attiva(r.al() == 1);
        break;
    default: return false;
    }
    return true;
}

bool Int31(Macchina& m, Registri& r) {
    // Tone: AX is the pitch step (0 highest), BX the length in clock ticks.
    // A tone is a sleep: the picture first, so the logo shows during the
    // opening melody.
    m.Disegna();
    m.terminale.Tono(m, r.ax, r.bx);
    return true;
}

bool Firmware(Macchina& m, int numero, Registri& r) {
    if (m.osservatore) m.osservatore->Interrupt(numero, r);
    const StatoFirmware prima = m.stato;
    bool servito = false;
    switch (numero) {
    case 0x09: servito = Int09(m, r); break;
    case 0x10: servito = Int10(m, r); break;
    case 0x1F: servito = Int1F(m, r); break;
    case 0x21: servito = Int21(m, r); break;
    case 0x31: servito = Int31(m, r); break;
    }
    // A setting the picture shows, whichever it is.
    if (prima != m.stato) m.Cambia();
    m.PuntoSicuro();
    return servito;
}

void Int86(int numero, const Registri& in, Registri& out) {
    out = in;
    Firmware(M90(), numero, out);
}
