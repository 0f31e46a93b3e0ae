// The PC at the other end of the Kermit transfers, in place of the real
// server: for each transfer, in order, it takes the offered LETTURE.TXT away
// (RETRIEVE), gets it and leaves it (GET), removes it unfetched (DELETE), or
// never comes, so that the transfer waits until Esc on the keypad ends it.
// It notes what it found. What the PC takes away goes from the folder
// through the custody's one call the real server makes too
// (Custodia::TogliPresa): the copy goes, the readings offered as they
// stand stay.
//
//   PCFinto pc;
//   pc.rimuove = true;                                  // every transfer a RETRIEVE
//   pc.coda = {PCFinto::Prende, PCFinto::Assente};      // or one behaviour per transfer
//   pc.azione = [](Macchina& m) { ... };                // what else happens meanwhile
//   b.m.kermit = &pc;
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Banco.h"
#include "HOST/Console.h"
#include "HOST/Custodia.h"
#include "HOST/Macchina.h"

struct PCFinto : ServizioKermit {
    enum Comportamento { Ritira, Prende, Cancella, Assente };
    // The behaviours of the next transfers, in order.
    std::deque<Comportamento> coda;
    // Once the queue is empty: Ritira when set, else Prende.
    bool rimuove = false;
    // Once the queue is empty the PC never comes at all: the transfer ends
    // at once, counted in `inattesi`.
    bool soloCoda = false;
    // Runs at each transfer, once the PC has done.
    std::function<void(Macchina&)> azione;

    int chiamate = 0;  // transfers
    int inattesi = 0;
    // What the PC found at its last visit: whether a LETTURE.TXT was there to
    // fetch, its bytes, those of LETTURE.OK (a folder reads as empty),
    // whether a TMP.000 was left, and whether its taking away of LETTURE.TXT
    // removed it from the folder.
    bool presente = false;
    std::string offerto, tenuto;
    bool tmpPresente = false;
    bool preso = false;
    // What each visit fetched, in order.
    std::vector<std::string> offerti;

    void Trasferisci(Macchina& m) override {
        ++chiamate;
        Comportamento c = rimuove ? Ritira : Prende;
        if (!coda.empty()) {
            c = coda.front();
            coda.pop_front();
        } else if (soloCoda) {
            ++inattesi;
            return;
        }
        if (c == Assente) {
            // The keypad is the transfer's: only Esc counts.
            while (m.PrendiTasto() != TASTO_ESC) {
            }
        } else {
            presente = Esiste("LETTURE.TXT");
            offerto = c == Cancella ? std::string() : LeggiFile("LETTURE.TXT");
            tenuto = LeggiFile("LETTURE.OK");
            tmpPresente = Esiste("TMP.000");
            if (c != Cancella) offerti.push_back(offerto);
            preso = c != Prende && presente && m.custodia.TogliPresa();
        }
        if (azione) azione(m);
    }

private:
    // What a Kermit GET of the name would fetch: nothing from anything but
    // a plain file.
    static std::string LeggiFile(const char* nome) {
        std::error_code e;
        return std::filesystem::is_regular_file(nome, e) ? Leggi(nome) : std::string();
    }
};
