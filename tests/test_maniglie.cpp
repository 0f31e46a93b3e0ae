// The DOS handle calls of a program that calls DOS itself (the emulated
// terminal's), on the real file service in a temporary folder: the
// readings' custody holds for them as for the streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Banco.h"
#include "HOST/Dos.h"
#include "HOST/TabellaM90.h"

namespace {

// The program's segment, and its calls of INT 21h with names and buffers in it.
struct Ospite {
    std::vector<unsigned char> memoria = std::vector<unsigned char>(0x10000);
    uintptr_t base() { return reinterpret_cast<uintptr_t>(memoria.data()); }

    RegistriDos Chiama(Macchina& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, const char* nome = "",
                       const char* nuovo = "") {
        std::strcpy(reinterpret_cast<char*>(&memoria[0x200]), nome);
        std::strcpy(reinterpret_cast<char*>(&memoria[0x300]), nuovo);
        RegistriDos r;
        r.ax = ax, r.bx = bx, r.cx = cx, r.dx = 0x200, r.di = 0x300;
        r.ds = r.es = base();
        EXPECT_TRUE(InMemoria(0x21, r, memoria.data(), memoria.data() + memoria.size()));
        ServizioM90(m, 0x21, r);
        return r;
    }
    // Bytes at 400h, written by handle `h`.
    RegistriDos Scrivi(Macchina& m, uint16_t h, const std::string& dati) {
        std::memcpy(&memoria[0x400], dati.data(), dati.size());
        RegistriDos r;
        r.ax = 0x4000, r.bx = h, r.cx = uint16_t(dati.size()), r.dx = 0x400;
        r.ds = base();
        ServizioM90(m, 0x21, r);
        return r;
    }
};

// The copy for the PC that a handle could not create is offered to no PC,
// and the status line says why, as with the stream's "wt".
TEST(ManiglieDos, LaCopiaNonCreataNonEOfferta) {
    Banco b;
    Ospite o;
    std::filesystem::create_directory("TMP.000");
    RegistriDos r = o.Chiama(b.m, 0x3C00, 0, 0, "TMP.000");
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, DOS_ACCESSO_NEGATO);
    o.Chiama(b.m, 0x4100, 0, 0, "TMP.000");
    EXPECT_STREQ(b.m.avvisi.Evento(), "Kermit: nothing offered, TMP.000: Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory("TMP.000"));
}

// A link stands under a name: a new file takes its place, never written
// through it; an open, even to read, refuses it, whatever the name.
TEST(ManiglieDos, UnCollegamentoNonPortaFuori) {
    Banco b;
    Ospite o;
    ScriviTutto("FUORI", "altrove");
    ASSERT_EQ(symlink("FUORI", "COPIA.TXT"), 0);
    ASSERT_EQ(symlink("FUORI", "LETTURE.TXT"), 0);
    ASSERT_EQ(symlink("FUORI", "ALTRO.TXT"), 0);

    RegistriDos r = o.Chiama(b.m, 0x3C00, 0, 0, "COPIA.TXT");
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(r.ax, ManiglieDos::Prima);
    EXPECT_EQ(o.Scrivi(b.m, r.ax, "nuovo").ax, 5);
    EXPECT_FALSE(o.Chiama(b.m, 0x3E00, r.ax).cf);
    EXPECT_FALSE(std::filesystem::is_symlink("COPIA.TXT"));
    EXPECT_EQ(Leggi("COPIA.TXT"), "nuovo");
    EXPECT_EQ(Leggi("FUORI"), "altrove");

    for (const char* nome : {"LETTURE.TXT", "ALTRO.TXT"})
        for (int ax : {0x3D00, 0x3D01, 0x3D02}) {
            r = o.Chiama(b.m, uint16_t(ax), 0, 0, nome);
            EXPECT_TRUE(r.cf) << nome << " " << std::hex << ax;
            EXPECT_EQ(r.ax, DOS_ACCESSO_NEGATO) << nome << " " << std::hex << ax;
        }
    EXPECT_EQ(Leggi("FUORI"), "altrove");
    EXPECT_EQ(b.m.file.Aperti(), 0);
}

// A signal while a handle is open waits for its close; the close ends the
// program, with what was written on the disk.
TEST(ManiglieDos, IlSegnaleAttendeLaChiusura) {
    Banco b;
    Ospite o;
    RegistriDos r = o.Chiama(b.m, 0x3C00, 0, 0, "DATI.TXT");
    ASSERT_FALSE(r.cf);
    const uint16_t h = r.ax;
    b.terminale.segnale = SIGTERM;
    EXPECT_EQ(o.Scrivi(b.m, h, "PRIMA").ax, 5);
    Uscita u = b.Esegui([&] {
        o.Chiama(b.m, 0x3E00, h);
        return 0;
    });
    EXPECT_EQ(u.stato, 128 + SIGTERM);
    EXPECT_EQ(Leggi("DATI.TXT"), "PRIMA");
}

// A signal while a DOS program writes the copy for the PC: the copy goes
// at the program's next call, and the program ends at once with it, its
// handle of the readings closed; the readings stay as they were.
TEST(ManiglieDos, UnSegnaleDuranteLaCopiaLaToglie) {
    Banco b;
    Ospite o;
    ScriviTutto("LETTURE.TXT", "[A1]\r\n[B2]\r\n");
    ASSERT_FALSE(o.Chiama(b.m, 0x3D00, 0, 0, "LETTURE.TXT").cf);
    RegistriDos r = o.Chiama(b.m, 0x3C00, 0, 0, "TMP.000");
    ASSERT_FALSE(r.cf);
    const uint16_t copia = r.ax;
    EXPECT_EQ(o.Scrivi(b.m, copia, "A1\r\n").ax, 4);
    b.terminale.segnale = SIGTERM;
    Uscita u = b.Esegui([&] {
        o.Scrivi(b.m, copia, "B2\r\n");
        return 0;
    });
    EXPECT_EQ(u.stato, 128 + SIGTERM);
    EXPECT_FALSE(Esiste("TMP.000"));
    EXPECT_EQ(Leggi("LETTURE.TXT"), "[A1]\r\n[B2]\r\n");
    EXPECT_EQ(b.m.file.Aperti(), 0);
}

// The readings aside under LETTURE.OK: a signal waits for the rename that
// gives them their name back, whichever way the renames come.
TEST(ManiglieDos, IlSegnaleAttendeLeLettureDaParte) {
    Banco b;
    Ospite o;
    ScriviTutto("LETTURE.TXT", "[A1]\r\n");
    b.terminale.segnale = SIGTERM;
    Uscita u = b.Esegui([&] {
        EXPECT_FALSE(o.Chiama(b.m, 0x5600, 0, 0, "LETTURE.TXT", "LETTURE.OK").cf);
        EXPECT_TRUE(b.m.custodia.Attesa());
        o.Chiama(b.m, 0x5600, 0, 0, "LETTURE.OK", "LETTURE.TXT");
        return 0;
    });
    EXPECT_EQ(u.stato, 128 + SIGTERM);
    EXPECT_EQ(Leggi("LETTURE.TXT"), "[A1]\r\n");
}

}  // namespace
