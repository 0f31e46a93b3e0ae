// The DOS file services as the programs call them: streams "rb", "rt", "wt"
// and "at" on bare 8.3 names in the current folder, remove, and the rename
// that never replaces. Nothing else of the host shows through here.
#pragma once

// One open DOS stream; what it holds is the file service's own.
struct FileDos;

FileDos* ApriFile(const char* nome, const char* modo);
int LeggiBlocco(char* dati, int quanti, FileDos* f);  // bytes read, 0 at the end
int ChiudiFile(FileDos* f);                           // 0: all written is on the disk
// A byte read or written is inline, in both forms (DOS/Flussi.cpp is the
// streams' runtime): LeggiCarattere (-1 at the end of the data),
// ScriviCarattere (the byte written, or -1), FineFile.
#include "../DOS/Flusso.h"
// Remove and rename take plain files only, as a DOS file system has nothing
// else: a folder, a link or a device under the name stays as it is.
int RimuoviFile(const char* nome);                         // 0: removed
int RinominaFile(const char* vecchio, const char* nuovo);  // 0: renamed, never replacing

#if !defined(M90_DOS) && !defined(M90_FLUSSI_DOS)
// On the PC: the streams a program left open when it ended, given back (a
// test's program ends by an exception, and the next one runs in the same
// process).
void LiberaFlussiLasciati();
#endif
