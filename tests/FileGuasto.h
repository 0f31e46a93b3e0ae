// A file service that fails when told to: in front of the PC's real one, it
// counts the calls of each kind and makes a chosen kind fail at its n-th
// call, from its n-th call on, or at every call, optionally only on one
// file. What fails, fails as a real disk fault does: a refused write or
// close leaves the file failed, so that its close reports it (and the
// stream above takes an append back); a refused sync is refused inside the
// real close, as a disk that took the bytes but cannot keep them does.
//
// The text streams are made of these calls: a file created (a "wt" stream)
// counts as ApreWt, one opened to read ("rb", "rt") as ApreRb, one opened
// to append ("at") or to write as ApreAt; each read of a block, each write
// or append of one (a stream's buffer put out, a record) and a truncation
// count as Legge and Scrive; a close as Chiude. What this service fails it
// says as the real one would (UltimoErrore: "TMP.000: cannot write:
// Input/output error"); every other answer, and the last failure's line,
// is the real service's.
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
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HOST/PC/FileDosPosix.h"
#include "HOST/ServizioFile.h"

class FileGuasto : public ServizioFile {
public:
    enum Operazione { ApreRb, ApreWt, ApreAt, Legge, Scrive, Chiude, CambiaNome, Rimuove, Sincronizza, Operazioni };
    static constexpr long Sempre = 0;

    // The n-th call of `op` from now on (counted from 1) fails; with Sempre
    // every call fails. With a name, only the calls on that file count and
    // fail: the name opened, removed or renamed (either name of a rename),
    // or the name a file was opened under, for its reads, writes, close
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
    // what the streams still held for the disk is lost. Only for a child
    // process.
    void Spegni(long n) {
        spegniAlla_ = n;
        nDaSpegnere_ = 0;
    }
    static constexpr int Spento = 99;

    int Chiudi(FileAperto* f) override {
        Prima(Chiude);
        // The file is closed either way, as a failing DOS close does.
        const bool fallisce = Fallisce(Chiude, f);
        if (fallisce) FileDosPosix::Guasto(f);
        auto it = nomi_.find(f);
        std::string nome = it == nomi_.end() ? std::string() : it->second;
        chiudendo_ = f;
        int esito = reale.Chiudi(f);
        chiudendo_ = nullptr;
        if (fallisce) Rifiuta(nome.c_str(), "cannot write");
        if (it != nomi_.end()) nomi_.erase(it);
        return Annotato(Chiude, nome.c_str(), nullptr, esito);
    }
    void Scarta(FileAperto* f) override {
        nomi_.erase(f);
        reale.Scarta(f);
    }
    // A take-back at a signal's end is no call of the program's: it is not
    // counted, and no fault stops it.
    void Ritira(FileAperto* f) override {
        nomi_.erase(f);
        reale.Ritira(f);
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

    FileAperto* Crea(const char* nome, int& errore) override {
        Prima(ApreWt);
        FileAperto* f = nullptr;
        if (Fallisce(ApreWt, nome)) {
            errore = Rifiuta(nome, "cannot create");
        } else {
            f = reale.Crea(nome, errore);
        }
        if (f) nomi_[f] = nome;
        Annotato(ApreWt, nome, nullptr, f ? 0 : -1);
        return f;
    }
    FileAperto* ApriManiglia(const char* nome, Accesso a, int& errore) override {
        const Operazione op = a == Accesso::Lettura ? ApreRb : ApreAt;
        Prima(op);
        FileAperto* f = nullptr;
        if (Fallisce(op, nome)) {
            errore = Rifiuta(nome, op == ApreRb ? "cannot open for reading" : "cannot open for writing");
        } else {
            f = reale.ApriManiglia(nome, a, errore);
        }
        if (f) nomi_[f] = nome;
        Annotato(op, nome, nullptr, f ? 0 : -1);
        return f;
    }
    FileAperto* ApriInCoda(const char* nome, bool& creato, long long& lunghezza, int& ultimo, int& errore) override {
        Prima(ApreAt);
        FileAperto* f = nullptr;
        creato = false;
        if (Fallisce(ApreAt, nome))
            errore = Rifiuta(nome, "cannot open for appending");
        else
            f = reale.ApriInCoda(nome, creato, lunghezza, ultimo, errore);
        if (f) nomi_[f] = nome;
        Annotato(ApreAt, nome, nullptr, f ? 0 : -1);
        return f;
    }
    long Accoda(FileAperto* f, const void* dati, long quanti) override {
        long n = Scritto(f, [&] { return reale.Accoda(f, dati, quanti); });
        Annotato(Scrive, f, n < 0 ? -1 : int(n));
        return n;
    }
    long LeggiA(FileAperto* f, void* dati, long quanti) override {
        Prima(Legge);
        long n = Fallisce(Legge, f) ? -Rifiuta(NomeDi(f), "cannot read") : reale.LeggiA(f, dati, quanti);
        Annotato(Legge, f, n < 0 ? -1 : int(n));
        return n;
    }
    long ScriviA(FileAperto* f, const void* dati, long quanti) override {
        long n = Scritto(f, [&] { return reale.ScriviA(f, dati, quanti); });
        Annotato(Scrive, f, n < 0 ? -1 : int(n));
        return n;
    }
    long long Sposta(FileAperto* f, long long scarto, int da) override { return reale.Sposta(f, scarto, da); }
    int Tronca(FileAperto* f) override {
        return Annotato(Scrive, f, int(Scritto(f, [&] { return long(reale.Tronca(f)); })));
    }
    // The real service's line, unless it has not changed since this one failed a call.
    const char* UltimoErrore() const override {
        return proprio_ && !std::strcmp(reale.UltimoErrore(), visto_) ? errore_ : reale.UltimoErrore();
    }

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

    // A call this service failed, said as a disk fault: the system's reason, EIO.
    int Rifiuta(const char* nome, const char* azione) {
        std::snprintf(errore_, sizeof errore_, "%.12s: %s: %s", nome, azione, std::strerror(EIO));
        proprio_ = true;
        std::snprintf(visto_, sizeof visto_, "%s", reale.UltimoErrore());
        errno = EIO;
        return EIO;
    }

    void Imposta(Operazione op, long n, bool daLi, const char* nome) {
        Guasto& g = guasti_[op];
        g = {};
        g.attivo = true, g.daLi = daLi, g.chiamata = n;
        if (nome) g.nome = nome;
    }
    const char* NomeDi(FileAperto* f) const {
        auto it = nomi_.find(f);
        return it == nomi_.end() ? "" : it->second.c_str();
    }
    // The file's name is looked up only for a fault that asks for it.
    bool Fallisce(Operazione op, FileAperto* f) {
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
    // A write of any kind (a record, a block, a cut): an injected failure
    // leaves the file as a failed write leaves it, and says why.
    template <typename Scrittura>
    long Scritto(FileAperto* f, Scrittura scrivi) {
        Prima(Scrive);
        if (!Fallisce(Scrive, f)) return scrivi();
        FileDosPosix::Guasto(f);
        return -Rifiuta(NomeDi(f), "cannot write");
    }
    int Annotato(Operazione op, FileAperto* f, int esito) {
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
    std::map<const FileAperto*, std::string> nomi_;
    FileAperto* chiudendo_ = nullptr;
    // This service failed a call, with this line, when the real one's was `visto_`.
    bool proprio_ = false;
    char errore_[96] = "";
    char visto_[96] = "";
    long spegniAlla_ = 0;
    long nDaSpegnere_ = 0;
};
