// The beeper on a real ALSA device: ALSA's own `file` plugin over its `null`
// device, defined in a private configuration of the test, writes what the
// beeper plays into files of the test folder. Runs on a machine without a
// sound card.
#include <alsa/asoundlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Banco.h"
#include "FUNZIONI/Funzioni.h"
#include "HOST/FileDos.h"
#include "HOST/PC/Cicalino.h"
#include "HOST/PC/Impostazioni.h"
#include "HOST/PC/OrologioPC.h"
#include "HOST/PC/TerminalePC.h"

namespace {

using Tempo = std::chrono::steady_clock;

// The scale as docs/pagine.md gives it: AX 0 to 9, E7 down to C6.
const double ScalaAttesa[10] = {2637.02, 2349.32, 2093.00, 1975.53, 1760.00,
                                1567.98, 1396.91, 1318.51, 1174.66, 1046.50};
// One clock tick in samples, and the good-read beep's 60 ms.
long Lunghezza(int ticks) { return long(ticks) * Cicalino::Campionamento * 10 / 182; }
const long Tick = Lunghezza(1);
const long Bip = long(Cicalino::Campionamento) * 60 / 1000;

// A private ALSA configuration: the system's, and the test's devices.
//   m90prova: every sound into prova.raw, prova.raw.0001, ... one file per
//             opening of the device, in order.
//   m90ponte: piped into a command that takes the sound while the file
//             `guasto` does not exist and goes away at once while it does.
struct Suono {
    CartellaTemporanea cartella;

    Suono() {
        const std::string& d = cartella.percorso;
        ScriviTutto(d + "/ponte.sh", "[ -e '" + d + "/guasto' ] && exit 0\nexec cat >>'" + d + "/ponte.raw'\n");
        ScriviTutto(d + "/asound.conf", "<" + std::string(snd_config_topdir()) +
                                            "/alsa.conf>\n"
                                            "pcm.m90prova { type file slave.pcm null file \"" +
                                            d +
                                            "/prova.raw\" format raw truncate false }\n"
                                            "pcm.m90ponte { type file slave.pcm null file \"|sh " +
                                            d + "/ponte.sh\" format raw }\n");
        setenv("ALSA_CONFIG_PATH", (d + "/asound.conf").c_str(), 1);
    }
    ~Suono() {
        unsetenv("ALSA_CONFIG_PATH");
        // ALSA keeps the configuration it read for the whole process.
        snd_config_update_free_global();
    }

    // Everything the device wrote, in order.
    std::vector<int16_t> Scritto() const {
        std::string tutto;
        for (int k = 0;; ++k) {
            char nome[32];
            std::snprintf(nome, sizeof nome, k ? "prova.raw.%04d" : "prova.raw", k);
            std::string percorso = cartella.percorso + "/" + nome;
            if (!Esiste(percorso)) break;
            tutto += Leggi(percorso);
        }
        std::vector<int16_t> campioni(tutto.size() / 2);
        if (!campioni.empty()) std::memcpy(campioni.data(), tutto.data(), campioni.size() * 2);
        return campioni;
    }
    bool NienteScritto() const { return !Esiste(cartella.percorso + "/prova.raw"); }
};

// The pitch of a stretch of samples, from its zero crossings.
double AltezzaDi(const int16_t* s, long n) {
    long prima = -1, ultima = -1, passaggi = 0;
    int segno = 0;
    for (long i = 0; i < n; ++i) {
        int q = s[i] > 0 ? 1 : s[i] < 0 ? -1 : 0;
        if (!q) continue;
        if (segno && q != segno) {
            if (prima < 0) prima = i;
            ultima = i;
            ++passaggi;
        }
        segno = q;
    }
    if (passaggi < 3) return 0;
    return double(passaggi - 1) / 2.0 * Cicalino::Campionamento / double(ultima - prima);
}

int PiccoDi(const int16_t* s, long n) {
    int p = 0;
    for (long i = 0; i < n; ++i) p = std::max(p, std::abs(int(s[i])));
    return p;
}

// The real PC terminal (its screen not taken) with the beeper, as the
// program's start sets them up, and the firmware of this process on them.
struct BancoSuono {
    Suono suono;
    Cicalino cicalino;
    TerminalePC terminale;
    FileDosPosix file;
    OrologioPC orologio;
    Macchina m{terminale, file, orologio};

    explicit BancoSuono(const char* dispositivo = "m90prova") {
        cicalino.Apri(dispositivo);
        terminale.UsaCicalino(&cicalino);
        m.Aggiungi(&cicalino);
        UsaMacchina(&m);
        AttivaScanner(1);
    }
    ~BancoSuono() { UsaMacchina(nullptr); }

    // A code decoded and read by the program, as acquisition does it.
    void Codice(const std::string& codice) {
        ASSERT_TRUE(m.scanner.Riga(reinterpret_cast<const unsigned char*>(codice.data()), codice.size()));
        unsigned char letto[130];
        ASSERT_TRUE(m.scanner.Leggi(letto));
    }
    // What sounded, once the beeper has played all it was given.
    std::vector<int16_t> Scritto() {
        cicalino.Ferma(Tempo::duration::max());
        return suono.Scritto();
    }
};

// What the process writes on standard error meanwhile: the operator's screen.
struct ErroreCatturato {
    std::string file;
    int salvato = -1;
    explicit ErroreCatturato(const std::string& cartella) : file(cartella + "/stderr") {
        std::fflush(stderr);
        salvato = dup(2);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~ErroreCatturato() { Rimetti(); }
    std::string Rimetti() {
        if (salvato >= 0) {
            std::fflush(stderr);
            dup2(salvato, 2);
            close(salvato);
            salvato = -1;
        }
        return Leggi(file);
    }
};

// The beep of one code has ended by the host's clock: a wait, not a measure.
void FinitoIlBip() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

double Secondi(Tempo::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(Cicalino, OgniPassoHaLaSuaAltezzaEOgniChiamataLaSuaDurata) {
    BancoSuono b;
    // AX 0 to 9 straight through the tone service, then one above the scale.
    for (int passo = 0; passo <= 10; ++passo) {
        for (int durata : {1, 3}) {
            Registri r;
            r.ax = uint16_t(passo);
            r.bx = uint16_t(durata);
            Tempo::time_point prima = Tempo::now();
            Int86(0x31, r, r);
            EXPECT_GE(Secondi(Tempo::now() - prima), durata / 18.2) << "AX " << passo << ", BX " << durata;
        }
    }
    std::vector<int16_t> s = b.Scritto();
    // Above 9 is silence: nothing of it is written.
    const long coppia = Lunghezza(1) + Lunghezza(3);
    ASSERT_EQ(long(s.size()), 10 * coppia);
    for (int passo = 0; passo <= 9; ++passo) {
        const int16_t* uno = s.data() + passo * coppia;
        EXPECT_NEAR(AltezzaDi(uno, Tick), ScalaAttesa[passo], ScalaAttesa[passo] * 0.015) << "AX " << passo;
        EXPECT_NEAR(AltezzaDi(uno + Tick, Lunghezza(3)), ScalaAttesa[passo], ScalaAttesa[passo] * 0.01)
            << "AX " << passo;
    }
}

TEST(Cicalino, LaMelodiaDiAperturaScendeLaScala) {
    BancoSuono b;
    // As MORVIKB's main plays it: steps 8 down to 0 of the wrapper, AX 1 to 9.
    for (signed char passo = 8; passo >= 0; --passo) Beeper(passo, 1);
    std::vector<int16_t> s = b.Scritto();
    ASSERT_EQ(long(s.size()), 9 * Tick);
    double prima = 1e9;
    for (int k = 0; k < 9; ++k) {
        double f = AltezzaDi(s.data() + k * Tick, Tick);
        EXPECT_NEAR(f, ScalaAttesa[k + 1], ScalaAttesa[k + 1] * 0.015) << "tone " << k + 1;
        EXPECT_LT(f, prima) << "tone " << k + 1 << " does not fall";
        prima = f;
    }
}

TEST(Cicalino, UnBipPerCodiceSoloColBeepAcceso) {
    BancoSuono b;
    b.Codice("A1");
    FinitoIlBip();
    b.Codice("B2");
    FinitoIlBip();
    // Not decoded: a line while the slot is full, a line while the scanner is off.
    b.Codice("C3");
    FinitoIlBip();
    ASSERT_TRUE(b.m.scanner.Riga(reinterpret_cast<const unsigned char*>("D4"), 2));
    FinitoIlBip();
    EXPECT_FALSE(b.m.scanner.Riga(reinterpret_cast<const unsigned char*>("E5"), 2));
    FinitoIlBip();
    AttivaScanner(0);
    b.m.scanner.Riga(reinterpret_cast<const unsigned char*>("F6"), 2);
    FinitoIlBip();
    AttivaScanner(1);
    // Beep off: codes go in silently; the tones still sound.
    BuzzerControl(0);
    b.Codice("G7");
    FinitoIlBip();
    b.Codice("H8");
    Beeper(9, 1);
    FinitoIlBip();
    BuzzerControl(1);
    b.Codice("I9");
    std::vector<int16_t> s = b.Scritto();
    // A1 B2 C3 D4, the tone, I9.
    ASSERT_EQ(long(s.size()), 4 * Bip + Tick + Bip);
    for (int k : {0, 1, 2, 3}) EXPECT_NEAR(AltezzaDi(s.data() + k * Bip, Bip), 2400.0, 2400.0 * 0.015) << "beep " << k;
    EXPECT_NEAR(AltezzaDi(s.data() + 4 * Bip, Tick), ScalaAttesa[0], ScalaAttesa[0] * 0.015);
    EXPECT_NEAR(AltezzaDi(s.data() + 4 * Bip + Tick, Bip), 2400.0, 2400.0 * 0.015);
}

TEST(Cicalino, UnCodiceMentreIlBipSuonaNonNeAggiungeUnAltro) {
    // Two codes decoded well within a beep's 60 ms, as a fast scanner line
    // gives them. Only when this thread was not held up between the two can
    // the test tell: it tries again otherwise.
    for (int prova = 0; prova < 10; ++prova) {
        BancoSuono b;
        Tempo::time_point prima = Tempo::now();
        b.Codice("A1");
        b.Codice("B2");
        if (Tempo::now() - prima >= std::chrono::milliseconds(Cicalino::MillisecondiBip)) continue;
        FinitoIlBip();
        b.Codice("C3");
        EXPECT_EQ(long(b.Scritto().size()), 2 * Bip) << "A1 and C3 beep, B2 does not";
        return;
    }
    FAIL() << "never two codes within 60 ms";
}

TEST(Cicalino, TreLivelliDiVolume) {
    BancoSuono b;
    for (int livello : {0, 1, 2}) {
        BeeperVolume(static_cast<signed char>(livello));
        b.Codice("X");
        FinitoIlBip();
        Beeper(5, 1);
    }
    std::vector<int16_t> s = b.Scritto();
    ASSERT_EQ(long(s.size()), 3 * (Bip + Tick));
    const double atteso[3] = {0.10, 0.30, 0.90};
    for (int k = 0; k < 3; ++k) {
        const int16_t* bip = s.data() + k * (Bip + Tick);
        EXPECT_NEAR(PiccoDi(bip, Bip), atteso[k] * 32767, 0.02 * 32767) << "beep at level " << k;
        EXPECT_NEAR(PiccoDi(bip + Bip, Tick), atteso[k] * 32767, 0.02 * 32767) << "tone at level " << k;
    }
}

TEST(Cicalino, NoneNonScriveNiente) {
    BancoSuono b("none");
    Tempo::time_point prima = Tempo::now();
    Beeper(3, 2);
    EXPECT_GE(Secondi(Tempo::now() - prima), 2 / 18.2);
    b.Codice("A1");
    FinitoIlBip();
    b.Scritto();
    EXPECT_TRUE(b.suono.NienteScritto());
    Attesa a;
    b.cicalino.Aspetta(a);
    EXPECT_EQ(a.quanti, 0);  // nothing for the wait to sleep on
    EXPECT_LT(a.fino, 0);
    EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::Suono), "");
}

TEST(Cicalino, IlDispositivoSiChiudeQuandoTace) {
    BancoSuono b;
    b.Codice("A1");
    Beeper(0, 1);
    // Once it has sounded no descriptor of the process is left on the
    // device's file.
    auto aperti = [&b] {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (dirent* e = readdir(d)) {
            char dove[512];
            std::string fd = std::string("/proc/self/fd/") + e->d_name;
            ssize_t l = readlink(fd.c_str(), dove, sizeof dove - 1);
            if (l > 0 && std::string(dove, size_t(l)).find(b.suono.cartella.percorso + "/prova.raw") == 0) ++n;
        }
        closedir(d);
        return n;
    };
    int resta = 1;
    for (int k = 0; k < 200 && (resta = aperti()) > 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(resta, 0);
    EXPECT_EQ(long(b.Scritto().size()), Bip + Tick);
}

TEST(Cicalino, UnTuboChiusoLasciaIlProgrammaMutoConLAvviso) {
    // SIGPIPE as the program has it: ending the process.
    struct sigaction predefinito {};
    struct sigaction prima {};
    predefinito.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &predefinito, &prima);
    {
        BancoSuono b("m90ponte");
        ErroreCatturato errore(b.suono.cartella.percorso);
        const std::string guasto = b.suono.cartella.percorso + "/guasto";
        ScriviTutto(guasto, "");
        // The pipe's reader goes away at once; tone after tone, the melody
        // goes on writing into the pipe. Each tone is slept in the
        // machine's wait, and only that wait takes the beeper's word: the
        // notice that shows came through it.
        for (int k = 0; k < 400 && !b.m.avvisi.Stato(Avvisi::Suono)[0]; ++k) {
            Tempo::time_point inizio = Tempo::now();
            Beeper(4, 1);
            ASSERT_GE(Secondi(Tempo::now() - inizio), 1 / 18.2);
        }
        EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::Suono), "no sound: m90ponte");

        // The device is back: the notice goes once a sound has gone out.
        std::remove(guasto.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int k = 0; k < 100 && b.m.avvisi.Stato(Avvisi::Suono)[0]; ++k) {
            Beeper(4, 1);
            // The notice wakes the program's wait, which shows it.
            b.m.Attendi(Macchina::Adesso() + 1000000000LL);
        }
        EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::Suono), "");
        EXPECT_EQ(errore.Rimetti(), "") << "ALSA's messages reached the screen";
    }
    sigaction(SIGPIPE, &prima, nullptr);
}

TEST(Cicalino, UnDispositivoCheNonSiApreLasciaIlProgrammaMutoConLAvviso) {
    // Defined by ALSA's own configuration, but no such card.
    BancoSuono b("hw:97");
    ErroreCatturato errore(b.suono.cartella.percorso);
    Tempo::time_point prima = Tempo::now();
    Beeper(4, 2);
    EXPECT_GE(Secondi(Tempo::now() - prima), 2 / 18.2);
    // The beeper's word wakes the program's wait, during the tone or after.
    for (int k = 0; k < 100 && !b.m.avvisi.Stato(Avvisi::Suono)[0]; ++k) b.m.Attendi(Macchina::Adesso() + 100000000LL);
    EXPECT_STREQ(b.m.avvisi.Stato(Avvisi::Suono), "no sound: hw:97");
    EXPECT_EQ(errore.Rimetti(), "") << "ALSA's messages reached the screen";
}

TEST(Cicalino, LImpostazioneM90Audio) {
    Suono s;
    struct Caso {
        const char* valore;  // nullptr: not set
        bool buono;
        const char* dispositivo;
    };
    const Caso casi[] = {
        {nullptr, true, "default"},
        {"default", true, "default"},
        {"none", true, "none"},
        {"null", true, "null"},
        {"hw:0,0", true, "hw:0,0"},
        {"plughw:CARD=X", true, "plughw:CARD=X"},
        {"sysdefault", true, "sysdefault"},
        {"m90prova", true, "m90prova"},
        {"m90nessuno", false, nullptr},
        {"m90nessuno:1", false, nullptr},
        {"", false, nullptr},
        {":0", false, nullptr},
    };
    for (const Caso& c : casi) {
        if (c.valore)
            setenv("M90_AUDIO", c.valore, 1);
        else
            unsetenv("M90_AUDIO");
        Impostazioni i;
        char errore[256] = "";
        bool buono = LeggiImpostazioni(i, errore, sizeof errore);
        EXPECT_EQ(buono, c.buono) << (c.valore ? c.valore : "(not set)") << ": " << errore;
        if (buono) {
            EXPECT_STREQ(i.audio, c.dispositivo);
        } else {
            EXPECT_EQ(std::string(errore).rfind(std::string("M90_AUDIO=") + c.valore + ":", 0), 0u) << errore;
            EXPECT_EQ(std::strchr(errore, '\n'), nullptr) << errore;
        }
    }
    unsetenv("M90_AUDIO");
}
