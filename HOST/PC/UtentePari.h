// Who is at the other end of a TCP connection on this PC.
//
// The Kermit transfer listens on 127.0.0.1, which every user of the machine
// can reach: a mode-700 folder protects the readings from other users' file
// commands, but not from their Kermit clients. The kernel knows which user
// made each socket; asking it about the peer's socket lets the transfer
// serve only its own user.
#pragma once

// The user id of whoever made the socket at the other end of `connessione`,
// a TCP connection over IPv4 whose both ends are on this machine; -1 when
// the kernel cannot tell (a peer on another machine, a peer that has
// already closed its end, no socket diagnostics in this kernel).
long UtenteDelPari(int connessione);
