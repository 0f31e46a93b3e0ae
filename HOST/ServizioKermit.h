// The Kermit transfer of the firmware.
#pragma once

class Macchina;

class ServizioKermit {
public:
    virtual ~ServizioKermit() = default;
    // Serves the PC from the current folder and returns when the transfer
    // has ended, whatever its outcome. It waits through the machine's wait.
    virtual void Trasferisci(Macchina& m) = 0;
};
