#include "Macchina.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

Macchina* corrente = nullptr;

// While a burst keeps the program from sleeping, the picture still follows
// at this rate: live for the eye, and drawing never slows acquisition.
constexpr long long IntervalloDisegno = 1000000000LL / 30;

}  // namespace

Macchina& M90() {
    if (!corrente) {
        std::fputs("M90: no terminal installed\n", stderr);
        std::abort();
    }
    return *corrente;
}

void UsaMacchina(Macchina* m) { corrente = m; }

Macchina* MacchinaInUso() { return corrente; }

void CodaTasti::Metti(int codice) {
    if (quanti_ == Capienza) return;
    tasti_[(primo_ + quanti_++) % Capienza] = codice;
    ++arrivati_;
}

int CodaTasti::Prendi() {
    int codice = tasti_[primo_];
    primo_ = (primo_ + 1) % Capienza;
    --quanti_;
    return codice;
}

long long Macchina::Adesso() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void Macchina::Aggiungi(Ingresso* i) {
    for (Ingresso* p : ingressi_)
        if (p == i) return;
    for (auto& posto : ingressi_)
        if (!posto) {
            posto = i;
            return;
        }
}

void Macchina::Togli(Ingresso* i) {
    for (auto& posto : ingressi_)
        if (posto == i) posto = nullptr;
}

void Macchina::Disegna() {
    if (Versione() == disegnata_) return;
    terminale.Disegna(*this);
    disegnata_ = Versione();
    ultimoDisegno_ = Adesso();
}

void Macchina::OraLetta(const std::tm& t) {
    oraLetta_ = true;
    if (t.tm_sec != secondoLetto_) Cambia();
    secondoLetto_ = t.tm_sec;
}

void Macchina::Raccogli(long long fino, Ingresso* solo) {
    // An input without a descriptor (a test's script) goes first: what it
    // brings means there is no sleeping.
    if (!solo) {
        bool dormirebbe = fino != 0;
        for (Ingresso* i : ingressi_)
            if (i && i->Subito(*this, dormirebbe)) dormirebbe = false;
        if (!dormirebbe) fino = 0;
        if (fino != 0) Disegna();
    }

    // What every input waits on, in one poll: its descriptors one after
    // the other, the earliest moment of all as the poll's limit.
    Attesa attese[MaxIngressi];
    Ingresso* di[MaxIngressi];
    pollfd fd[MaxIngressi * Attesa::MaxDescrittori];
    int quanti = 0;
    nfds_t n = 0;
    long long limite = fino;
    bool momenti = false;  // some input has a moment of its own
    // A signal waits for a safe point: no longer than its time.
    if (!solo && terminale.SegnaleRicevuto()) {
        if (segnaleVisto_ < 0) segnaleVisto_ = Adesso();
        const long long scade = segnaleVisto_ + TempoFine;
        if (limite < 0 || scade < limite) limite = scade;
        momenti = true;
    }
    auto Prendi = [&](Ingresso* i) {
        Attesa& a = attese[quanti];
        i->Aspetta(a);
        if (a.fino >= 0) {
            momenti = true;
            if (limite < 0 || a.fino < limite) limite = a.fino;
        }
        for (int k = 0; k < a.quanti; ++k) fd[n++] = a.fd[k];
        di[quanti++] = i;
    };
    if (solo)
        Prendi(solo);
    else
        for (Ingresso* i : ingressi_)
            if (i) Prendi(i);
    timespec tempo{0, 0};
    timespec* attesa = &tempo;
    if (limite < 0) {
        attesa = nullptr;
    } else if (limite > 0) {
        long long resta = limite - Adesso();
        if (resta < 0) resta = 0;
        tempo = {static_cast<time_t>(resta / 1000000000LL), static_cast<long>(resta % 1000000000LL)};
    }
    const int pronti = ppoll(fd, n, attesa, nullptr);
    if (pronti <= 0 && !momenti) return;
    const long long ora = momenti ? Adesso() : 0;
    nfds_t k = 0;
    for (int q = 0; q < quanti; ++q) {
        Attesa& a = attese[q];
        for (int d = 0; d < a.quanti; ++d) a.fd[d].revents = pronti > 0 ? fd[k++].revents : 0;
        const bool scaduto = a.fino >= 0 && ora >= a.fino;
        if (scaduto || a.Qualcosa()) di[q]->Pronto(*this, a, scaduto);
    }
}

void Macchina::Attendi(long long fino) {
    // The caller (a transfer) ends what it runs before the program ends.
    if (terminale.SegnaleRicevuto()) return;
    Raccogli(fino < 0 ? -1 : fino == 0 ? 1 : fino);
}

void Macchina::AttendiSolo(Ingresso& i, long long fino) { Raccogli(fino < 0 ? -1 : fino == 0 ? 1 : fino, &i); }

bool Macchina::TastoPronto() {
    PuntoSicuro();
    bool tasto = !tasti.Vuota();
    if (!tasto) {
        if (Versione() != vistaAlPoll_) {
            // What is already in the kernel arrived before this poll.
            Raccogli(0);
            tasto = !tasti.Vuota();
            if (Adesso() - ultimoDisegno_ >= IntervalloDisegno) Disegna();
        } else {
            // Plainly polling with nothing new: sleep until an input brings
            // something; a live clock wakes at its next second. What comes
            // now came after the poll was made: the next poll tells it.
            long long fino = -1;
            if (oraLetta_) {
                timespec ora;
                clock_gettime(CLOCK_REALTIME, &ora);
                fino = Adesso() + (1000000000LL - ora.tv_nsec);
            }
            Raccogli(fino);
        }
    }
    oraLetta_ = false;
    vistaAlPoll_ = Versione();
    PuntoSicuro();
    return tasto;
}

int Macchina::PrendiTasto() {
    PuntoSicuro();
    while (tasti.Vuota()) {
        Raccogli(-1);
        PuntoSicuro();
    }
    int codice = tasti.Prendi();
    avvisi.TastoPreso();
    return codice;
}

void Macchina::PuntoSicuro() {
    int segnale = terminale.SegnaleRicevuto();
    if (!segnale) return;
    // A copy being written is of no use to a program that ends: it goes
    // first, with the reader of the readings it is made from.
    if (!custodia.Attesa() && (file.Aperti() == 0 || custodia.CopiaTolta(*this))) Termina(128 + segnale);
    if (segnaleVisto_ < 0) segnaleVisto_ = Adesso();
    if (fineDovuta_ || terminale.SegnaliRicevuti() > 1 || Adesso() - segnaleVisto_ >= TempoFine)
        Abbandona(128 + segnale);
}

void Macchina::Abbandona(int uscita) {
    int tenute = 0;
    for (FileAperto* f : maniglie)
        if (f) ++tenute;
    if (tenute != file.Aperti()) return;
    for (FileAperto*& f : maniglie)
        if (f) {
            file.Ritira(f);
            f = nullptr;
        }
    custodia.Rimetti(*this);
    Termina(uscita);
}

void Macchina::Termina(int uscita) {
    terminale.Termina(*this, uscita);
    std::abort();  // a terminal whose end returned: nothing sane is left to do
}

// The programs call it only after the fatal file error: what failed is the
// file service's last failure.
void FineProgramma(int stato) {
    Macchina& m = M90();
    m.causaFine = m.file.UltimoErrore();
    m.Termina(stato);
}
