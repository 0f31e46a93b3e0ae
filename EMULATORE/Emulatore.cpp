#include "Emulatore.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unicorn/unicorn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Dos.h"
#include "TabellaM90.h"
#include "Impostazioni.h"
#include "Macchina.h"
#include "Sessione.h"

namespace {

constexpr uint32_t Base = uint32_t(Emulatore::Segmento) << 4;

using Corsa = Emulatore::Corsa;

uint16_t Leggi16(uc_engine* uc, int registro) {
    uint16_t v = 0;
    uc_reg_read(uc, registro, &v);
    return v;
}

void Scrivi16(uc_engine* uc, int registro, uint16_t v) { uc_reg_write(uc, registro, &v); }

// FLAGS, written into EFLAGS: the library's write of FLAGS clears the high
// half, where VM keeps the CPU in the program's mode.
void ScriviFlag(uc_engine* uc, uint16_t flag) {
    uint64_t e = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &e);
    e = (e & ~uint64_t(0xFFFF)) | flag;
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &e);
}

// The program cannot go on: the machine's end, with the reason on the
// PC's standard error once its terminal is back.
[[noreturn]] void GuastoDove(Corsa& corsa, const char* dove, const char* formato, uint16_t cs, uint16_t ip, unsigned a,
                             unsigned b) {
    char cosa[96];
    std::snprintf(cosa, sizeof cosa, formato, a, b);
    std::snprintf(corsa.guasto, sizeof corsa.guasto, "M90: %.60s: %s, %s %04X:%04X", corsa.nome, cosa, dove, cs, ip);
    corsa.m->causaFine = corsa.guasto;
    corsa.m->Termina(3);
}

// At the instruction itself.
[[noreturn]] void Guasto(Corsa& corsa, const char* formato, uint16_t cs, uint16_t ip, unsigned a = 0, unsigned b = 0) {
    GuastoDove(corsa, "at", formato, cs, ip, a, b);
}

// Where the CPU tells only the translated block the instruction is in: its
// start (the library keeps IP at the block's start until the block ends).
[[noreturn]] void GuastoNelBlocco(Corsa& corsa, const char* formato, uint16_t cs, uint16_t ip) {
    GuastoDove(corsa, "in the block at", formato, cs, ip, 0, 0);
}

// The host's address of a segment's base, for the services' Lineare(). A
// segment outside the program's is still an address: the check of what a
// service touches refuses it.
uintptr_t Ospite(Emulatore& e, uint16_t segmento) {
    return reinterpret_cast<uintptr_t>(e.Memoria()) + (uintptr_t(segmento) << 4) - Base;
}

uint8_t Byte(Corsa& corsa, uint16_t cs, uint16_t ip) {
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
const int RegistriLetti[Letti] = {UC_X86_REG_CS,     UC_X86_REG_IP, UC_X86_REG_AX, UC_X86_REG_BX,
                                  UC_X86_REG_EFLAGS, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                                  UC_X86_REG_DI,     UC_X86_REG_DS, UC_X86_REG_ES};

// Where, in the program segment prefix, a handler of the program returns
// to DOS: an `int` of its own number, which only a handler's IRET reaches.
constexpr uint16_t RitornoCritico = 0x44, RitornoInterruzione = 0x46;

void Spingi(Corsa& corsa, uc_engine* uc, uint16_t valore) {
    const uint16_t sp = uint16_t(Leggi16(uc, UC_X86_REG_SP) - 2);
    const uint32_t lineare = (uint32_t(Leggi16(uc, UC_X86_REG_SS)) << 4) + sp;
    if (lineare < Base || lineare + 2 > Base + corsa.blocco)
        Guasto(corsa, "the stack lies outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
    corsa.e->Memoria()[lineare - Base] = uint8_t(valore & 0xFF);
    corsa.e->Memoria()[lineare - Base + 1] = uint8_t(valore >> 8);
    Scrivi16(uc, UC_X86_REG_SP, sp);
}

uint16_t Togli(Corsa& corsa, uc_engine* uc) {
    const uint16_t sp = Leggi16(uc, UC_X86_REG_SP);
    const uint32_t lineare = (uint32_t(Leggi16(uc, UC_X86_REG_SS)) << 4) + sp;
    if (lineare < Base || lineare + 2 > Base + corsa.blocco)
        Guasto(corsa, "the stack lies outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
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
void Critico(Corsa& corsa, uc_engine* uc, RegistriDos& r, uint16_t cs, uint16_t ip, uint16_t flag) {
    const bool scrive = r.ah() == 0x40;
    if (corsa.gestore24 == 0)
        Guasto(corsa, "int 21h function %02Xh: a critical error, and DOS's own answer is Abort", cs, uint16_t(ip - 2),
               r.ah());
    if (scrive && r.cx >= 2) {
        RegistriDos meta = r;
        meta.cx = uint16_t(r.cx / 2);
        ServizioM90(*corsa.m, 0x21, meta);
    }
    const uint16_t bp = Leggi16(uc, UC_X86_REG_BP), ds = Leggi16(uc, UC_X86_REG_DS), es = Leggi16(uc, UC_X86_REG_ES);
    for (uint16_t v : {flag, cs, ip, es, ds, bp, r.di, r.si, r.dx, r.cx, r.bx, r.ax, flag,
                       uint16_t(Emulatore::Segmento), RitornoCritico})
        Spingi(corsa, uc, v);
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
void RitornoDaCritico(Corsa& corsa, uc_engine* uc, uint16_t cs, uint16_t ip) {
    corsa.inCritico = false;
    const uint8_t risposta = uint8_t(Leggi16(uc, UC_X86_REG_AX) & 0xFF);
    uint16_t v[12];
    for (uint16_t& x : v) x = Togli(corsa, uc);
    // AX BX CX DX SI DI BP DS ES, then IP CS FLAGS
    const int registri[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI,
                            UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_DS, UC_X86_REG_ES};
    for (int k = 0; k < 9; ++k) Scrivi16(uc, registri[k], v[k]);
    if (v[10] != Emulatore::Segmento) Guasto(corsa, "the frame of a critical error was changed", cs, ip);
    if (risposta == 2)
        Guasto(corsa, "int 21h function %02Xh: a critical error answered Abort", cs, ip, corsa.funzioneInCorso);
    if (risposta == 1) {
        Scrivi16(uc, UC_X86_REG_IP, uint16_t(v[9] - 2));
        ScriviFlag(uc, v[11]);
        return;
    }
    // A failed DOS call as any other: the end names it if the program ends on it.
    std::snprintf(corsa.m->dos.fallo, sizeof corsa.m->dos.fallo,
                  "M90: %.60s: int 21h function %02Xh: a critical error, answered Fail", corsa.nome,
                  corsa.funzioneInCorso);
    Scrivi16(uc, UC_X86_REG_AX, DOS_FALLITO_INT24);
    ScriviFlag(uc, uint16_t(v[11] | 0x0001));
    Scrivi16(uc, UC_X86_REG_IP, v[9]);
}

// Ctrl-Break seen by DOS at the call at CS:IP - 2: the program's INT 23h
// handler first, with the registers of the call; DOS's own ends the program.
void Interruzione(Corsa& corsa, uc_engine* uc, uint8_t funzione, uint16_t cs, uint16_t ip, uint16_t flag) {
    if (corsa.gestore23 == 0)
        Guasto(corsa, "int 21h function %02Xh: ended by Ctrl-Break, DOS's own handler", cs, uint16_t(ip - 2), funzione);
    corsa.ipChiamata = uint16_t(ip - 2);
    corsa.spChiamata = Leggi16(uc, UC_X86_REG_SP);
    for (uint16_t v : {flag, uint16_t(Emulatore::Segmento), RitornoInterruzione}) Spingi(corsa, uc, v);
    corsa.inInterruzione = true;
    Scrivi16(uc, UC_X86_REG_IP, corsa.gestore23);
}

// Back from the handler: an IRET (or a RETF with CF clear) has DOS make the
// call after all; a RETF with CF set ends the program, as DOS ends it.
void RitornoDaInterruzione(Corsa& corsa, uc_engine* uc, uint16_t cs, uint16_t ip) {
    corsa.inInterruzione = false;
    const uint16_t sp = Leggi16(uc, UC_X86_REG_SP);
    if (sp == uint16_t(corsa.spChiamata - 2)) {
        if (Togli(corsa, uc) & 0x0001) Guasto(corsa, "ended by Ctrl-Break, as its handler asked", cs, ip);
    } else if (sp != corsa.spChiamata) {
        Guasto(corsa, "the Ctrl-Break handler left the stack changed", cs, ip);
    }
    Scrivi16(uc, UC_X86_REG_IP, corsa.ipChiamata);
}

// The first byte of the instruction at CS:IP past its prefixes, and IP there.
uint8_t Codice(Corsa& corsa, uint16_t cs, uint16_t& ip) {
    uint8_t op = Byte(corsa, cs, ip);
    for (int k = 0; k < 4; ++k) {
        const bool prefisso = op == 0x66 || op == 0x67 || op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E ||
                              op == 0x64 || op == 0x65 || op == 0xF0 || op == 0xF2 || op == 0xF3;
        if (!prefisso) break;
        op = Byte(corsa, cs, ++ip);
    }
    return op;
}

// The name of the system's instruction at CS:IP, which a program's
// privilege does not run (a general protection fault, 0Dh); null for any
// other.
const char* Privilegiata(Corsa& corsa, uint16_t cs, uint16_t ip) {
    const uint8_t op = Codice(corsa, cs, ip);
    if (op == 0xF4) return "HLT";
    if (op != 0x0F) return nullptr;
    const uint8_t poi = Byte(corsa, cs, uint16_t(ip + 1)), reg = Byte(corsa, cs, uint16_t(ip + 2)) >> 3 & 7;
    switch (poi) {
    case 0x00: return reg == 2 ? "LLDT" : reg == 3 ? "LTR" : nullptr;
    case 0x01: return reg == 2 ? "LGDT" : reg == 3 ? "LIDT" : reg == 6 ? "LMSW" : reg == 7 ? "INVLPG" : nullptr;
    case 0x06: return "CLTS";
    case 0x08: return "INVD";
    case 0x09: return "WBINVD";
    case 0x20:
    case 0x22: return "MOV to or from a control register";
    case 0x21:
    case 0x23: return "MOV to or from a debug register";
    case 0x30: return "WRMSR";
    case 0x32: return "RDMSR";
    }
    return nullptr;
}

// The instruction at CS:IP is one that raises the exception `numero`,
// which the CPU reports with IP at the instruction itself: bytes CD nn
// before it are then part of another instruction, not an `int`.
bool Solleva(Corsa& corsa, uint32_t numero, uint16_t cs, uint16_t ip) {
    const uint16_t inizio = ip;
    const uint8_t op = Codice(corsa, cs, ip);
    const uint8_t poi = Byte(corsa, cs, uint16_t(ip + 1));
    switch (numero) {
    case 0x00: return op == 0xD4 || ((op == 0xF6 || op == 0xF7) && (poi >> 3 & 7) >= 6);  // AAM, DIV, IDIV
    case 0x05: return op == 0x62;                                                         // BOUND
    case 0x07: return op >= 0xD8 && op <= 0xDF;                                           // the FPU's
    case 0x0D:  // SYSENTER, SYSEXIT, the system's
        return (op == 0x0F && (poi == 0x34 || poi == 0x35)) || Privilegiata(corsa, cs, inizio);
    }
    return false;
}

// A CPU exception: the program ends, naming it.
[[noreturn]] void Eccezione(Corsa& corsa, uint32_t numero, uint16_t cs, uint16_t ip) {
    switch (numero) {
    case 0x00: Guasto(corsa, "divide error", cs, ip);
    case 0x01: Guasto(corsa, "debug exception", cs, ip);
    case 0x03:
        if (Byte(corsa, cs, uint16_t(ip - 1)) == 0xCC) Guasto(corsa, "int 03h is not on the M90", cs, uint16_t(ip - 1));
        Guasto(corsa, "breakpoint exception", cs, ip);
    case 0x04: Guasto(corsa, "overflow exception (INTO)", cs, uint16_t(ip - 1));
    case 0x05: Guasto(corsa, "BOUND range exceeded", cs, ip);
    case 0x06: Guasto(corsa, "invalid opcode", cs, ip);
    case 0x07: Guasto(corsa, "an FPU instruction, and the M90 has no FPU", cs, ip);
    case 0x08: Guasto(corsa, "double fault", cs, ip);
    case 0x0C: Guasto(corsa, "stack fault", cs, ip);
    case 0x0D:
        if (const char* nome = Privilegiata(corsa, cs, ip)) {
            char riga[80];
            std::snprintf(riga, sizeof riga, "%s, which the M90 does not run", nome);
            Guasto(corsa, riga, cs, ip);
        }
        Guasto(corsa, "general protection fault", cs, ip);
    case 0x10: Guasto(corsa, "FPU error", cs, ip);
    }
    Guasto(corsa, "CPU exception %02Xh", cs, ip, numero);
}

void AllInterrupt(uc_engine* uc, uint32_t numero, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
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
    // instruction that faulted; an `int` has IP past its two bytes. The
    // only exception whose number is a service's, the FPU's error (10h),
    // cannot come: with no FPU (CR0.EM), an FPU instruction is itself the
    // exception (07h).
    const bool istruzione = Byte(corsa, cs, uint16_t(ip - 2)) == 0xCD && Byte(corsa, cs, uint16_t(ip - 1)) == numero &&
                            !Solleva(corsa, numero, cs, ip);
    if (!istruzione) Eccezione(corsa, numero, cs, ip);
    const uint16_t chiamata = uint16_t(ip - 2);
    if (cs == Emulatore::Segmento && chiamata == RitornoCritico && numero == 0x24 && corsa.inCritico)
        return RitornoDaCritico(corsa, uc, cs, chiamata);
    if (cs == Emulatore::Segmento && chiamata == RitornoInterruzione && numero == 0x23 && corsa.inInterruzione)
        return RitornoDaInterruzione(corsa, uc, cs, chiamata);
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
    case RigaM90::FunzioneAssente:
        Guasto(corsa, "int %02Xh function %02Xh is not on the M90", cs, chiamata, numero, r.ah());
    case RigaM90::Assente: Guasto(corsa, "int %02Xh is not on the M90", cs, chiamata, numero);
    default: break;
    }
    const unsigned char* inizio = corsa.e->Memoria();
    if (!InMemoria(int(numero), r, inizio, inizio + corsa.blocco))
        Guasto(corsa, "int %02Xh function %02Xh: its buffer lies outside the segment", cs, chiamata, numero, r.ah());
    if (numero == 0x21) {
        if (r.ah() == 0x25 || r.ah() == 0x35) {
            // The two vectors the terminal has: a handler in the program's
            // own segment, or DOS's own (0000:0000 when read).
            uint16_t& gestore = r.al() == 0x24 ? corsa.gestore24 : corsa.gestore23;
            if (r.ah() == 0x25) {
                if (v[RDs] != Emulatore::Segmento)
                    Guasto(corsa, "int 21h function 25h: a handler outside the segment", cs, chiamata);
                gestore = r.dx;
            } else {
                Scrivi16(uc, UC_X86_REG_ES, gestore ? Emulatore::Segmento : 0);
                Scrivi16(uc, UC_X86_REG_BX, gestore);
            }
            return corsa.m->PuntoSicuro();
        }
        if (Scatta(corsa.interruzione, corsa.chiamateInterruzione, r.ah()))
            return Interruzione(corsa, uc, r.ah(), cs, ip, flag);
        if (Scatta(corsa.critico, corsa.chiamateCritico, r.ah())) return Critico(corsa, uc, r, cs, ip, flag);
    }
    ServizioM90(*corsa.m, int(numero), r);
    // Back, in one batch, only what the service changed: a console byte
    // changes nothing.
    // The flags as EFLAGS, whose high half (VM, the CPU's mode) stays.
    const uint64_t dopo[] = {r.ax, r.bx, (v[RFlags] & ~uint64_t(0x0041)) | (r.cf ? 0x0001 : 0) | (r.zf ? 0x0040 : 0),
                             r.cx, r.dx, r.si,
                             r.di};
    const int indice[] = {RAx, RBx, RFlags, RCx, RDx, RSi, RDi};
    int cambiati[7];
    void* valori[7];
    int n = 0;
    for (int k = 0; k < (byteConsole ? 3 : 7); ++k)
        if (dopo[k] != v[indice[k]])
            cambiati[n] = RegistriLetti[indice[k]], valori[n++] = const_cast<uint64_t*>(&dopo[k]);
    if (n) uc_reg_write_batch(uc, cambiati, valori, n);
}

// A read, write or fetch outside the one segment: Unicorn tells it here
// with IP at the start of the translated block the instruction is in.
bool FuoriSegmento(uc_engine* uc, uc_mem_type, uint64_t, int, int64_t, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    GuastoNelBlocco(corsa, "access outside the segment", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
}

// The instructions the M90 cannot run that the CPU lets a hook see (IP at
// the start of their block, or at the opcode it does not know): its ports (none a program may use), the system
// calls, and the opcodes it does not know.
uint32_t AllIngresso(uc_engine* uc, uint32_t porta, int, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    GuastoDove(corsa, "in the block at", "IN from port %04Xh: the M90 has no port a program may use",
               Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP), porta, 0);
}

void AllUscita(uc_engine* uc, uint32_t porta, int, uint32_t, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    GuastoDove(corsa, "in the block at", "OUT to port %04Xh: the M90 has no port a program may use",
               Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP), porta, 0);
}

void AllaChiamata(uc_engine* uc, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    GuastoNelBlocco(corsa, "SYSCALL or SYSENTER, which the M90 cannot run", Leggi16(uc, UC_X86_REG_CS),
                    Leggi16(uc, UC_X86_REG_IP));
}

bool NonValida(uc_engine* uc, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    Guasto(corsa, "invalid opcode", Leggi16(uc, UC_X86_REG_CS), Leggi16(uc, UC_X86_REG_IP));
}

// The program's first block: the run has started, and a stop asked now
// holds.
void AlPrimoBlocco(uc_engine* uc, uint64_t, uint32_t, void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    corsa.inCorsa = true;
    if (corsa.chiesto) uc_emu_stop(uc);
}

// Debian 12's CPU library never gives back the buffer of its translated
// code (1 GiB, reserved at its start), and has no control of its size: a
// program that rewrites its own code has it translated again and again,
// the buffer's pages fill one after the other (180 MB a second), and when
// it is full the library's own assertion aborts. Dropping the translated
// code does not help: the library clears the whole buffer to do it. A
// program whose translated code has grown this far is ended, well before
// the process reaches 512 MB.
constexpr long MassimoResidente = 384L << 20;

long Residente() {
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char testo[128];
    const ssize_t n = read(fd, testo, sizeof testo - 1);
    close(fd);
    if (n <= 0) return 0;
    testo[n] = 0;
    long pagine = 0, residenti = 0;
    if (std::sscanf(testo, "%ld %ld", &pagine, &residenti) != 2) return 0;
    return residenti * sysconf(_SC_PAGESIZE);
}

// The CPU time between two looks at what the program costs (Controlla).
constexpr long FettaCalcolo = 100000000L;

// The clock of the CPU time of the program's thread, as a descriptor of
// the calling thread (the watcher): a real-time signal sent to it alone,
// blocked in every thread from the start (Prepara), read through a
// signalfd. -1 when it cannot be had: nothing is looked at then.
int OrologioCalcolo(clockid_t cpu) {
    const int numero = SIGRTMIN;
    sigset_t solo;
    sigemptyset(&solo);
    sigaddset(&solo, numero);
    const int fd = signalfd(-1, &solo, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) return -1;
    timer_t t;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = numero;
    ev._sigev_un._tid = gettid();  // sigev_notify_thread_id, which this C library does not name
    if (timer_create(cpu, &ev, &t) != 0) {
        close(fd);
        return -1;
    }
    itimerspec fetta{{0, FettaCalcolo}, {0, FettaCalcolo}};
    timer_settime(t, 0, &fetta, nullptr);
    return fd;
}

// The thread that watches the run, asleep on two descriptors with no
// timer of its own: a signal's, and the clock of the CPU time that the
// program's thread spends, which does not run while the program sleeps (an
// idle program costs nothing). The first signal stops the CPU, and the
// machine ends the program if it is at a safe point; a second one, or the
// first one's time run out, makes the end due. Each slice of computing
// stops the CPU for a look at its translated code.
void* Sorveglia(void* dati) {
    Corsa& corsa = *static_cast<Corsa*>(dati);
    corsa.orologio = corsa.conCpu ? OrologioCalcolo(corsa.cpu) : -1;
    int segnali = 0;
    long long scade = -1;  // the end is due then
    for (;;) {
        pollfd p[2] = {{corsa.fine, POLLIN, 0}, {corsa.orologio, POLLIN, 0}};
        int attesa = -1;
        if (scade >= 0) {
            const long long resta = scade - Macchina::Adesso();
            attesa = resta <= 0 ? 0 : int((resta + 999999) / 1000000);
        }
        if (poll(p, 2, attesa) < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (p[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (read(corsa.orologio, &info, sizeof info) > 0) {
            }
            // Only a program past the bound is stopped: resuming a run
            // after a stop is not free.
            if (Residente() > MassimoResidente) {
                corsa.controllo = true;
                if (corsa.inCorsa) uc_emu_stop(corsa.uc);
            }
        }
        if (p[0].revents & POLLIN) {
            char scarto[64];
            int arrivati = 0;
            for (ssize_t n; (n = read(corsa.fine, scarto, sizeof scarto)) > 0;) arrivati += int(n);
            if (arrivati && corsa.m->terminale.SegnaleRicevuto()) {
                if (!segnali) {
                    corsa.chiesto = true;
                    if (corsa.inCorsa) uc_emu_stop(corsa.uc);
                    scade = Macchina::Adesso() + Macchina::TempoFine;
                }
                segnali += arrivati;
                if (segnali > 1 && scade >= 0) scade = Macchina::Adesso();
            }
        }
        if (scade >= 0 && Macchina::Adesso() >= scade) {
            scade = -1;
            corsa.dovuta = true;
            if (corsa.inCorsa) uc_emu_stop(corsa.uc);
        }
    }
}

void Controlla(Corsa& corsa, uint16_t cs, uint16_t ip) {
    GuastoNelBlocco(
        corsa, "it rewrites its own code faster than the CPU library can follow (384 MB of translated code)", cs, ip);
}

// The library aborted (its own assertion), or crashed: the terminal given
// back and one line, with nothing but async-signal-safe calls. A signal's
// handler and an exit handler take no argument: what they need of the
// process stays here, apart from the run's state.
char rigaCrollo[160];
size_t rigaCrolloLunga = 0;

void AlCrollo(int s) {
    RestituisciTerminaleDaSegnale();
    char riga[200];
    size_t n = rigaCrolloLunga;
    std::memcpy(riga, rigaCrollo, n);
    char cifre[4];
    int k = 0;
    for (int v = s; v > 0 && k < 3; v /= 10) cifre[k++] = char('0' + v % 10);
    while (k > 0) riga[n++] = cifre[--k];
    riga[n++] = ')';
    riga[n++] = '\n';
    ssize_t scritti = write(STDERR_FILENO, riga, n);
    (void)scritti;
    _exit(3);
}

// The library's start may end the process itself (exit 1, with a line of
// its own) when it finds no memory for its buffer: the end says so, as a
// start that cannot go on.
volatile bool cpuInAvvio = false;
int erroreSalvato = -1;

void CpuNonAvviata() {
    if (!cpuInAvvio) return;
    if (erroreSalvato >= 0) dup2(erroreSalvato, STDERR_FILENO);
    static const char riga[] = "M90: the CPU cannot start: no memory for its translated code\n";
    ssize_t scritti = write(STDERR_FILENO, riga, sizeof riga - 1);
    (void)scritti;
    _exit(2);
}

}  // namespace

// The segment as the system's own zeroed pages: a fresh page costs its
// fault, and the start touches only those the program reaches.
Emulatore::Emulatore() {
    void* pagine = mmap(nullptr, Dimensione, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pagine == MAP_FAILED) std::abort();
    memoria_ = static_cast<unsigned char*>(pagine);
}

Emulatore::~Emulatore() { munmap(memoria_, Dimensione); }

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

bool Emulatore::Prepara(char* errore, size_t spazio) {
    Corsa& corsa = corsa_;
    corsa.e = this;
    corsa.blocco = blocco_;
    const char* barra = std::strrchr(nome_, '/');
    corsa.nome = barra ? barra + 1 : nome_;
    std::snprintf(rigaCrollo, sizeof rigaCrollo, "M90: %.60s: ended by a fault of the CPU library (signal ",
                  Mostrato(corsa.nome).c_str());
    rigaCrolloLunga = std::strlen(rigaCrollo);
    // The CPU's buffer of translated code is large and asks for huge pages:
    // each would be cleared whole, 2 MiB at a time, before the first
    // instruction runs. A program of one segment fills a few 4 KiB pages.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    static bool registrato = false;
    if (!registrato) std::atexit(CpuNonAvviata);
    registrato = true;
    // The library's own line would say what only its developers know.
    std::fflush(stderr);
    erroreSalvato = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nulla = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (erroreSalvato >= 0 && nulla >= 0) dup2(nulla, STDERR_FILENO);
    if (nulla >= 0) close(nulla);
    cpuInAvvio = true;
    uc_engine* uc = nullptr;
    uc_err e = uc_open(UC_ARCH_X86, UC_MODE_16, &uc);
    // The library starts for real at its first call after the open.
    if (e == UC_ERR_OK) e = uc_mem_map_ptr(uc, Base, blocco_, UC_PROT_ALL, memoria_);
    cpuInAvvio = false;
    if (erroreSalvato >= 0) {
        dup2(erroreSalvato, STDERR_FILENO);
        close(erroreSalvato);
        erroreSalvato = -1;
    }
    if (e != UC_ERR_OK) {
        std::snprintf(errore, spazio, "M90: the CPU cannot start: %s", uc_strerror(e));
        if (uc) uc_close(uc);
        return false;
    }
    // The CPU as the M90's program has it: no FPU (CR0.EM set, so that an
    // FPU instruction is an exception, 07h), and virtual-8086 mode, with
    // real mode's segments, `int`s and flags (IOPL 3) but the privilege of
    // a program: an instruction of the system's (WRMSR, MOV CRn, LGDT, HLT,
    // INVD...) is an exception (0Dh), checked by the translated code
    // itself, at no cost to any other instruction. The library takes CR0
    // from a register write without the state its translator reads, so the
    // CPU gets there itself, with four instructions run once where the
    // prefix's unused part (5Ch) is, then put back as it was: MOV EAX,CR0;
    // OR AL,5 (PE, EM); MOV CR0,EAX; IRETD to the program's start with VM
    // set, from a frame beside them (EIP, CS, EFLAGS, ESP, SS, ES, DS, FS,
    // GS). The segment registers are set by that IRETD: the library's own
    // write of CS or SS would bring back the privilege of real mode.
    static const unsigned char modo[] = {0x0F, 0x20, 0xC0, 0x0C, 0x05, 0x0F, 0x22, 0xC0, 0x66, 0xCF};
    constexpr uint16_t Posto = 0x5C, Cornice = Posto + sizeof modo;
    constexpr uint32_t Vm = 0x20000, Iopl3 = 0x3000;
    unsigned char prima[sizeof modo + 9 * 4];
    std::memcpy(prima, memoria_ + Posto, sizeof prima);
    std::memcpy(memoria_ + Posto, modo, sizeof modo);
    uint64_t flag = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flag);
    const uint32_t cornice[9] = {0x100,        Segmento, uint32_t(flag & 0xFFFF) | Vm | Iopl3,
                                 blocco_ - 2u, Segmento, Segmento,
                                 Segmento,     Segmento, Segmento};
    for (int k = 0; k < 9; ++k)
        for (int b = 0; b < 4; ++b) memoria_[Cornice + 4 * k + b] = uint8_t(cornice[k] >> (8 * b));
    for (int r : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) Scrivi16(uc, r, Segmento);
    Scrivi16(uc, UC_X86_REG_SP, Cornice);
    e = uc_emu_start(uc, Base + Posto, Base + 0x100, 0, 0);
    uint64_t cr0 = 0, dopo = 0;
    uc_reg_read(uc, UC_X86_REG_CR0, &cr0);
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &dopo);
    std::memcpy(memoria_ + Posto, prima, sizeof prima);
    uc_ctl_remove_cache(uc, Base + Posto, Base + Posto + sizeof prima);
    uint64_t zero = 0;
    uc_reg_write(uc, UC_X86_REG_EAX, &zero);
    if (e != UC_ERR_OK || (cr0 & 5) != 5 || !(dopo & Vm) || Leggi16(uc, UC_X86_REG_SS) != Segmento) {
        std::snprintf(errore, spazio, "M90: the CPU cannot start: its mode cannot be set (%s)", uc_strerror(e));
        uc_close(uc);
        return false;
    }
    uc_hook h;
    uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(FuoriSegmento), &corsa, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(AllInterrupt), &corsa, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(NonValida), &corsa, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(AllIngresso), &corsa, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(AllUscita), &corsa, 1, 0, UC_X86_INS_OUT);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(AllaChiamata), &corsa, 1, 0, UC_X86_INS_SYSCALL);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(AllaChiamata), &corsa, 1, 0, UC_X86_INS_SYSENTER);
    uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(AlPrimoBlocco), &corsa, Base + 0x100, Base + 0x100);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = AlCrollo;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int segnale : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(segnale, &sa, nullptr);
    // The signal of the watcher's clock (OrologioCalcolo) is blocked before
    // any thread starts, so that every thread inherits it blocked.
    sigset_t orologio;
    sigemptyset(&orologio);
    sigaddset(&orologio, SIGRTMIN);
    pthread_sigmask(SIG_BLOCK, &orologio, nullptr);
    corsa.uc = uc;
    return true;
}

void Emulatore::Esegui(Macchina& m, int fine) {
    Corsa& corsa = corsa_;
    corsa.m = &m;
    corsa.fine = fine;
    uc_engine* uc = corsa.uc;
    // The segment registers are the program's since the CPU's start.
    // A return from the program's main reaches the INT 20h at 0: a zero
    // word at the top of the block, as DOS leaves it.
    const uint16_t sp = uint16_t(blocco_ - 2);
    memoria_[sp] = memoria_[sp + 1] = 0;
    Scrivi16(uc, UC_X86_REG_SP, sp);
    Scrivi16(uc, UC_X86_REG_IP, 0x100);
    // The thread takes no signal: they stay the main thread's, whose wait
    // they wake as the native program's.
    corsa.conCpu = pthread_getcpuclockid(pthread_self(), &corsa.cpu) == 0;
    sigset_t tutti, prima;
    sigfillset(&tutti);
    pthread_sigmask(SIG_SETMASK, &tutti, &prima);
    pthread_t filo;
    if (pthread_create(&filo, nullptr, Sorveglia, &corsa) == 0) pthread_detach(filo);
    pthread_sigmask(SIG_SETMASK, &prima, nullptr);
    uint64_t da = Base + 0x100;
    for (;;) {
        uc_err e = uc_emu_start(uc, da, 0, 0, 0);
        corsa.inCorsa = false;
        const uint16_t cs = Leggi16(uc, UC_X86_REG_CS), ip = Leggi16(uc, UC_X86_REG_IP);
        if (e == UC_ERR_INSN_INVALID) Guasto(corsa, "invalid opcode", cs, ip);
        if (e != UC_ERR_OK && e != UC_ERR_EXCEPTION) GuastoNelBlocco(corsa, "access outside the segment", cs, ip);
        if (e == UC_ERR_EXCEPTION) Guasto(corsa, "CPU exception", cs, ip);
        const bool segnale = corsa.chiesto.exchange(false), controllo = corsa.controllo.exchange(false);
        const bool dovuta = corsa.dovuta;
        if (!segnale && !controllo && !dovuta) {
            // A run that ended by itself: a jump to the linear address 0,
            // outside (a HLT, which ends a run in real mode, is a fault of
            // its own in the program's mode).
            Guasto(corsa, "access outside the segment", cs, ip);
        }
        if (controllo) Controlla(corsa, cs, ip);
        // Stopped for a signal: the end now at a safe point, or when it is
        // due, else the program goes on to the service call that reaches one.
        if (dovuta) m.FineDovuta();
        m.PuntoSicuro();
        da = (uint32_t(cs) << 4) + ip;
        corsa.inCorsa = true;
    }
}
