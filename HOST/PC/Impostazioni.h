// The host settings, read from the environment once, before the screen is
// taken. The programs themselves read no settings.
#pragma once
#include <cstddef>

struct Impostazioni {
    const char* scanner = nullptr;       // M90_SCANNER: FIFO, pty or serial device
    long velocitaScanner = 9600;         // M90_SCANNER_SPEED
    const char* lineaKermit = nullptr;   // M90_KERMIT_LINE
    long velocitaKermit = 9600;          // M90_KERMIT_SPEED
    long portaKermit = 1649;             // M90_KERMIT_PORT
    long timeoutKermit = 300;            // M90_KERMIT_TIMEOUT, seconds
    const char* audio = "default";       // M90_AUDIO: ALSA device of the beeper, or "none"
};

// Fills `i` from the environment. On a setting that cannot be used, writes
// one line naming the variable and the reason into `errore` and returns false.
bool LeggiImpostazioni(Impostazioni& i, char* errore, size_t spazio);

// True for a baud rate a serial line can be set to.
bool VelocitaSeriale(long baud);
