// The DOS file services as the programs call them, and the PC's own service
// behind them. The calls go to the service of the current terminal, so a test
// can put a failing one in its place.
#pragma once
#include "Macchina.h"

FileDos* ApriFile(const char* nome, const char* modo);
int LeggiCarattere(FileDos* f);               // -1 at the end of the data
int ScriviCarattere(int c, FileDos* f);       // the byte written, or -1
int ScriviFormato(FileDos* f, const char* formato, ...) __attribute__((format(printf, 2, 3)));  // bytes, or -1
bool FineFile(FileDos* f);
int ChiudiFile(FileDos* f);                   // 0: all written is on the disk
int RimuoviFile(const char* nome);            // 0: removed
int RinominaFile(const char* vecchio, const char* nuovo);  // 0: renamed, never replacing

// True for a bare 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3
// more, none of them a path separator, a dot or a control byte.
bool NomeDos(const char* nome);

// Files of the current folder on the PC, over buffered stdio.
//   "rb": bytes as stored.
//   "rt": every CR dropped, the first 0x1A ends the data.
//   "wt": created or truncated, LF written as CR LF.
//   "at": created when missing, written at the end, LF as CR LF.
// Closing a stream that wrote flushes it and syncs it to the disk; when any
// write, the flush, the sync or the close failed, the close fails, and an
// appended file is cut back to the length it had when it was opened.
class FileDosPosix : public ServizioFile {
public:
    FileDos* Apri(const char* nome, const char* modo) override;
    int LeggiCarattere(FileDos* f) override;
    int ScriviCarattere(FileDos* f, int c) override;
    bool FineFile(FileDos* f) override;
    int Chiudi(FileDos* f) override;
    int Rimuovi(const char* nome) override;
    int Rinomina(const char* vecchio, const char* nuovo) override;
    int Aperti() const override { return aperti_; }

    // How the rename keeps from replacing, chosen by what the file system
    // offers; tests force the fallbacks.
    enum class Rinomina_ { Atomica, Collegamento, Controllo };
    static int RinominaSenzaSostituire(const char* vecchio, const char* nuovo, Rinomina_ primo);

private:
    int aperti_ = 0;
};
