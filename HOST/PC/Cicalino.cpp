#include "Cicalino.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "Impostazioni.h"

namespace {

using Tempo = std::chrono::steady_clock;

// How far the device plays behind the host's clock: a tone that comes a
// little late (the program's thread woke late, the next tone of a melody is
// being computed) still finds the previous one sounding, with no gap.
constexpr std::chrono::milliseconds RitardoAvvio{30};
// Requests this late are no longer worth sounding: the device was held up
// (a slow server, a stalled pipe) and the program has long gone on.
constexpr std::chrono::milliseconds Tolleranza{1000};
// The rise and fall of each tone, against clicks.
constexpr long CampioniRampa = Cicalino::Campionamento * 2 / 1000;

Tempo::duration Durata(long campioni) {
    return std::chrono::duration_cast<Tempo::duration>(
        std::chrono::nanoseconds(static_cast<long long>(campioni) * 1000000000LL / Cicalino::Campionamento));
}

// The one beeper of the process, stopped before the process ends: the
// libraries behind ALSA are unloaded at exit, and must not be in use then.
Cicalino* daFermare = nullptr;

// Opens the device for one run of sounds. Not blocking on a busy device: a
// sound card held by another program is a device that cannot be opened.
snd_pcm_t* ApriPcm(const char* nome) {
    // A command the device pipes into (the `file` plugin) is started from
    // here: it gets the signals as usual, except SIGPIPE, which this thread
    // never takes.
    sigset_t solo, prima;
    sigemptyset(&solo);
    sigaddset(&solo, SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &solo, &prima);
    snd_pcm_t* pcm = nullptr;
    int e = snd_pcm_open(&pcm, nome, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (e >= 0) e = snd_pcm_nonblock(pcm, 0);
    if (e >= 0)
        e = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, Cicalino::Campionamento, 1,
                               100000);
    pthread_sigmask(SIG_SETMASK, &prima, nullptr);
    if (e < 0 && pcm) {
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
    return pcm;
}

// Writes one tone whole, blocking while the device's buffer is full. False
// when the device failed (gone, a pipe closed, ...); an underrun is mended.
bool Scrivi(snd_pcm_t* pcm, double altezza, long campioni, double ampiezza) {
    constexpr long Blocco = 480;
    int16_t dati[Blocco];
    const double omega = 2.0 * M_PI * altezza / Cicalino::Campionamento;
    const double picco = ampiezza * 32767.0;
    int tentativi = 0;
    for (long fatti = 0; fatti < campioni;) {
        long n = campioni - fatti < Blocco ? campioni - fatti : Blocco;
        for (long k = 0; k < n; ++k) {
            long i = fatti + k;
            double inviluppo = 1.0;
            if (i < CampioniRampa) inviluppo = double(i) / CampioniRampa;
            long resta = campioni - 1 - i;
            if (resta < CampioniRampa) inviluppo = std::fmin(inviluppo, double(resta) / CampioniRampa);
            dati[k] = static_cast<int16_t>(std::lround(picco * inviluppo * std::sin(omega * double(i))));
        }
        for (long messi = 0; messi < n;) {
            snd_pcm_sframes_t w = snd_pcm_writei(pcm, dati + messi, snd_pcm_uframes_t(n - messi));
            if (w < 0) {
                if (++tentativi > 3 || snd_pcm_recover(pcm, int(w), 1) < 0) return false;
                continue;
            }
            tentativi = 0;
            messi += w;
        }
        fatti += n;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The scale, the volume levels, the lengths.

double Cicalino::Altezza(int passo) {
    // A descending major scale, equal temperament: E7 D7 C7 B6 A6 G6 F6 E6 D6
    // C6, as MIDI note numbers.
    static const int nota[10] = {100, 98, 96, 95, 93, 91, 89, 88, 86, 84};
    if (passo < 0 || passo > 9) return 0.0;
    return 440.0 * std::pow(2.0, (nota[passo] - 69) / 12.0);
}

double Cicalino::Ampiezza(int volume) {
    static const double livello[3] = {0.10, 0.30, 0.90};
    return livello[volume < 0 ? 0 : volume > 2 ? 2 : volume];
}


// ---------------------------------------------------------------------------
// The program's side: requests, and the waits by its own clock.

namespace {

void FermaAllUscita() {
    if (daFermare) daFermare->Ferma(std::chrono::milliseconds(500));
}

}  // namespace

bool Cicalino::Apri(const char* dispositivo) {
    if (!dispositivo || !*dispositivo || std::strcmp(dispositivo, "none") == 0) return true;
    std::snprintf(dispositivo_, sizeof dispositivo_, "%s", dispositivo);
    SilenziaAlsa();
    if (pipe2(tubo_, O_CLOEXEC | O_NONBLOCK) != 0) {
        tubo_[0] = tubo_[1] = -1;
        std::snprintf(avviso_, sizeof avviso_, "no sound: %.37s", dispositivo_);
        return false;
    }
    // The signals are the program's thread's: its waits wake on them.
    sigset_t tutti, prima;
    sigfillset(&tutti);
    pthread_sigmask(SIG_SETMASK, &tutti, &prima);
    try {
        filo_ = std::thread(&Cicalino::Ciclo, this);
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &prima, nullptr);
    if (!filo_.joinable()) {
        std::snprintf(avviso_, sizeof avviso_, "no sound: %.37s", dispositivo_);
        return false;
    }
    attivo_ = true;
    static bool registrato = false;
    if (!registrato) std::atexit(FermaAllUscita);
    registrato = true;
    daFermare = this;
    return true;
}

Cicalino::~Cicalino() {
    Ferma(Tempo::duration::max());
    if (daFermare == this) daFermare = nullptr;
    for (int& fd : tubo_)
        if (fd >= 0) close(fd);
}

void Cicalino::Ferma(Tempo::duration limite) {
    if (!filo_.joinable()) return;
    std::unique_lock<std::mutex> l(mutex_);
    basta_ = true;
    sveglia_.notify_all();
    bool finito = finito_;
    Macchina* m = MacchinaInUso();
    if (!finito && m && limite != Tempo::duration::max()) {
        l.unlock();
        const long long fine =
            Macchina::Adesso() + std::chrono::duration_cast<std::chrono::nanoseconds>(limite).count();
        for (;;) {
            l.lock();
            finito = finito_;
            l.unlock();
            if (finito || Macchina::Adesso() >= fine) break;
            m->AttendiSolo(*this, fine);
        }
    } else {
        finito = limite == Tempo::duration::max() ? (fermo_.wait(l, [this] { return finito_; }), true)
                                                  : fermo_.wait_for(l, limite, [this] { return finito_; });
        l.unlock();
    }
    // A device that hangs (a FIFO nobody reads) keeps its thread: the
    // process ends all the same.
    if (finito)
        filo_.join();
    else
        filo_.detach();
}

bool Cicalino::Accoda(const Richiesta& r) {
    std::lock_guard<std::mutex> l(mutex_);
    if (quante_ == MaxRichieste) return false;  // the device is far behind: the tone is lost
    coda_[(primo_ + quante_++) % MaxRichieste] = r;
    sveglia_.notify_one();
    return true;
}

long long Cicalino::Tono(int passo, int durata, int volume) {
    // The length is the host's: a device that takes the samples at once (or
    // never) does not shorten the tone, one that buffers does not lengthen
    // it.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const long long inizio = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    if (durata <= 0) return inizio;
    Orario fine = Tempo::now() + Durata(Campioni(durata));
    double altezza = Altezza(passo);
    if (attivo_ && altezza > 0) Accoda({altezza, Campioni(durata), Ampiezza(volume), fine});
    return inizio + PerTick(durata, 1000000000LL);
}

void Cicalino::Bip(int volume) {
    Orario adesso = Tempo::now();
    if (adesso < fineBip_) return;  // the beep of the code before still sounds
    fineBip_ = adesso + std::chrono::milliseconds(MillisecondiBip);
    if (attivo_) Accoda({AltezzaBip, long(Campionamento) * MillisecondiBip / 1000, Ampiezza(volume), fineBip_});
}

void Cicalino::Riferisci(Macchina& m) const {
    char testo[Avvisi::Lunghezza];
    {
        std::lock_guard<std::mutex> l(mutex_);
        std::snprintf(testo, sizeof testo, "%s", avviso_);
    }
    m.avvisi.Imposta(Avvisi::Suono, testo);
}

void Cicalino::Pronto(Macchina& m, const Attesa&, bool) {
    char scarto[16];
    while (read(tubo_[0], scarto, sizeof scarto) > 0) {
    }
    Riferisci(m);
}

// ---------------------------------------------------------------------------
// The sound thread.

void Cicalino::Segnala(bool suona) {
    std::lock_guard<std::mutex> l(mutex_);
    char nuovo[sizeof avviso_] = "";
    if (!suona) std::snprintf(nuovo, sizeof nuovo, "no sound: %.37s", dispositivo_);
    if (std::strcmp(nuovo, avviso_) == 0) return;
    std::memcpy(avviso_, nuovo, sizeof avviso_);
    char c = 0;
    ssize_t scritti = write(tubo_[1], &c, 1);  // a full pipe already wakes the program
    (void)scritti;
}

void Cicalino::Ciclo() {
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        // Idle: asleep on the condition, no time limit, no device open.
        sveglia_.wait(l, [this] { return basta_ || quante_ > 0; });
        if (!quante_) break;  // stopped, and nothing left to sound
        l.unlock();
        Corsa();
        l.lock();
    }
    finito_ = true;
    fermo_.notify_all();
    // The program's wait hears the end too.
    char c = 0;
    ssize_t scritti = write(tubo_[1], &c, 1);
    (void)scritti;
}

void Cicalino::Corsa() {
    // One run: the device open from the first request to the end of the last
    // one that came while the one before still sounded.
    snd_pcm_t* pcm = ApriPcm(dispositivo_);
    bool riuscita = pcm != nullptr;
    if (!pcm) Segnala(false);
    Orario inizio = Tempo::now();
    long scritti = 0;
    bool avviato = false;
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        if (quante_) {
            Richiesta r = coda_[primo_];
            primo_ = (primo_ + 1) % MaxRichieste;
            --quante_;
            l.unlock();
            if (Tempo::now() - r.fine < Tolleranza) {
                if (pcm && snd_pcm_state(pcm) == SND_PCM_STATE_XRUN) {
                    // It ran dry before this one came: a new start.
                    snd_pcm_prepare(pcm);
                    avviato = false;
                    scritti = 0;
                }
                if (scritti == 0) inizio = Tempo::now();
                if (pcm && !Scrivi(pcm, r.altezza, r.campioni, r.ampiezza)) {
                    snd_pcm_drop(pcm);
                    snd_pcm_close(pcm);
                    pcm = nullptr;
                    riuscita = false;
                    Segnala(false);
                }
                // Silent or not, the run lasts as long as its sounds would.
                scritti += r.campioni;
            }
            l.lock();
            continue;
        }
        if (basta_) break;  // what was asked for is written: it plays out below
        Orario avvio = inizio + RitardoAvvio;
        Orario fine = avvio + Durata(scritti);
        Orario prossimo = pcm && !avviato ? avvio : fine;
        if (Tempo::now() >= prossimo) {
            if (prossimo == fine) break;  // nothing more came while it sounded
            if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
            avviato = true;
            continue;
        }
        sveglia_.wait_until(l, prossimo);
    }
    l.unlock();
    if (pcm) {
        int e = snd_pcm_drain(pcm);
        if (e < 0 && e != -EPIPE && e != -ESTRPIPE) riuscita = false;
        snd_pcm_close(pcm);
    }
    Segnala(riuscita);
}
