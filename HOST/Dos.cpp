#include "Dos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Firmware.h"
#include "NomeDos.h"
#include "TabellaM90.h"

namespace {

// DOS's word for the system's reason of a failed file call.
uint16_t CodiceDos(int errore) {
    switch (errore) {
    case ENOENT: return DOS_FILE_NON_TROVATO;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return DOS_PERCORSO_NON_TROVATO;  // not a name of the folder
    case EMFILE:
    case ENFILE: return DOS_TROPPI_FILE;
    case EBADF: return DOS_MANIGLIA_NON_VALIDA;
    default: return DOS_ACCESSO_NEGATO;
    }
}

void Riuscito(RegistriDos& r) { r.cf = false; }
void Fallito(RegistriDos& r, uint16_t codice) {
    r.cf = true;
    r.ax = codice;
}

// The name at DS:DX (or ES:DI) as DOS takes it: letters in either case
// name the same file, and the terminal's disk has its names in capitals.
// The rest is the one rule of NomeDos.h: a name with a folder or a drive in
// it names nothing of the terminal's one folder, nor does one with a
// wildcard or another character DOS refuses (DOS: path not found); a
// device's name (CON, PRN.TXT) is no file DOS would make, nor read, remove
// or rename.
bool NomeDaDos(const unsigned char* p, char (&nome)[128], RegistriDos& r) {
    size_t n = 0;
    for (; p[n]; ++n) {
        unsigned char c = p[n];
        if (n + 1 == sizeof nome) {
            Fallito(r, DOS_PERCORSO_NON_TROVATO);
            return false;
        }
        nome[n] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    nome[n] = 0;
    if (n == 0) {
        Fallito(r, DOS_FILE_NON_TROVATO);
        return false;
    }
    switch (TipoNome(nome)) {
    case TipoNomeDos::File: return true;
    case TipoNomeDos::Dispositivo: Fallito(r, DOS_ACCESSO_NEGATO); return false;
    case TipoNomeDos::NonValido: break;
    }
    Fallito(r, DOS_PERCORSO_NON_TROVATO);
    return false;
}

// The open file of handle BX, or nullptr with DOS's error.
FileAperto* Maniglia(Macchina& m, RegistriDos& r) {
    FileAperto* f = m.dos.Di(r.bx);
    if (!f) Fallito(r, DOS_MANIGLIA_NON_VALIDA);
    return f;
}

// A free handle, or -1 with DOS's error.
int PostoLibero(Macchina& m, RegistriDos& r) {
    const int maniglia = m.dos.Libera();
    if (maniglia < 0) Fallito(r, DOS_TROPPI_FILE);
    return maniglia;
}

void DaiManiglia(Macchina& m, RegistriDos& r, int maniglia, FileAperto* f, int errore) {
    if (!f) return Fallito(r, CodiceDos(errore));
    m.dos.Metti(maniglia, f);
    r.ax = uint16_t(maniglia);
    Riuscito(r);
}

// A remove or a rename that the custody refused: no plain file under the
// name, or one that stays (the new name is taken, or it may not go).
void NomeRifiutato(Macchina& m, RegistriDos& r, const char* nome) {
    Fallito(r, m.file.Piano(nome) ? DOS_ACCESSO_NEGATO : DOS_FILE_NON_TROVATO);
}

// 3Dh: open DS:DX for reading (AL = 0), writing (1) or both (2).
void Apri(Macchina& m, RegistriDos& r) {
    if (r.al() > 2) return Fallito(r, DOS_ACCESSO_NON_VALIDO);
    char nome[128];
    int posto = PostoLibero(m, r), errore = 0;
    if (posto < 0 || !NomeDaDos(Lineare(r.ds, r.dx), nome, r)) return;
    const ServizioFile::Accesso a = r.al() == 0   ? ServizioFile::Accesso::Lettura
                                    : r.al() == 1 ? ServizioFile::Accesso::Scrittura
                                                  : ServizioFile::Accesso::LetturaScrittura;
    FileAperto* f = m.custodia.ApriManiglia(nome, a, errore);
    DaiManiglia(m, r, posto, f, errore);
}

// 42h: BX's position to CX:DX from the start (unsigned), or by it from
// itself or the end (AL = 1, 2); the new one in DX:AX.
void Sposta(Macchina& m, RegistriDos& r) {
    FileAperto* f = Maniglia(m, r);
    if (!f) return;
    if (r.al() > 2) return Fallito(r, DOS_FUNZIONE_NON_VALIDA);
    const uint32_t parola = uint32_t(r.cx) << 16 | r.dx;
    const long long scarto = r.al() == 0 ? (long long)(parola) : (long long)(int32_t(parola));
    long long p = m.file.Sposta(f, scarto, r.al());
    if (p < 0) return Fallito(r, p == -EINVAL ? uint16_t(DOS_FUNZIONE_NON_VALIDA) : CodiceDos(int(-p)));
    r.dx = uint16_t(p >> 16);
    r.ax = uint16_t(p & 0xFFFF);
    Riuscito(r);
}

// The file calls: `servito` false for a function DOS does not have.
void File(Macchina& m, RegistriDos& r, bool& servito) {
    char nome[128], nuovo[128];
    switch (r.ah()) {
    case 0x3C: {  // Create DS:DX, CX attributes (a PC file has none of them)
        int posto = PostoLibero(m, r), errore = 0;
        if (posto < 0 || !NomeDaDos(Lineare(r.ds, r.dx), nome, r)) return;
        FileAperto* f = m.custodia.Crea(nome, errore);
        DaiManiglia(m, r, posto, f, errore);
        return;
    }
    case 0x3D:  // Open DS:DX for reading (AL = 0), writing (1) or both (2)
        return Apri(m, r);
    case 0x3E: {  // Close BX: what it wrote is on the disk
        FileAperto* f = Maniglia(m, r);
        if (!f) return;
        m.dos.Metti(r.bx, nullptr);
        if (m.custodia.Chiudi(f) != 0) return Fallito(r, DOS_ACCESSO_NEGATO);
        return Riuscito(r);
    }
    case 0x3F: {  // Read CX bytes of BX into DS:DX
        FileAperto* f = Maniglia(m, r);
        if (!f) return;
        long n = m.file.LeggiA(f, Lineare(r.ds, r.dx), r.cx);
        if (n < 0) return Fallito(r, CodiceDos(int(-n)));
        r.ax = uint16_t(n);
        return Riuscito(r);
    }
    case 0x40: {  // Write CX bytes of DS:DX to BX; none: the file ends here
        FileAperto* f = Maniglia(m, r);
        if (!f) return;
        long n = r.cx == 0 ? m.custodia.Tronca(f) : m.custodia.ScriviA(f, Lineare(r.ds, r.dx), r.cx);
        if (n < 0) return Fallito(r, CodiceDos(int(-n)));
        r.ax = uint16_t(n);
        return Riuscito(r);
    }
    case 0x41:  // Delete DS:DX
        if (!NomeDaDos(Lineare(r.ds, r.dx), nome, r)) return;
        if (m.custodia.Rimuovi(nome) != 0) return NomeRifiutato(m, r, nome);
        return Riuscito(r);
    case 0x42:  // Move BX's position to CX:DX from the start (unsigned), or by it from itself or the end (AL)
        return Sposta(m, r);
    case 0x56:  // Rename DS:DX to ES:DI; a name that is taken stays
        if (!NomeDaDos(Lineare(r.ds, r.dx), nome, r) || !NomeDaDos(Lineare(r.es, r.di), nuovo, r)) return;
        if (m.custodia.Rinomina(nome, nuovo) != 0) return NomeRifiutato(m, r, nome);
        return Riuscito(r);
    default: servito = false;
    }
}

// What a failed DOS file call is called on the PC's standard error: the
// file service's own line when this call gave one (it names the file),
// else the call and DOS's word.
void Fallimento(Macchina& m, uint8_t funzione, const RegistriDos& r, const char* prima) {
    const char* servizio = m.file.UltimoErrore();
    if (std::strcmp(servizio, prima) != 0 && *servizio) {
        std::snprintf(m.dos.fallo, sizeof m.dos.fallo, "%s", servizio);
        return;
    }
    const char* cosa = "";
    switch (r.ax) {
    case DOS_FUNZIONE_NON_VALIDA: cosa = "function not valid"; break;
    case DOS_FILE_NON_TROVATO: cosa = "file not found"; break;
    case DOS_PERCORSO_NON_TROVATO: cosa = "path not found"; break;
    case DOS_TROPPI_FILE: cosa = "too many open files"; break;
    case DOS_ACCESSO_NEGATO: cosa = "access denied"; break;
    case DOS_MANIGLIA_NON_VALIDA: cosa = "handle not valid"; break;
    case DOS_ACCESSO_NON_VALIDO: cosa = "access code not valid"; break;
    }
    std::snprintf(m.dos.fallo, sizeof m.dos.fallo, "int 21h function %02Xh failed: DOS error %u%s%s", funzione,
                  unsigned(r.ax), *cosa ? ", " : "", cosa);
}

}  // namespace

bool Int10Dos(Macchina& m, RegistriDos& r) {
    switch (r.ah()) {
    case 0x02:  // Cursor to line DH + 1, column DL + 1
        m.schermo.Posiziona(r.dx % 256 + 1, r.dx / 256 + 1);
        break;
    case 0x03:  // Cursor: DH line - 1, DL column - 1; CX its shape (an underline)
        r.dx = uint16_t((m.schermo.Riga() - 1) << 8 | (m.schermo.Colonna() - 1));
        r.cx = 0x0607;
        break;
    case 0x09:  // AL, CX times from the cursor, the cursor kept (BL, the colour, has no meaning here)
    case 0x0A:  // the same without a colour
        m.schermo.ScriviFermo(r.al(), r.cx);
        break;
    case 0x0E:  // AL as a teletype takes it: 07h one short tone whatever the beep setting
        if (r.al() == 0x07) m.terminale.Bip(m);
        m.schermo.Telescrivi(r.al());
        break;
    default: return false;
    }
    return true;
}

bool Int16(Macchina& m, RegistriDos& r) {
    switch (r.ah()) {
    case 0x00:  // Wait for a key: AL its code
        r.ax = uint16_t(m.PrendiTasto() & 0xFF);
        break;
    case 0x01:  // A key waits: ZF clear and AL its code, the key left waiting
        r.zf = !m.TastoPronto();
        if (!r.zf) r.al(uint8_t(m.tasti.Primo()));
        break;
    default: return false;
    }
    return true;
}

bool Int20(Macchina& m, RegistriDos&) { m.Termina(0); }

bool Int21Dos(Macchina& m, RegistriDos& r) {
    switch (r.ah()) {
    case 0x2A:    // Date: CX year, DH month, DL day, AL weekday (0 Sunday)
    case 0x2C: {  // Time: CH hour, CL minute, DH second, DL hundredths
        std::tm t{};
        m.LeggiOra(t);
        if (r.ah() == 0x2A) {
            r.cx = uint16_t(t.tm_year + 1900);
            r.dx = uint16_t((t.tm_mon + 1) << 8 | t.tm_mday);
            r.al(uint8_t(t.tm_wday));
        } else {
            r.cx = uint16_t(t.tm_hour << 8 | t.tm_min);
            r.dx = uint16_t(t.tm_sec << 8);
        }
        break;
    }
    case 0x09: {  // DS:DX up to '$' to the screen as the teletype writes it; kept for the PC's standard error
        for (const unsigned char* p = Lineare(r.ds, r.dx); *p != '$'; ++p) {
            if (*p == 0x07) m.terminale.Bip(m);
            m.schermo.Telescrivi(*p);
            if (m.testoDosLungo + 1 < sizeof m.testoDos) m.testoDos[m.testoDosLungo++] = *p;
        }
        break;
    }
    case 0x25:  // Vector AL to DS:DX, and
    case 0x35:  // vector AL in ES:BX: the emulated CPU's own, served there, of Ctrl-Break (23h) and a critical error
                // (24h)
        return r.al() == 0x23 || r.al() == 0x24;
    case 0x4C:  // End with status AL
        if (m.dos.fallo[0]) m.causaFine = m.dos.fallo;
        m.Termina(r.al());
    default: {
        char prima[128];
        std::snprintf(prima, sizeof prima, "%s", m.file.UltimoErrore());
        const uint8_t funzione = r.ah();
        bool servito = true;
        File(m, r, servito);
        if (r.cf) Fallimento(m, funzione, r, prima);
        return servito;
    }
    }
    return true;
}

bool ServizioDos(Macchina& m, int numero, RegistriDos& r) {
    switch (numero) {
    case 0x10: return Int10Dos(m, r);
    case 0x16: return Int16(m, r);
    case 0x20: return Int20(m, r);
    case 0x21: return Int21Dos(m, r);
    }
    return false;
}

void ServizioM90(Macchina& m, int numero, RegistriDos& r) {
    const VoceM90* voce = Voce(numero, r);
    if (!voce || !voce->tieneFallimento) m.dos.fallo[0] = 0;
    if (voce && voce->chi == RigaM90::Firmware) {
        Firmware(m, numero, r);
        return;
    }
    ServizioDos(m, numero, r);
    // Each call is a safe point, as the native console's and file calls
    // are: a signal ends the program right after it when nothing is open.
    m.PuntoSicuro();
}
