#include "Emulatore.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicorn/unicorn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Dos.h"
#include "Impostazioni.h"
#include "Macchina.h"

namespace {

constexpr uint32_t Base = uint32_t(Emulatore::Segmento) << 4;

// What the CPU's run shares with the thread that waits for a signal. The
// run is stopped from that thread only while it is surely running (Unicorn
// forgets a stop asked before it has started): the first block of the
// program says so, and looks at a request that came before.
struct Corsa {
    uc_engine* uc = nullptr;
    Macchina* m = nullptr;
    Emulatore* e = nullptr;
    std::atomic<bool> inCorsa{false};
    std::atomic<bool> chiesto{false};
    int fine = -1;
    const char* nome = "";
    char guasto[200] = "";
    uint32_t blocco = Emulatore::Dimensione;
    // The program's handlers of a critical error (INT 24h) and of
    // Ctrl-Break (INT 23h), as it set them with INT 21h 25h: offsets in
    // its segment; 0, DOS's own.
    uint16_t gestore24 = 0, gestore23 = 0;
    Emulatore::Scatto critico, interruzione;
    int chiamateCritico = 0, chiamateInterruzione = 0;
    // A handler runs: the DOS call it came from, where it was made.
    bool inCritico = false, inInterruzione = false;
    uint8_t funzioneInCorso = 0;
    uint16_t ipChiamata = 0, spChiamata = 0;
};

Corsa corsa;

uint16_t Leggi16(uc_engine* uc, int registro) {
    uint16_t v = 0;
    uc_reg_read(uc, registro, &v);
    return v;
}

void Scrivi16(uc_engine* uc, int registro, uint16_t v) { uc_reg_write(uc, registro, &v); }

// The program cannot go on: the machine's end, with the reason on the
// PC's standard error once its terminal is back.
[[noreturn]] void Guasto(const char* formato, uint16_t cs, uint16_t ip, unsigned a = 0, unsigned b = 0) {
    char cosa[96];
    std::snprintf(cosa, sizeof cosa, formato, a, b);
    std::snprintf(corsa.guasto, sizeof corsa.guasto, "M90: %.60s: %s, at %04X:%04X", corsa.nome, cosa, cs, ip);
    corsa.m->causaFine = corsa.guasto;
    corsa.m->Termina(3);
}

// The host's address of a segment's base, for the services' Lineare(). A
// segment outside the program's is still an address: the check of what a
// service touches refuses it.
uintptr_t Ospite(Emulatore& e, uint16_t segmento) {
    return reinterpret_cast<uintptr_t>(e.Memoria()) + (uintptr_t(segmento) << 4) - Base;
}

uint8_t Byte(uint16_t cs, uint16_t ip) {
    uint32_t lineare = (uint32_t(cs) << 4) + ip;
    if (lineare < Base || lineare >= Base + corsa.blocco) return 0;
    return corsa.e->Memoria()[lineare - Base];
}

// The registers a call reads, in batches: each of Unicorn's calls on
// registers is a lookup and a copy of its own, and a page draws a call for
// every byte. First those that every call needs (where it is, which row of
// the table, the flags it gives back), then the rest, which a console byte
// (INT 10h 0Eh: AL alone) does without.
enum { RCs, RIp, RAx, RBx, RFlags, Primi, RCx = Primi, RDx, RSi, RDi, RDs, REs, Letti };
const int RegistriLetti[Letti] = {UC_X86_REG_CS,    UC_X86_REG_IP, UC_X86_REG_AX, UC_X86_REG_BX,
                                  UC_X86_REG_FLAGS, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                                  UC_X86_REG_DI,    UC_X86_REG_DS, UC_X86_REG_ES};

// Where, in the program segment prefix, a handler of the program returns
// to DOS: an `int` of its own number, which only a handler's IRET reaches.
constexpr uint16_t RitornoCritico = 0x44, RitornoInterruzione = 0x46;

void Spingi(uc_engine* uc, uint16_t valore) {
    const uint16_t sp = uint16_t(Leggi16(uc, UC_X86_REG_SP) - 2);
    const uint32_t lineare = (uint32_t(Leggi16(uc, UC_X86_REG_SS)) << 4) + sp;
    if (lineare < Base || lineare + 2 > Base + corsa.blocco)
        Guasto("the stack lies outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
    corsa.e->Memoria()[lineare - Base] = uint8_t(valore & 0xFF);
    corsa.e->Memoria()[lineare - Base + 1] = uint8_t(valore >> 8);
    Scrivi16(uc, UC_X86_REG_SP, sp);
}

uint16_t Togli(uc_engine* uc) {
    const uint16_t sp = Leggi16(uc, UC_X86_REG_SP);
    const uint32_t lineare = (uint32_t(Leggi16(uc, UC_X86_REG_SS)) << 4) + sp;
    if (lineare < Base || lineare + 2 > Base + corsa.blocco)
        Guasto("the stack lies outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
    Scrivi16(uc, UC_X86_REG_SP, uint16_t(sp + 2));
    return uint16_t(corsa.e->Memoria()[lineare - Base] | corsa.e->Memoria()[lineare - Base + 1] << 8);
}

// The chosen call of a test's option, counted.
bool Scatta(const Emulatore::Scatto& s, int& chiamate, uint8_t funzione) {
    return s.funzione == funzione && ++chiamate == s.volta;
}

// A critical error on the DOS call at CS:IP - 2, as DOS raises it: the
// caller's flags and return, then its registers, on its stack (the frame
// DOS gives), and the handler called with AH saying what failed (bit 0 a
// write, bits 1-2 the data area, bits 3-4 Fail and Retry allowed), AL the
// drive, DI the error, BP:SI the device's header, which a block device
// has none of here. A write has written half its bytes before.
void Critico(uc_engine* uc, RegistriDos& r, uint16_t cs, uint16_t ip, uint16_t flag) {
    const bool scrive = r.ah() == 0x40;
    if (corsa.gestore24 == 0)
        Guasto("int 21h function %02Xh: a critical error, and DOS's own answer is Abort", cs, uint16_t(ip - 2), r.ah());
    if (scrive && r.cx >= 2) {
        RegistriDos meta = r;
        meta.cx = uint16_t(r.cx / 2);
        ServizioM90(*corsa.m, 0x21, meta);
    }
    const uint16_t bp = Leggi16(uc, UC_X86_REG_BP), ds = Leggi16(uc, UC_X86_REG_DS), es = Leggi16(uc, UC_X86_REG_ES);
    for (uint16_t v : {flag, cs, ip, es, ds, bp, r.di, r.si, r.dx, r.cx, r.bx, r.ax, flag,
                       uint16_t(Emulatore::Segmento), RitornoCritico})
        Spingi(uc, v);
    corsa.inCritico = true;
    corsa.funzioneInCorso = r.ah();
    const uint16_t ah = uint16_t(0x18 | 0x06 | (scrive ? 0x01 : 0x00));
    Scrivi16(uc, UC_X86_REG_AX, uint16_t(ah << 8 | 0x02));  // drive C:
    Scrivi16(uc, UC_X86_REG_DI, scrive ? 0x000A : 0x000B);  // write fault, read fault
    Scrivi16(uc, UC_X86_REG_BP, Emulatore::Segmento);
    Scrivi16(uc, UC_X86_REG_SI, 0);
    Scrivi16(uc, UC_X86_REG_IP, corsa.gestore24);
}

// The handler's answer in AL: the caller's registers back from the frame;
// Fail (3), and Ignore (0), which this error does not allow, give the call
// CF and error 53h; Retry (1) makes the call again; Abort (2) ends.
void RitornoDaCritico(uc_engine* uc, uint16_t cs, uint16_t ip) {
    corsa.inCritico = false;
    const uint8_t risposta = uint8_t(Leggi16(uc, UC_X86_REG_AX) & 0xFF);
    uint16_t v[12];
    for (uint16_t& x : v) x = Togli(uc);
    // AX BX CX DX SI DI BP DS ES, then IP CS FLAGS
    const int registri[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                            UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES};
    for (int k = 0; k < 9; ++k) Scrivi16(uc, registri[k], v[k]);
    if (v[10] != Emulatore::Segmento) Guasto("the frame of a critical error was changed", cs, ip);
    if (risposta == 2) Guasto("int 21h function %02Xh: a critical error answered Abort", cs, ip, corsa.funzioneInCorso);
    if (risposta == 1) {
        Scrivi16(uc, UC_X86_REG_IP, uint16_t(v[9] - 2));
        Scrivi16(uc, UC_X86_REG_FLAGS, v[11]);
        return;
    }
    std::snprintf(corsa.guasto, sizeof corsa.guasto,
                  "M90: %.60s: int 21h function %02Xh: a critical error, answered Fail", corsa.nome,
                  corsa.funzioneInCorso);
    corsa.m->causaFine = corsa.guasto;
    Scrivi16(uc, UC_X86_REG_AX, DOS_FALLITO_INT24);
    Scrivi16(uc, UC_X86_REG_FLAGS, uint16_t(v[11] | 0x0001));
    Scrivi16(uc, UC_X86_REG_IP, v[9]);
}

// Ctrl-Break seen by DOS at the call at CS:IP - 2: the program's INT 23h
// handler first, with the registers of the call; DOS's own ends the program.
void Interruzione(uc_engine* uc, uint8_t funzione, uint16_t cs, uint16_t ip, uint16_t flag) {
    if (corsa.gestore23 == 0)
        Guasto("int 21h function %02Xh: ended by Ctrl-Break, DOS's own handler", cs, uint16_t(ip - 2), funzione);
    corsa.ipChiamata = uint16_t(ip - 2);
    corsa.spChiamata = Leggi16(uc, UC_X86_REG_SP);
    for (uint16_t v : {flag, uint16_t(Emulatore::Segmento), RitornoInterruzione}) Spingi(uc, v);
    corsa.inInterruzione = true;
    Scrivi16(uc, UC_X86_REG_IP, corsa.gestore23);
}

// Back from the handler: an IRET (or a RETF with CF clear) has DOS make the
// call after all; a RETF with CF set ends the program, as DOS ends it.
void RitornoDaInterruzione(uc_engine* uc, uint16_t cs, uint16_t ip) {
    corsa.inInterruzione = false;
    const uint16_t sp = Leggi16(uc, UC_X86_REG_SP);
    if (sp == uint16_t(corsa.spChiamata - 2)) {
        if (Togli(uc) & 0x0001) Guasto("ended by Ctrl-Break, as its handler asked", cs, ip);
    } else if (sp != corsa.spChiamata) {
        Guasto("the Ctrl-Break handler left the stack changed", cs, ip);
    }
    Scrivi16(uc, UC_X86_REG_IP, corsa.ipChiamata);
}

void AllInterrupt(uc_engine* uc, uint32_t numero, void*) {
    // Wide slots, zeroed: the value is the low 16 bits whatever width
    // Unicorn copies.
    uint64_t v[Letti] = {};
    void* dove[Letti];
    for (int k = 0; k < Letti; ++k) dove[k] = &v[k];
    uc_reg_read_batch(uc, const_cast<int*>(RegistriLetti), dove, Primi);
    const bool byteConsole = numero == 0x10 && (v[RAx] >> 8 & 0xFF) == 0x0E;
    if (!byteConsole) uc_reg_read_batch(uc, const_cast<int*>(RegistriLetti) + Primi, dove + Primi, Letti - Primi);
    const uint16_t cs = uint16_t(v[RCs]), ip = uint16_t(v[RIp]);
    // Unicorn reports the CPU's own exceptions here too, with IP at the
    // instruction that faulted; an `int` has IP past its two bytes.
    const bool istruzione = Byte(cs, uint16_t(ip - 2)) == 0xCD && Byte(cs, uint16_t(ip - 1)) == numero;
    if (!istruzione) {
        if (numero == 6) Guasto("invalid opcode", cs, ip);
        if (numero == 3 && Byte(cs, uint16_t(ip - 1)) == 0xCC)
            Guasto("int 03h is not on the M90", cs, uint16_t(ip - 1));
        Guasto("CPU exception %02Xh", cs, ip, numero);
    }
    const uint16_t chiamata = uint16_t(ip - 2);
    if (cs == Emulatore::Segmento && chiamata == RitornoCritico && numero == 0x24 && corsa.inCritico)
        return RitornoDaCritico(uc, cs, chiamata);
    if (cs == Emulatore::Segmento && chiamata == RitornoInterruzione && numero == 0x23 && corsa.inInterruzione)
        return RitornoDaInterruzione(uc, cs, chiamata);
    RegistriDos r;
    r.ax = uint16_t(v[RAx]);
    r.bx = uint16_t(v[RBx]);
    r.cx = uint16_t(v[RCx]);
    r.dx = uint16_t(v[RDx]);
    r.si = uint16_t(v[RSi]);
    r.di = uint16_t(v[RDi]);
    r.ds = Ospite(*corsa.e, uint16_t(v[RDs]));
    r.es = Ospite(*corsa.e, uint16_t(v[REs]));
    const uint16_t flag = uint16_t(v[RFlags]);
    r.cf = flag & 0x0001;
    r.zf = flag & 0x0040;
    switch (Riga(int(numero), r)) {
    case RigaM90::FunzioneAssente: Guasto("int %02Xh function %02Xh is not on the M90", cs, chiamata, numero, r.ah());
    case RigaM90::Assente: Guasto("int %02Xh is not on the M90", cs, chiamata, numero);
    default: break;
    }
    const unsigned char* inizio = corsa.e->Memoria();
    if (!InMemoria(int(numero), r, inizio, inizio + corsa.blocco))
        Guasto("int %02Xh function %02Xh: its buffer lies outside the segment", cs, chiamata, numero, r.ah());
    if (numero == 0x21) {
        if (r.ah() == 0x25 || r.ah() == 0x35) {
            // The two vectors the terminal has: a handler in the program's
            // own segment, or DOS's own (0000:0000 when read).
            uint16_t& gestore = r.al() == 0x24 ? corsa.gestore24 : corsa.gestore23;
            if (r.ah() == 0x25) {
                if (v[RDs] != Emulatore::Segmento)
                    Guasto("int 21h function 25h: a handler outside the segment", cs, chiamata);
                gestore = r.dx;
            } else {
                Scrivi16(uc, UC_X86_REG_ES, gestore ? Emulatore::Segmento : 0);
                Scrivi16(uc, UC_X86_REG_BX, gestore);
            }
            return corsa.m->PuntoSicuro();
        }
        if (Scatta(corsa.interruzione, corsa.chiamateInterruzione, r.ah()))
            return Interruzione(uc, r.ah(), cs, ip, flag);
        if (Scatta(corsa.critico, corsa.chiamateCritico, r.ah())) return Critico(uc, r, cs, ip, flag);
    }
    ServizioM90(*corsa.m, int(numero), r);
    // Back, in one batch, only what the service changed: a console byte
    // changes nothing.
    const uint64_t dopo[] = {
        r.ax, r.bx, uint16_t((flag & ~0x0041) | (r.cf ? 0x0001 : 0) | (r.zf ? 0x0040 : 0)), r.cx, r.dx, r.si, r.di};
    const int indice[] = {RAx, RBx, RFlags, RCx, RDx, RSi, RDi};
    int cambiati[7];
    void* valori[7];
    int n = 0;
    for (int k = 0; k < (byteConsole ? 3 : 7); ++k)
        if (dopo[k] != uint16_t(v[indice[k]]))
            cambiati[n] = RegistriLetti[indice[k]], valori[n++] = const_cast<uint64_t*>(&dopo[k]);
    if (n) uc_reg_write_batch(uc, cambiati, valori, n);
}

// A read, write or fetch outside the one segment: Unicorn tells it here
// with IP at the instruction itself.
bool FuoriSegmento(uc_engine* uc, uc_mem_type, uint64_t, int, int64_t, void*) {
    Guasto("access outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
}

// The program's first block: the run has started, and a stop asked now
// holds.
void AlPrimoBlocco(uc_engine* uc, uint64_t, uint32_t, void*) {
    corsa.inCorsa = true;
    if (corsa.chiesto) uc_emu_stop(uc);
}

// Sleeps on the signal's descriptor, with no timer: an idle program costs
// nothing. The first signal that asks for the end stops the CPU, and the
// machine ends the program if it is at a safe point.
void* AttendiFine(void*) {
    for (;;) {
        pollfd p{corsa.fine, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        char scarto[64];
        while (read(corsa.fine, scarto, sizeof scarto) > 0) {
        }
        if (!corsa.m->terminale.SegnaleRicevuto()) continue;
        corsa.chiesto = true;
        if (corsa.inCorsa) uc_emu_stop(corsa.uc);
        // Only the first signal counts, as the native program's.
        return nullptr;
    }
}

}  // namespace

Emulatore::Emulatore() {
    memoria_ = static_cast<unsigned char*>(std::aligned_alloc(4096, Dimensione));
    if (!memoria_) std::abort();
    std::memset(memoria_, 0, Dimensione);
}

Emulatore::~Emulatore() { std::free(memoria_); }

bool Emulatore::Carica(const char* percorso, char* errore, size_t spazio) {
    std::snprintf(nome_, sizeof nome_, "%s", percorso);
    // Each line below names the file as the PC's command line gave it:
    // escaped, so that no byte of it reaches the terminal as a control.
    const Mostrato mostrato(percorso);
    const char* nome = mostrato.c_str();
    int fd = open(percorso, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::snprintf(errore, spazio, "M90: %s: cannot read: %s", nome, std::strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::snprintf(errore, spazio, "M90: %s: not a plain file", nome);
        close(fd);
        return false;
    }
    if (st.st_size > 0 && st.st_size <= MassimoFile && 0x100 + st.st_size + 256 > long(blocco_)) {
        std::snprintf(errore, spazio, "M90: %.200s: %lld bytes do not fit a block of %u KiB", percorso,
                      static_cast<long long>(st.st_size), unsigned(blocco_ / 1024));
        close(fd);
        return false;
    }
    if (st.st_size == 0 || st.st_size > MassimoFile) {
        std::snprintf(errore, spazio, "M90: %s: not a .COM program: %lld bytes (1 to %ld fit the segment)", nome,
                      static_cast<long long>(st.st_size), MassimoFile);
        close(fd);
        return false;
    }
    unsigned char* programma = memoria_ + 0x100;
    long letti = 0;
    while (letti < st.st_size) {
        ssize_t n = read(fd, programma + letti, size_t(st.st_size - letti));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::snprintf(errore, spazio, "M90: %s: cannot read: %s", nome,
                          n < 0 ? std::strerror(errno) : "shorter than it was");
            close(fd);
            return false;
        }
        letti += n;
    }
    close(fd);
    if (letti >= 2 && ((programma[0] == 'M' && programma[1] == 'Z') || (programma[0] == 'Z' && programma[1] == 'M'))) {
        std::snprintf(errore, spazio, "M90: %s: an .EXE program, not a .COM", nome);
        return false;
    }
    // The program segment prefix: INT 20h at 0, the segment past the
    // program's block at 2, where a handler returns to DOS at 44h and 46h,
    // an empty command tail at 80h.
    memoria_[0x00] = 0xCD;
    memoria_[0x01] = 0x20;
    memoria_[RitornoCritico] = memoria_[RitornoInterruzione] = 0xCD;
    memoria_[RitornoCritico + 1] = 0x24;
    memoria_[RitornoInterruzione + 1] = 0x23;
    const uint16_t cima = uint16_t(Segmento + (blocco_ >> 4));
    memoria_[0x02] = uint8_t(cima & 0xFF);
    memoria_[0x03] = uint8_t(cima >> 8);
    memoria_[0x80] = 0;
    memoria_[0x81] = 0x0D;
    return true;
}

void Emulatore::Esegui(Macchina& m, int fine) {
    corsa.m = &m;
    corsa.e = this;
    corsa.fine = fine;
    corsa.blocco = blocco_;
    corsa.critico = critico_;
    corsa.interruzione = interruzione_;
    const char* barra = std::strrchr(nome_, '/');
    corsa.nome = barra ? barra + 1 : nome_;
    uc_engine* uc = nullptr;
    // The CPU's buffer of translated code is large and asks for huge pages:
    // each would be cleared whole, 2 MiB at a time, before the first
    // instruction runs. A program of one segment fills a few 4 KiB pages.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    uc_err e = uc_open(UC_ARCH_X86, UC_MODE_16, &uc);
    if (e == UC_ERR_OK) e = uc_mem_map_ptr(uc, Base, blocco_, UC_PROT_ALL, memoria_);
    if (e != UC_ERR_OK) {
        std::snprintf(corsa.guasto, sizeof corsa.guasto, "M90: the CPU cannot start: %s", uc_strerror(e));
        m.causaFine = corsa.guasto;
        m.Termina(3);
    }
    corsa.uc = uc;
    for (int s : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) Scrivi16(uc, s, Segmento);
    // A return from the program's main reaches the INT 20h at 0: a zero
    // word at the top of the block, as DOS leaves it.
    const uint16_t sp = uint16_t(blocco_ - 2);
    memoria_[sp] = memoria_[sp + 1] = 0;
    Scrivi16(uc, UC_X86_REG_SP, sp);
    Scrivi16(uc, UC_X86_REG_IP, 0x100);
    uc_hook interrupt, blocco, fuori;
    uc_hook_add(uc, &fuori, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(FuoriSegmento), nullptr, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(AllInterrupt), nullptr, 1, 0);
    uc_hook_add(uc, &blocco, UC_HOOK_BLOCK, reinterpret_cast<void*>(AlPrimoBlocco), nullptr, Base + 0x100,
                Base + 0x100);
    if (fine >= 0) {
        // The thread takes no signal: they stay the main thread's, whose
        // wait they wake as the native program's.
        sigset_t tutti, prima;
        sigfillset(&tutti);
        pthread_sigmask(SIG_SETMASK, &tutti, &prima);
        pthread_t filo;
        if (pthread_create(&filo, nullptr, AttendiFine, nullptr) == 0) pthread_detach(filo);
        pthread_sigmask(SIG_SETMASK, &prima, nullptr);
    }
    uint64_t da = Base + 0x100;
    for (;;) {
        e = uc_emu_start(uc, da, 0, 0, 0);
        corsa.inCorsa = false;
        const uint16_t cs = Leggi16(uc, UC_X86_REG_CS), ip = Leggi16(uc, UC_X86_REG_IP);
        if (e == UC_ERR_INSN_INVALID) Guasto("invalid opcode", cs, ip);
        if (e != UC_ERR_OK && e != UC_ERR_EXCEPTION) Guasto("access outside the segment", cs, ip);
        if (e == UC_ERR_EXCEPTION) Guasto("CPU exception", cs, ip);
        // A run that ended by itself went to the linear address 0, outside.
        if (!corsa.chiesto.exchange(false)) Guasto("access outside the segment", cs, ip);
        // Stopped for a signal: the end now at a safe point, else the
        // program goes on to the service call that reaches one.
        m.PuntoSicuro();
        da = (uint32_t(cs) << 4) + ip;
        corsa.inCorsa = true;
    }
}
