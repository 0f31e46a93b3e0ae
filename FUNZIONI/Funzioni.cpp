#include "Funzioni.h"

#include "../HOST/Registri.h"

namespace {

signed char NelCampo(signed char valore, signed char massimo) { return valore < 0 || valore > massimo ? 0 : valore; }

void Chiama(int numero, const Registri& in) {
    Registri out;
    Int86(numero, in, out);
}

}  // namespace

void AttivaScanner(signed char OnOff) {
    Registri r;
    r.ah(0x51);
    r.al(uint8_t(NelCampo(OnOff, 1)));
    Chiama(0x21, r);
}

void BuzzerControl(signed char OnOff) {
    Registri r;
    r.ah(0x1A);
    r.bh(0x01);
    r.al(uint8_t(NelCampo(OnOff, 1)));
    Chiama(0x21, r);
}

void BeeperVolume(signed char valore) {
    Registri r;
    r.ah(0x1A);
    r.bh(0x03);
    r.al(uint8_t(NelCampo(valore, 2)));
    Chiama(0x21, r);
}

void Beeper(signed char Frequenza, signed char Durata) {
    Registri r;
    r.ax = uint16_t(9 - NelCampo(Frequenza, 9));
    r.bx = uint16_t(NelCampo(Durata, 9));
    Chiama(0x31, r);
}

void AttivaLargFont() {
    Registri r;
    r.ah(0x00);
    Chiama(0x09, r);
    Registri s;
    s.ah(0x02);
    s.al(0x00);
    Chiama(0x09, s);
}

void AttivaSmallFont() {
    Registri r;
    r.ah(0x01);
    Chiama(0x09, r);
    Registri s;
    s.ah(0x02);
    s.al(0x01);
    Chiama(0x09, s);
}

void VisualizzaCursore(signed char OnOff) {
    Registri r;
    r.ah(0x05);
    r.al(uint8_t(NelCampo(OnOff, 1)));
    Chiama(0x10, r);
}

void AttivaKermit() {
    Registri r;
    r.ah(0x00);
    Chiama(0x1F, r);
}

long PassiRitardo(short Fine) {
    long passi = 0;
    if (Fine == 0) return passi;
    // volatile keeps the empty loops: the delay is the counting itself.
    for (int giro = 0; giro < 10; ++giro)
        for (volatile short k = 0; k < Fine; k = short(k + 1)) ++passi;
    return passi;
}

void Ritardo(short Fine) { PassiRitardo(Fine); }
