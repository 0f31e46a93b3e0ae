// The UUCP lock of a serial line, as C-Kermit takes it when it opens one:
// the file /var/lock/LCK..NAME, NAME the last part of the device's path with
// every link followed (/dev/ttyUSB0 is LCK..ttyUSB0, /dev/pts/5 and any link
// to it LCK..5), holding its process id as ten ASCII digits and a line end.
//
// The transfer's server cannot remove its own: locked into its folder
// (SET ROOT), C-Kermit no longer reads the lock to see that it is its own,
// and on a signal it leaves without closing the line at all. In a sticky
// /var/lock only the owner may remove a file, so a lock left behind would
// keep every other user's Kermit off the line ("Locked by process N"). The
// program removes it for the server: the lock that names the server, once
// the server has ended and before its process id can be anyone else's.
#pragma once
#include <sys/types.h>

#include <cstddef>

// The lock's path for the line at `linea`, into `percorso`; false (and an
// empty path) when the line's path cannot be followed to a file.
bool PercorsoBlocco(const char* linea, char* percorso, size_t spazio);

struct Blocco {
    bool presente = false;  // a plain file stands at the lock's path
    long pid = 0;           // the process it names; 0 when it names none
    uid_t utente = 0;       // its owner
    bool vivo = false;      // that process exists (whoever's it is)
};

// What stands at the lock's path `percorso` now.
Blocco LeggiBlocco(const char* percorso);

// Removes the lock at `percorso` when it names `pid` and is the program's
// user's own; true when it did.
bool TogliBlocco(const char* percorso, long pid);
