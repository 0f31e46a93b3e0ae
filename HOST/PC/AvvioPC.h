// The PC side of a terminal program's start, as every form of the program
// on a PC takes it: the native programs and the emulated terminal alike run
// on the same machine, settings, terminal, sound, Kermit and scanner line.
#pragma once
#include <memory>

#include "Cicalino.h"
#include "Disco.h"
#include "FileDosPosix.h"
#include "Impostazioni.h"
#include "Kermit.h"
#include "LineaScanner.h"
#include "Macchina.h"
#include "OrologioPC.h"
#include "TerminalePC.h"

class PostoPC {
public:
    // Reads the settings, takes the folder as the disk, takes the PC's
    // terminal, sets the lines up and installs the machine. 0 when it is ready; else the exit status (2),
    // with one line on standard error and the PC's terminal as it was.
    int Avvia();

    Macchina& macchina() { return m_; }
    TerminalePC& terminale() { return terminale_; }

private:
    Impostazioni impostazioni_;
    Disco disco_;
    FileDosPosix file_;
    OrologioPC orologio_;
    TerminalePC terminale_;
    Macchina m_{terminale_, file_, orologio_};
    Cicalino cicalino_;
    std::unique_ptr<KermitPC> kermit_;
    LineaScanner linea_;
};
