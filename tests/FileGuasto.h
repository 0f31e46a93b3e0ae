// A file service that fails when told to: in front of the PC's real one, it
// counts the calls of each kind and makes a chosen kind fail at its n-th
// call, or at every call. What fails, fails as a real disk fault does: a
// refused write or close leaves the stream failed, so that its close reports
// it and an append is taken back by the real service; a failed read ends
// the stream's data; a refused sync is refused inside the real close, after
// its flush, as a disk that took the bytes but cannot keep them does.
//
//   FileGuasto guasto;
//   guasto.Guasta(FileGuasto::Scrive, 3);   // the third write of the run
//   Banco b(guasto);
#pragma once
#include <cerrno>
#include <cstring>

#include "HOST/FileDos.h"
#include "HOST/PC/FileDosPosix.h"

class FileGuasto : public ServizioFile {
public:
    enum Operazione {
        ApreRb, ApreRt, ApreWt, ApreAt, Legge, Scrive, Chiude, CambiaNome, Rimuove, Sincronizza, Operazioni
    };
    static constexpr long Sempre = 0;

    // The n-th call of `op` (counted from 1 since the start or the last
    // Azzera) fails; with Sempre every call fails.
    void Guasta(Operazione op, long n = Sempre) {
        guasti_[op].attivo = true;
        guasti_[op].chiamata = n;
    }
    void Ripara(Operazione op) { guasti_[op].attivo = false; }
    // Counts and faults back to nothing.
    void Azzera() {
        for (auto& g : guasti_) g = {};
    }
    long Chiamate(Operazione op) const { return guasti_[op].chiamate; }
    long Falliti(Operazione op) const { return guasti_[op].falliti; }

    FileDos* Apri(const char* nome, const char* modo) override {
        static const char* const Modi[] = {"rb", "rt", "wt", "at"};
        for (int k = ApreRb; k <= ApreAt; ++k)
            if (!std::strcmp(modo, Modi[k]))
                return Fallisce(static_cast<Operazione>(k)) ? nullptr : reale.Apri(nome, modo);
        return reale.Apri(nome, modo);  // a mode the service refuses anyway
    }
    int LeggiCarattere(FileDos* f) override {
        if (!Fallisce(Legge)) return reale.LeggiCarattere(f);
        FileDosPosix::Guasto(f);
        return -1;
    }
    int LeggiBlocco(char* dati, int quanti, FileDos* f) override {
        if (!Fallisce(Legge)) return reale.LeggiBlocco(dati, quanti, f);
        FileDosPosix::Guasto(f);
        return 0;
    }
    int ScriviCarattere(int c, FileDos* f) override {
        if (!Fallisce(Scrive)) return reale.ScriviCarattere(c, f);
        FileDosPosix::Guasto(f);
        return -1;
    }
    bool FineFile(FileDos* f) override { return reale.FineFile(f); }
    int Chiudi(FileDos* f) override {
        // The stream is closed either way, as a failing DOS close does.
        if (Fallisce(Chiude)) FileDosPosix::Guasto(f);
        return reale.Chiudi(f);
    }
    int Rimuovi(const char* nome) override { return Fallisce(Rimuove) ? -1 : reale.Rimuovi(nome); }
    int Rinomina(const char* vecchio, const char* nuovo) override {
        return Fallisce(CambiaNome) ? -1 : reale.Rinomina(vecchio, nuovo);
    }
    int Aperti() const override { return reale.Aperti(); }

    // The PC's service, with its sync behind this one's count.
    class Reale : public FileDosPosix {
    public:
        explicit Reale(FileGuasto& g) : guasto_(g) {}

    protected:
        int SincronizzaSuDisco(int fd) override {
            if (!guasto_.Fallisce(FileGuasto::Sincronizza)) return FileDosPosix::SincronizzaSuDisco(fd);
            errno = EIO;
            return -1;
        }

    private:
        FileGuasto& guasto_;
    };
    Reale reale{*this};

private:
    struct Guasto {
        bool attivo = false;
        long chiamata = Sempre;
        long chiamate = 0;
        long falliti = 0;
    };
    bool Fallisce(Operazione op) {
        Guasto& g = guasti_[op];
        ++g.chiamate;
        if (!g.attivo || (g.chiamata != Sempre && g.chiamata != g.chiamate)) return false;
        ++g.falliti;
        return true;
    }
    Guasto guasti_[Operazioni];
};
