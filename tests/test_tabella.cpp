// The terminal's table of services against its handlers' switches: the
// two name the same services, and the memory check of a call holds its
// buffers to the program's segment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Banco.h"
#include "HOST/Dos.h"
#include "HOST/Firmware.h"
#include "HOST/TabellaM90.h"

namespace {

std::string Chiamata(int numero, const Registri& r) {
    char testo[48];
    std::snprintf(testo, sizeof testo, "int %02Xh AX %04Xh BX %04Xh", numero, r.ax, r.bx);
    return testo;
}

// The program's segment, with a name at 200h (NUL), a string at 300h
// ('$') and room at 400h, for any buffer of the table.
struct Segmento64 {
    std::vector<unsigned char> memoria = std::vector<unsigned char>(0x10000);
    Segmento64() {
        std::strcpy(reinterpret_cast<char*>(&memoria[0x200]), "PROVA.TXT");
        std::strcpy(reinterpret_cast<char*>(&memoria[0x300]), "DOS$");
    }
    const unsigned char* inizio() const { return memoria.data(); }
    const unsigned char* fine() const { return memoria.data() + memoria.size(); }

    // The row's call, its buffers pointed at what they take.
    RegistriDos Prepara(const VoceM90& v) {
        RegistriDos r;
        r.ax = uint16_t((v.ah == VoceM90::OgniAh ? 0 : v.ah) << 8);
        if (v.scelta == VoceM90::Al) r.al(v.valore);
        if (v.scelta == VoceM90::Bh) r.bh(v.valore);
        r.ds = r.es = reinterpret_cast<uintptr_t>(memoria.data());
        for (const BufferM90& b : v.buffer) {
            const uint16_t dove = b.misura == BufferM90::FinoA ? (b.byte == '$' ? 0x300 : 0x200) : 0x400;
            if (b.misura == BufferM90::Cx) r.cx = 16;
            if (b.dove == BufferM90::DsDx) r.dx = dove;
            if (b.dove == BufferM90::DsBx) r.bx = dove;
            if (b.dove == BufferM90::EsDi) r.di = dove;
        }
        return r;
    }
};

bool Serve(Macchina& m, RigaM90 chi, int numero, RegistriDos r) {
    return chi == RigaM90::Firmware ? Firmware(m, numero, r) : ServizioDos(m, numero, r);
}

}  // namespace

// Every row's call reaches a case of its own handler's switch, not the
// answer of a function the interrupt does not have, and the other
// handler does not have it (it would never see it). A call that ends the
// program has reached its case too.
TEST(TabellaM90, OgniRigaHaIlSuoCaso) {
    for (size_t k = 0; k < VociM90; ++k) {
        const VoceM90& v = TabellaM90[k];
        Banco b;
        Segmento64 s;
        RegistriDos r = s.Prepara(v);
        ASSERT_TRUE(InMemoria(v.numero, r, s.inizio(), s.fine())) << Chiamata(v.numero, r);
        EXPECT_EQ(Riga(v.numero, r), v.chi) << Chiamata(v.numero, r);
        const RigaM90 altro = v.chi == RigaM90::Firmware ? RigaM90::Dos : RigaM90::Firmware;
        bool servito = false, dallAltro = true;
        b.terminale.Tasti({'A'});  // for the key read
        const Uscita u = Esegui([&] {
            dallAltro = Serve(b.m, altro, v.numero, r);
            servito = Serve(b.m, v.chi, v.numero, r);
        });
        EXPECT_FALSE(dallAltro) << Chiamata(v.numero, r);
        EXPECT_TRUE(servito || u.come == Uscita::Come::Fine) << Chiamata(v.numero, r) << ": " << u;
        b.m.dos.Ritira(*b.file);  // the handle 3Ch made
    }
}

// Every function a switch has has its row: each AH of every interrupt
// (and each value of the register that picks, where a row has one) with
// no row is refused by both handlers.
TEST(TabellaM90, OgniCasoHaLaSuaRiga) {
    Banco b;
    std::string ultima;
    const Uscita u = Esegui([&] {
        for (int numero = 0; numero < 256; ++numero)
            for (int ah = 0; ah < 256; ++ah) {
                VoceM90::Scelta scelta = VoceM90::Sola;
                for (size_t k = 0; k < VociM90; ++k)
                    if (TabellaM90[k].numero == numero && TabellaM90[k].ah == ah) scelta = TabellaM90[k].scelta;
                for (int valore = 0; valore < (scelta == VoceM90::Sola ? 1 : 256); ++valore) {
                    RegistriDos r;
                    r.ah(uint8_t(ah));
                    if (scelta == VoceM90::Al) r.al(uint8_t(valore));
                    if (scelta == VoceM90::Bh) r.bh(uint8_t(valore));
                    if (Voce(numero, r)) continue;
                    ultima = Chiamata(numero, r);
                    EXPECT_FALSE(Serve(b.m, RigaM90::Firmware, numero, r)) << ultima << " has no row";
                    EXPECT_FALSE(Serve(b.m, RigaM90::Dos, numero, r)) << ultima << " has no row";
                }
            }
    });
    EXPECT_EQ(u, Uscita::Ritorno()) << ultima << " has no row";
}

// The interrupts that have no row are not the terminal's; those that have
// one do not have the functions it lacks.
TEST(TabellaM90, InterruptEFunzioniAssenti) {
    RegistriDos r;
    EXPECT_EQ(Riga(0x15, r), RigaM90::Assente);
    EXPECT_EQ(Riga(0x24, r), RigaM90::Assente);
    r.ah(0x30);
    EXPECT_EQ(Riga(0x21, r), RigaM90::FunzioneAssente);
    r.ah(0x1A), r.bh(0x02);
    EXPECT_EQ(Riga(0x21, r), RigaM90::FunzioneAssente);
    r.ah(0x25), r.al(0x21);
    EXPECT_EQ(Riga(0x21, r), RigaM90::FunzioneAssente);
    r.ah(0x07);
    EXPECT_EQ(Riga(0x31, r), RigaM90::Firmware);
    EXPECT_EQ(Riga(0x20, r), RigaM90::Dos);
}

// Each kind of buffer as the firmware and DOS document it, where it just
// fits at the end of the segment and one byte further (where the bytes
// past the end would end a name or a string), and a buffer that starts
// before the segment.
TEST(TabellaM90, IBufferStannoNelSegmento) {
    struct Caso {
        const char* nome;
        int numero;
        uint16_t ax, cx;
        uint16_t daFine;    // DS:DX (DS:BX for 10h) this many bytes before the end
        const char* testo;  // written there, its NUL or '$' included when it has one
        bool dentro;
    };
    // clang-format off
    const Caso casi[] = {
        {"scanner read, 130 bytes", 0x21, 0x5000, 0, 130, "", true},
        {"scanner read, 129 left", 0x21, 0x5000, 0, 129, "", false},
        {"graphic row, 32 bytes", 0x10, 0x4F00, 0, 32, "", true},
        {"graphic row, 31 left", 0x10, 0x4F00, 0, 31, "", false},
        {"read of CX", 0x21, 0x3F00, 16, 16, "", true},
        {"read of CX, one short", 0x21, 0x3F00, 16, 15, "", false},
        {"write of CX", 0x21, 0x4000, 16, 16, "", true},
        {"write of CX, one short", 0x21, 0x4000, 16, 15, "", false},
        {"cut: no bytes, at the end", 0x21, 0x4000, 0, 0, "", true},
        {"open: name ending at the end", 0x21, 0x3D00, 0, 4, "A.B", true},
        {"create: name with no NUL", 0x21, 0x3C00, 0, 4, "ABCD", false},
        {"delete: name with no NUL", 0x21, 0x4100, 0, 4, "ABCD", false},
        {"delete: name at the end", 0x21, 0x4100, 0, 0, "", false},
        {"string with its '$'", 0x21, 0x0900, 0, 3, "AB$", true},
        {"string with no '$'", 0x21, 0x0900, 0, 3, "ABC", false},
        {"no buffer: the date", 0x21, 0x2A00, 0, 0, "", true},
    };
    // clang-format on
    constexpr uint16_t Fine = 0x8000;
    for (const Caso& c : casi) {
        std::vector<unsigned char> memoria(0x10000, 0xFF);
        memoria[Fine] = 0, memoria[Fine + 1] = '$';
        std::memcpy(&memoria[Fine - c.daFine], c.testo, std::strlen(c.testo) + 1);
        if (!c.dentro && *c.testo) memoria[Fine] = 0;  // the NUL of the copy lies past the end
        RegistriDos r;
        r.ax = c.ax, r.cx = c.cx;
        r.ds = reinterpret_cast<uintptr_t>(memoria.data());
        (c.numero == 0x10 ? r.bx : r.dx) = uint16_t(Fine - c.daFine);
        EXPECT_EQ(InMemoria(c.numero, r, memoria.data(), memoria.data() + Fine), c.dentro) << c.nome;
    }
    // A rename's second name, at ES:DI, with no NUL before the end.
    std::vector<unsigned char> memoria(0x10000, 0xFF);
    memoria[Fine] = 0;
    std::strcpy(reinterpret_cast<char*>(&memoria[0x200]), "A.TXT");
    RegistriDos r;
    r.ax = 0x5600, r.dx = 0x200, r.di = Fine - 8;
    r.ds = r.es = reinterpret_cast<uintptr_t>(memoria.data());
    EXPECT_FALSE(InMemoria(0x21, r, memoria.data(), memoria.data() + Fine));
    memoria[Fine - 1] = 0;
    EXPECT_TRUE(InMemoria(0x21, r, memoria.data(), memoria.data() + Fine));
    // A buffer that starts before the segment.
    r.ax = 0x3F00, r.cx = 1, r.dx = 0x10;
    EXPECT_FALSE(InMemoria(0x21, r, memoria.data() + 0x20, memoria.data() + Fine));
}
