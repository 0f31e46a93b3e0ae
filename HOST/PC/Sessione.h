// The PC's terminal as the program holds it: its mode taken and given back,
// and the signals that ask the program to end or tell it the terminal was
// resized. Nothing here draws or reads a key.
#pragma once
#include <cstddef>

// Takes the PC's terminal for the terminal library. False (with the reason
// in `errore`) when it cannot be used; it is then left as it was.
bool PrendiTerminale(char* errore, size_t spazio);
// Gives it back as it was; nothing when it is not held. Also at exit.
void RestituisciTerminale();
bool TerminalePreso();
// The same from a signal's handler (a crash of a library), with
// async-signal-safe calls only: the mode as it was and the sequences that
// leave the screen, nothing drawn.
void RestituisciTerminaleDaSegnale();

// Installs the handler of the signals that end the program and of the
// resize, before the terminal library starts (which then leaves them to us).
bool InstallaSegnali(char* errore, size_t spazio);
// The first signal that asked the program to end, or 0.
int SegnaleArrivato();
// How many signals asked it so far.
int SegnaliArrivati();
// The PC's terminal went away: as if it had hung up.
void TerminaleChiuso();
// A resize came and has not been taken in yet.
bool Ridimensionato();
void RidimensionamentoPreso();
// Readable when a signal or a resize came: an input of the machine's wait.
int DescrittoreSegnali();
void SvuotaSegnali();
// Readable when a signal asks the program to end (a resize does not wake
// it), for a thread of the program's own; -1 when none can be made.
int DescrittoreFine();
