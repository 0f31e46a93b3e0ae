// A file service that fails when told to: in front of the PC's real one, it
// counts the calls of each kind and makes a chosen kind fail at its n-th
// call, from its n-th call on, or at every call, optionally only on one
// file. What fails, fails as a real disk fault does: a refused write or
// close leaves the stream failed, so that its close reports it and an
// append is taken back by the real service; a failed read ends the stream's
// data; a refused sync is refused inside the real close, after its flush,
// as a disk that took the bytes but cannot keep them does.
//
// It also keeps a journal of the calls of chosen kinds (kind, names, what
// the call returned), calls a test's function after each of them, and can
// cut the power at the n-th of them.
//
//   FileGuasto guasto;
//   guasto.Guasta(FileGuasto::Scrive, 3);               // the third write of the run
//   guasto.GuastaDa(FileGuasto::Scrive, 17);            // a disk full after 16 bytes
//   guasto.Guasta(FileGuasto::Chiude, 1, "TMP.000");    // the first close of TMP.000
//   guasto.Annota(FileGuasto::Rimuove);                 // guasto.diario: every remove
//   Banco b(guasto);
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HOST/PC/FileDosPosix.h"
#include "HOST/ServizioFile.h"

class FileGuasto : public ServizioFile {
public:
    enum Operazione {
        ApreRb,
        ApreRt,
        ApreWt,
        ApreAt,
        Legge,
        Scrive,
        Chiude,
        CambiaNome,
        Rimuove,
        Sincronizza,
        Operazioni
    };
    static constexpr long Sempre = 0;

    // The n-th call of `op` from now on (counted from 1) fails; with Sempre
    // every call fails. With a name, only the calls on that file count and
    // fail: the name opened, removed or renamed (either name of a rename),
    // or the name a stream was opened under, for its reads, writes, close
    // and sync.
    void Guasta(Operazione op, long n = Sempre, const char* nome = nullptr) { Imposta(op, n, false, nome); }
    // Every call of `op` from the n-th on fails, as on a disk that filled up.
    void GuastaDa(Operazione op, long n, const char* nome = nullptr) { Imposta(op, n, true, nome); }
    // Counts, faults, journal and power cut back to nothing.
    void Azzera() {
        for (auto& g : guasti_) g = {};
        for (auto& c : conte_) c = {};
        for (auto& a : annotate_) a = false;
        diario.clear();
        spegniAlla_ = 0;
    }
    // Calls and failures of a kind since the start or the last Azzera.
    long Chiamate(Operazione op) const { return conte_[op].chiamate; }
    long Falliti(Operazione op) const { return conte_[op].falliti; }

    // One call of a noted kind, once it has been made.
    struct Chiamata {
        Operazione op;
        std::string nome;   // the file's name, as for a fault's filter
        std::string nuovo;  // a rename's new name
        int esito;          // what the call returned; an open: 0, or -1 when it failed
    };
    // From now on the calls of `op` go into the journal and to `dopo`.
    void Annota(Operazione op) { annotate_[op] = true; }
    std::vector<Chiamata> diario;
    // Called after each noted call, with what it did.
    std::function<void(const Chiamata&)> dopo;
    // The power goes at the n-th noted call from now on, before the call
    // reaches the disk: the process ends at once with status Spento, and
    // what stdio still held for the disk is lost. Only for a child process.
    void Spegni(long n) {
        spegniAlla_ = n;
        nDaSpegnere_ = 0;
    }
    static constexpr int Spento = 99;

    FileDos* Apri(const char* nome, const char* modo) override {
        static const char* const Modi[] = {"rb", "rt", "wt", "at"};
        for (int k = ApreRb; k <= ApreAt; ++k) {
            if (std::strcmp(modo, Modi[k]) != 0) continue;
            auto op = static_cast<Operazione>(k);
            Prima(op);
            FileDos* f = Fallisce(op, nome) ? nullptr : reale.Apri(nome, modo);
            if (f) nomi_[f] = nome;
            Annotato(op, nome, nullptr, f ? 0 : -1);
            return f;
        }
        return reale.Apri(nome, modo);  // a mode the service refuses anyway
    }
    int LeggiCarattere(FileDos* f) override {
        Prima(Legge);
        int c = -1;
        if (Fallisce(Legge, f))
            FileDosPosix::Guasto(f);
        else
            c = reale.LeggiCarattere(f);
        return Annotato(Legge, f, c);
    }
    int LeggiBlocco(char* dati, int quanti, FileDos* f) override {
        Prima(Legge);
        int n = 0;
        if (Fallisce(Legge, f))
            FileDosPosix::Guasto(f);
        else
            n = reale.LeggiBlocco(dati, quanti, f);
        return Annotato(Legge, f, n);
    }
    int ScriviCarattere(int c, FileDos* f) override {
        Prima(Scrive);
        int esito = -1;
        if (Fallisce(Scrive, f))
            FileDosPosix::Guasto(f);
        else
            esito = reale.ScriviCarattere(c, f);
        return Annotato(Scrive, f, esito);
    }
    bool FineFile(FileDos* f) override { return reale.FineFile(f); }
    int Chiudi(FileDos* f) override {
        Prima(Chiude);
        // The stream is closed either way, as a failing DOS close does.
        if (Fallisce(Chiude, f)) FileDosPosix::Guasto(f);
        chiudendo_ = f;
        int esito = reale.Chiudi(f);
        chiudendo_ = nullptr;
        auto it = nomi_.find(f);
        std::string nome = it == nomi_.end() ? std::string() : it->second;
        if (it != nomi_.end()) nomi_.erase(it);
        return Annotato(Chiude, nome.c_str(), nullptr, esito);
    }
    void Scarta(FileDos* f) override {
        nomi_.erase(f);
        reale.Scarta(f);
    }
    int Rimuovi(const char* nome) override {
        Prima(Rimuove);
        int esito = Fallisce(Rimuove, nome) ? -1 : reale.Rimuovi(nome);
        return Annotato(Rimuove, nome, nullptr, esito);
    }
    int Rinomina(const char* vecchio, const char* nuovo) override {
        Prima(CambiaNome);
        int esito = Fallisce(CambiaNome, vecchio, nuovo) ? -1 : reale.Rinomina(vecchio, nuovo);
        return Annotato(CambiaNome, vecchio, nuovo, esito);
    }
    bool Piano(const char* nome) override { return reale.Piano(nome); }
    int Aperti() const override { return reale.Aperti(); }

    // The PC's service, with its sync behind this one's count.
    class Reale : public FileDosPosix {
    public:
        explicit Reale(FileGuasto& g) : guasto_(g) {}

    protected:
        int SincronizzaSuDisco(int fd) override {
            guasto_.Prima(FileGuasto::Sincronizza);
            int esito = -1;
            if (guasto_.Fallisce(FileGuasto::Sincronizza, guasto_.chiudendo_))
                errno = EIO;
            else
                esito = FileDosPosix::SincronizzaSuDisco(fd);
            return guasto_.Annotato(FileGuasto::Sincronizza, guasto_.chiudendo_, esito);
        }

    private:
        FileGuasto& guasto_;
    };
    Reale reale{*this};

private:
    struct Guasto {
        bool attivo = false;
        bool daLi = false;  // from the n-th call on
        long chiamata = Sempre;
        long viste = 0;    // calls that matched since the fault was set
        std::string nome;  // empty: any file
    };
    struct Conta {
        long chiamate = 0;
        long falliti = 0;
    };

    void Imposta(Operazione op, long n, bool daLi, const char* nome) {
        Guasto& g = guasti_[op];
        g = {};
        g.attivo = true, g.daLi = daLi, g.chiamata = n;
        if (nome) g.nome = nome;
    }
    const char* NomeDi(FileDos* f) const {
        auto it = nomi_.find(f);
        return it == nomi_.end() ? "" : it->second.c_str();
    }
    // The stream's name is looked up only for a fault that asks for it.
    bool Fallisce(Operazione op, FileDos* f) {
        const Guasto& g = guasti_[op];
        return Fallisce(op, g.attivo && !g.nome.empty() ? NomeDi(f) : "");
    }
    bool Fallisce(Operazione op, const char* nome, const char* nuovo = nullptr) {
        ++conte_[op].chiamate;
        Guasto& g = guasti_[op];
        if (!g.attivo) return false;
        if (!g.nome.empty() && g.nome != nome && !(nuovo && g.nome == nuovo)) return false;
        ++g.viste;
        bool fallisce = g.chiamata == Sempre || g.viste == g.chiamata || (g.daLi && g.viste > g.chiamata);
        if (fallisce) ++conte_[op].falliti;
        return fallisce;
    }
    void Prima(Operazione op) {
        if (annotate_[op] && spegniAlla_ > 0 && ++nDaSpegnere_ == spegniAlla_) _exit(Spento);
    }
    int Annotato(Operazione op, FileDos* f, int esito) {
        return annotate_[op] ? Annotato(op, NomeDi(f), nullptr, esito) : esito;
    }
    int Annotato(Operazione op, const char* nome, const char* nuovo, int esito) {
        if (!annotate_[op]) return esito;
        diario.push_back({op, nome, nuovo ? nuovo : "", esito});
        if (dopo) dopo(diario.back());
        return esito;
    }

    Guasto guasti_[Operazioni];
    Conta conte_[Operazioni];
    bool annotate_[Operazioni] = {};
    std::map<const FileDos*, std::string> nomi_;
    FileDos* chiudendo_ = nullptr;
    long spegniAlla_ = 0;
    long nDaSpegnere_ = 0;
};
