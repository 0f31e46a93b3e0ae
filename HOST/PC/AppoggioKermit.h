// The folder the transfer's server sees as its whole world: made afresh
// inside the program's folder for each transfer, it holds a second name of
// each file the PC may fetch (or a copy, where the disk has no second
// names), so that the PC's DELETE and RETRIEVE remove only a name in it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include "Custodia.h"
#include "EsitoKermit.h"

class AppoggioKermit {
public:
    AppoggioKermit() = default;
    AppoggioKermit(const AppoggioKermit&) = delete;
    AppoggioKermit& operator=(const AppoggioKermit&) = delete;
    ~AppoggioKermit() { Togli(); }

    // A power cut during a transfer leaves its folder behind: this removes
    // each one that is plainly one the program made.
    static void TogliRimasti();

    // Makes the folder and offers in it what the custody holds; false when
    // LETTURE.TXT could not be offered (the folder is gone again then). `e`
    // gets the readings of the copy; `c` decides after the server whether
    // what the PC took away goes from the program's folder.
    bool Prepara(Custodia& c, EsitoKermit& e);
    // The folder, open, for the server's working folder; -1 when none.
    int Cartella() const { return cartella_; }
    // Whether `nome` stands in the folder as a plain file, and what it is.
    bool Offerto(const char* nome, struct stat& st) const;
    // The readings in the folder's `nome`: its LF bytes.
    long Letture(const char* nome) const;
    // After the server: a copy the PC took away (RETRIEVE or DELETE) goes
    // from the program's folder too, through the custody (which lets only
    // the copy go) and when that name still holds the same file; `e` says
    // which. The folder goes.
    void Concludi(EsitoKermit& e);
    // The folder goes, with its second names; nothing else is looked at.
    void Togli();

private:
    char nome_[16] = {};  // empty when there is no folder
    int cartella_ = -1;
    // LETTURE.TXT offered, to know it again after the server, and the
    // custody that decides whether the PC's taking it away removes it.
    bool copiaOfferta_ = false;
    Custodia* custodia_ = nullptr;
    dev_t dispositivoCopia_ = 0;
    ino_t inodeCopia_ = 0;
};
