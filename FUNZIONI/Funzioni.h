// The terminal's firmware services, one wrapper each, and the busy wait.
// Arguments outside their range are taken as 0.
#pragma once

void AttivaScanner(signed char OnOff);                   // 0 off, 1 on
void BuzzerControl(signed char OnOff);                   // beep 0 off, 1 on
void BeeperVolume(signed char valore);                   // volume 0 to 2
void Beeper(signed char Frequenza, signed char Durata);  // one tone, 0 to 9 each
void AttivaLargFont();
void AttivaSmallFont();
void VisualizzaCursore(signed char OnOff);  // 0 hidden, 1 shown
void AttivaKermit();                        // returns when the transfer ended

void Ritardo(short Fine);
// The delay's loops, counted: how many steps Ritardo(Fine) runs.
long PassiRitardo(short Fine);
