// The random operator: seeded sessions of keys, scans, transfers, clock
// ticks, exits and power cuts, run through the real program on real files,
// with the files, the LCD and the firmware settings compared with the model
// (Modello.h) after every step, and every reading counted on the screen
// looked for on the disk.
//
//   M90_OPERATORE_SESSIONI=N   sessions in each of the sixteen blocks (default 125)
//   M90_OPERATORE_SEME=S       seed of the first session of block 0; block k
//                              starts at S + k * N. A failure prints the
//                              command that replays its session alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "Banco.h"
#include "Modello.h"
#include "PCFinto.h"
#include "Scansione.h"

namespace {

using modello::Modello;
using PC = Modello::PC;
using Pagina = Modello::Pagina;
using namespace modello;  // key codes

// Sixteen short blocks rather than a few long ones: under the sanitizers on
// a two-core machine a block stays far inside its test's time limit, and
// the same 2,000 sessions are run.
constexpr int Blocchi = 16;
constexpr long SessioniPerBlocco = 125;
constexpr unsigned long SemeDiNorma = 1;

const char* const NomiFile[] = {"LETTURE.TXT", "LETTURE.000", "LETTURE.001", "LETTURE.002",
                                "LETTURE.003", "TMP.000",     "LETTURE.OK"};

// Thrown from a step where the terminal is switched off, and where a check
// failed (the rest of the session means nothing then).
struct Spegnimento {};
struct Divergenza {};

struct LetturaAttesa {
    std::string nome;
    size_t inizio;
    std::string testo;
};

// What the model says after one step.
struct Istantanea {
    std::vector<std::string> righe;
    bool scanner, cursore, fontGrande, beep;
    int volume;
    std::map<std::string, std::string> file;
    std::vector<std::string> offerti;
    std::vector<LetturaAttesa> letture;
    std::set<int> mancanti;
    std::map<int, std::string> perse;
    bool schermo = true;  // false after a power cut: nothing to compare on the LCD
};

Istantanea Fotografa(const Modello& mod) {
    Istantanea s;
    for (int r = 1; r <= 8; ++r) s.righe.push_back(mod.lcd.Linea(r));
    s.scanner = mod.scanner, s.cursore = mod.cursore, s.fontGrande = mod.fontGrande;
    s.beep = mod.beep, s.volume = mod.volume;
    for (const auto& [nome, c] : mod.file) {
        s.file[nome] = c.byte;
        for (const Pezzo& p : c.letture) s.letture.push_back({nome, p.inizio, p.testo});
    }
    s.offerti = mod.offerti;
    s.mancanti = mod.Mancanti();
    s.perse = mod.perse;
    return s;
}

// One item of a run's script.
struct Passo {
    enum Tipo { Tasto, Scansione, Tic, Verifica, Spegni } tipo;
    int tasto = 0;
    std::string codice;
    int secondi = 0;
    size_t istantanea = 0;
    std::string descrizione;
};

enum class Fine { Esc, Spento, Copione };

struct Corsa {
    std::vector<Passo> passi;
    Fine fine = Fine::Copione;
    size_t ultima = 0;  // the snapshot after the run has ended
};

// The PC at the other end of each transfer, in the order the model expects
// them; a transfer the model did not expect finds no PC.
void Prepara(PCFinto& pc, const std::deque<PC>& attesi) {
    for (PC p : attesi)
        pc.coda.push_back(p == PC::Ritira ? PCFinto::Ritira : p == PC::Prende ? PCFinto::Prende : PCFinto::Assente);
    pc.soloCoda = true;
}

std::string Visibile(const std::string& byte, size_t massimo = 160) {
    std::string s;
    for (size_t i = 0; i < byte.size() && i < massimo; ++i) {
        unsigned char c = static_cast<unsigned char>(byte[i]);
        char h[8];
        if (c >= 0x20 && c < 0x7F && c != '\\')
            s += char(c);
        else
            std::snprintf(h, sizeof h, "\\x%02X", c), s += h;
    }
    if (byte.size() > massimo) s += "...(" + std::to_string(byte.size()) + " bytes)";
    return s;
}

std::string NomeTasto(int k) {
    switch (k) {
    case BS: return "BS";
    case ENTER: return "ENTER";
    case ESC: return "ESC";
    case F1: return "F1";
    case F2: return "F2";
    case F3: return "F3";
    case F4: return "F4";
    }
    if (k > 0x20 && k < 0x7F) return std::string("'") + char(k) + "'";
    return "key " + std::to_string(k);
}

// ---- the session: generated with the model, then run

struct Sessione {
    unsigned long seme;
    int anno, mese, giorno, ore, minuti, secondi;
    std::map<std::string, std::string> iniziali;
    std::vector<Corsa> corse;
    std::vector<Istantanea> istantanee;
    std::deque<PC> pc;  // one per transfer, in order
    // Statistics.
    long passi = 0, contate = 0, trasferimenti = 0;
    long pulite = 0;  // clock lines blanked behind a shorter one, at a change of day
    std::map<std::string, long> scartate;
};

int UltimoGiorno(int anno, int mese) {
    std::tm t{};
    t.tm_year = anno - 1900, t.tm_mon = mese, t.tm_mday = 0;  // the day before the 1st of the next month
    std::time_t sec = timegm(&t);
    gmtime_r(&sec, &t);
    return t.tm_mday;
}

class Generatore {
public:
    Generatore(Sessione& s, bool beep, int volume) : s_(s), rnd_(s.seme), mod_(beep, volume) {}

    void Genera() {
        s_.anno = 1999 + Caso(32), s_.mese = 1 + Caso(12), s_.giorno = 1 + Caso(28);
        s_.ore = Caso(20), s_.minuti = Caso(60), s_.secondi = Caso(60);
        if (Prob(30)) {
            // Minutes before midnight, so that the ticks cross into the next
            // day; now and then on the last day of a month or of the year.
            s_.ore = 23, s_.minuti = 58 + Caso(2);
            if (Prob(15)) s_.mese = 12;
            if (Prob(40)) s_.giorno = UltimoGiorno(s_.anno, s_.mese);
        }
        std::tm t{};
        t.tm_year = s_.anno - 1900, t.tm_mon = s_.mese - 1, t.tm_mday = s_.giorno;
        t.tm_hour = s_.ore, t.tm_min = s_.minuti, t.tm_sec = s_.secondi;
        std::time_t sec = timegm(&t);
        gmtime_r(&sec, &mod_.ora);
        for (const char* nome : NomiFile)
            if (Prob(30)) {
                std::string byte = FileDiPrima(std::string(nome) == "TMP.000");
                s_.iniziali[nome] = byte;
                mod_.Metti(nome, byte);
            }

        int budget = 20 + Caso(90);
        while (budget > 0) {
            s_.corse.emplace_back();
            corsa_ = &s_.corse.back();
            Avvio();
            while (budget > 0 && mod_.pagina != Pagina::Spento) {
                Passo1();
                --budget;
            }
            // An exit or a power cut took its own picture.
            if (mod_.pagina != Pagina::Spento) corsa_->ultima = Foto(true);
        }
        s_.contate = long(mod_.contate.size());
        s_.pulite = mod_.codePulite;
        for (const auto& [id, perche] : mod_.scartate) ++s_.scartate[perche];
    }

private:
    int Caso(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd_); }
    bool Prob(int percento) { return Caso(100) < percento; }

    size_t Foto(bool schermo) {
        s_.istantanee.push_back(Fotografa(mod_));
        s_.istantanee.back().schermo = schermo;
        return s_.istantanee.size() - 1;
    }

    // A file left by earlier runs or made elsewhere: records of either
    // layout, and now and then an odd tail.
    std::string FileDiPrima(bool spazzatura) {
        std::string byte;
        if (spazzatura) {
            for (int i = Caso(40); i > 0; --i) byte += char(Caso(256));
            return byte;
        }
        // Now and then a long file, so that counts reach five digits.
        int righe = Prob(2) ? 9990 + Caso(20) : Caso(6);
        for (int r = righe; r > 0; --r) {
            std::string codice;
            for (int i = Caso(19); i > 0; --i) codice += "AZ09[]-. "[Caso(9)];
            if (Prob(50)) codice.resize(14, ' ');
            byte += codice + "\r\n";
        }
        if (Prob(20)) {
            const char* const code[] = {"SENZA FINE", "LF\n", "C\rR\r\n",
                                        "\x1A"
                                        "DOPO\r\n",
                                        "\x1A"};
            byte += code[Caso(5)];
        }
        return byte;
    }

    int Tra(std::initializer_list<int> tasti) { return tasti.begin()[Caso(int(tasti.size()))]; }

    int CarattereCodice() {
        int r = Caso(100);
        if (r < 60) return "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[Caso(36)];
        if (r < 70) return Prob(50) ? '[' : ']';
        if (r < 78) return " -./%*+"[Caso(7)];
        if (r < 88) {
            int c = 0x80 + Caso(128);
            return c == F4 ? 0x8A : c;
        }
        const int speciali[] = {ESC, F1, F2, F3, '9', '6', '7', '8', '0', '1'};
        return speciali[Caso(10)];
    }
    int TastoQualsiasi() {
        const int tasti[] = {ESC, ENTER, BS,  F1,  F2,  F3,  F4,  '0', '1', '2',
                             '5', '6',   '7', '8', '9', 'A', 'z', '[', 0x8D};
        return tasti[Caso(int(sizeof tasti / sizeof *tasti))];
    }
    std::string CodiceScansione() {
        int r = Caso(100);
        int n = r < 50 ? Caso(17) : r < 80 ? 17 + Caso(29) : 46 + Caso(84);
        std::string codice;
        for (int i = 0; i < n; ++i) {
            int k = Caso(100);
            if (k < 55)
                codice += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[Caso(36)];
            else if (k < 65)
                codice += Prob(50) ? '[' : ']';
            else if (k < 75)
                codice += char(1 + Caso(31));  // LF, CR, 0x1A, ESC among them
            else if (k < 77)
                codice += '\0';
            else if (k < 89)
                codice += char(0x80 + Caso(128));
            else
                codice += " -./%"[Caso(5)];
        }
        return codice;
    }
    PC QualePC() {
        int r = Caso(100);
        return r < 40 ? PC::Ritira : r < 80 ? PC::Prende : PC::Assente;
    }

    // ---- script items, each applied to the model as the program will see it

    void Tasto(int k) {
        PC pc = QualePC();
        std::string d = "press " + NomeTasto(k);
        mod_.Tasto(k, pc);
        if (mod_.trasferimento) {
            s_.pc.push_back(pc);
            ++s_.trasferimenti;
            d += pc == PC::Ritira ? " (the PC retrieves)" : pc == PC::Prende ? " (the PC gets)" : " (no PC comes)";
        }
        corsa_->passi.push_back({Passo::Tasto, k, {}, 0, 0, d});
    }
    void Scansione(const std::string& codice) {
        mod_.Scansione(codice);
        corsa_->passi.push_back({Passo::Scansione, 0, codice, 0, 0, "scan \"" + Visibile(codice) + "\""});
    }
    // A check at the next wait: the program has done all the step asked.
    void Verifica() {
        ++s_.passi;
        corsa_->passi.push_back({Passo::Verifica, 0, {}, 0, Foto(true), {}});
        mod_.Pausa();
    }

    void Avvio() {
        std::vector<int> inAttesa;
        if (Prob(12)) {
            // Keys pressed while the logo is up: the first is dropped, the
            // second is the first menu choice.
            inAttesa.push_back(TastoQualsiasi());
            if (Prob(50)) {
                const int scelte[] = {F1, F2, F3, '9', '5', 'A'};
                inAttesa.push_back(scelte[Caso(6)]);
            }
        }
        PC pc = QualePC();
        mod_.Avvio(inAttesa, pc);
        std::string d = "start";
        for (int k : inAttesa) {
            corsa_->passi.push_back({Passo::Tasto, k, {}, 0, 0, "press " + NomeTasto(k) + " during the logo"});
        }
        if (mod_.trasferimento) {
            s_.pc.push_back(pc);
            ++s_.trasferimenti;
        }
        Verifica();
        corsa_->passi.back().descrizione = d;
    }

    void Spegni() {
        corsa_->passi.push_back({Passo::Spegni, 0, {}, 0, 0, "power cut"});
        mod_.Spegnimento();
        corsa_->fine = Fine::Spento;
        corsa_->ultima = Foto(false);
    }
    void Tic() {
        int secondi = 1 + Caso(Prob(80) ? 3 : 200);
        mod_.Tic(secondi);
        corsa_->passi.push_back({Passo::Tic, 0, {}, secondi, 0, "clock +" + std::to_string(secondi) + " s"});
    }

    // One step chosen by the page the model is on, then the check.
    void Passo1() {
        int r = Caso(100);
        switch (mod_.pagina) {
        case Pagina::Menu:
            if (r < 30) {
                Tasto(F1);
                if (Prob(8)) corsa_->passi.push_back({Passo::Tasto, 'X', {}, 0, 0, "'X' already waiting"});
            } else if (r < 46) {
                Tasto(F3);
            } else if (r < 56) {
                Tasto(F2);
            } else if (r < 64) {
                Tasto('9');
            } else if (r < 68) {
                Tasto(ESC);
                corsa_->fine = Fine::Esc;
                corsa_->ultima = Foto(true);
                return;
            } else if (r < 82) {
                Tasto(Tra({ENTER, F4, BS, '0', '1', '2', '6', '7', '8', 'A', '[', 0x8D}));
            } else if (r < 86) {
                Scansione(CodiceScansione());
            } else if (r < 90) {
                Tic();
            } else if (r < 93) {
                return Spegni();
            } else {
                Tasto(Tra({ENTER, F4, '3', 'z'}));
            }
            break;
        case Pagina::Dati:
            if (r < 36) {
                Scansione(CodiceScansione());
            } else if (r < 41) {
                // A key already waiting after a record, with no scanner read
                // between: ENTER shows the code again, a character starts a
                // code of its own.
                Scansione(CodiceScansione());
                int k = Prob(50) ? ENTER : CarattereCodice();
                Tasto(k == ESC ? 'E' : k);
            } else if (r < 64) {
                int k = Prob(8) ? BS : CarattereCodice();
                Tasto(k == ESC ? 'E' : k);
            } else if (r < 69) {
                Tasto(ENTER);
            } else if (r < 79) {
                Tasto(Prob(50) ? ESC : F4);
            } else if (r < 82) {
                Tic();
            } else if (r < 84) {
                return Spegni();
            } else {
                Scansione(CodiceScansione());
            }
            break;
        case Pagina::Manuale:
            if (r < 12) {
                // A long code, checked key by key: the field ends at 24.
                for (int n = 8 + Caso(22); n > 0; --n) {
                    Tasto(CarattereCodice());
                    if (n > 1) Verifica();
                }
            } else if (r < 58) {
                Tasto(CarattereCodice());
            } else if (r < 64) {
                Tasto(BS);
            } else if (r < 82) {
                Tasto(ENTER);
                if (Prob(15)) Tasto(ENTER);
            } else if (r < 89) {
                Tasto(F4);
            } else if (r < 93) {
                Scansione(CodiceScansione());
            } else if (r < 95) {
                return Spegni();
            } else {
                Tasto(CarattereCodice());
            }
            break;
        case Pagina::Cancella:
            if (r < 40)
                Tasto('1');
            else if (r < 75)
                Tasto('0');
            else if (r < 96)
                Tasto(Tra({ESC, ENTER, BS, F1, F2, F3, F4, '2', '9', 'A'}));
            else
                return Spegni();
            break;
        case Pagina::Cancellati:
            if (r < 96)
                Tasto(TastoQualsiasi());
            else
                return Spegni();
            break;
        case Pagina::Setup:
            if (r < 20)
                Tasto('6');
            else if (r < 35)
                Tasto('7');
            else if (r < 50)
                Tasto('8');
            else if (r < 70)
                Tasto(Prob(50) ? F4 : ESC);
            else if (r < 85)
                Tasto(Tra({'9', F1, ENTER, 'A'}));
            else if (r < 96)
                Tic();
            else
                return Spegni();
            break;
        case Pagina::Trasferimento:
            if (r < 45)
                Tasto(ESC);
            else if (r < 80)
                Tasto(Tra({ENTER, F1, F3, F4, '0', '1', '9', 'A'}));
            else if (r < 92)
                Scansione(CodiceScansione());
            else
                return Spegni();
            break;
        case Pagina::Spento: return;
        }
        Verifica();
    }

    Sessione& s_;
    std::mt19937 rnd_;
    Modello mod_;
    Corsa* corsa_ = nullptr;
};

// ---- running a session against the real program

class Esecuzione {
public:
    Esecuzione(Sessione& s, Banco& b, PCFinto& pc) : s_(s), b_(b), pc_(pc) {}

    // Empty when the program did as the model says.
    std::string Esegui() {
        for (size_t c = 0; c < s_.corse.size(); ++c) {
            corsa_ = c;
            const Corsa& corsa = s_.corse[c];
            b_.terminale.copione.clear();
            for (size_t i = 0; i < corsa.passi.size(); ++i) Metti(corsa.passi[i], i);
            Fine fine = Fine::Copione;
            try {
                const Uscita u = b_.Esegui();
                if (u.come == Uscita::Come::Ritorno)
                    fine = Fine::Esc;
                else if (u.come == Uscita::Come::Fine)
                    Errore(corsa.passi.size(), "the program ended with status " + std::to_string(u.stato));
            } catch (const Spegnimento&) {
                fine = Fine::Spento;
            } catch (const Divergenza&) {
            }
            if (!errore_.empty()) return errore_;
            if (fine != corsa.fine) {
                const char* nomi[] = {"ESC at the menu", "a power cut", "the script running out"};
                Errore(corsa.passi.size(), std::string("the run ended by ") + nomi[int(fine)] +
                                               ", the model expected " + nomi[int(corsa.fine)]);
                return errore_;
            }
            if (!b_.terminale.copione.empty()) {
                Errore(corsa.passi.size(), std::to_string(b_.terminale.copione.size()) + " script items left over");
                return errore_;
            }
            try {
                Confronta(b_.m, s_.istantanee[corsa.ultima], corsa.passi.size());
            } catch (const Divergenza&) {
                return errore_;
            }
            if (fine == Fine::Spento) {
                // Switched on again: a blank LCD, the firmware's own defaults.
                b_.m.schermo = Schermo();
                b_.m.stato = StatoFirmware();
                b_.m.scanner.Attiva(false);  // off, no code waiting
            }
        }
        return errore_;
    }

private:
    void Metti(const Passo& p, size_t indice) {
        auto& t = b_.terminale;
        switch (p.tipo) {
        case Passo::Tasto: t.Tasti({p.tasto}); break;
        case Passo::Scansione: ::Scansione(b_, p.codice); break;
        case Passo::Tic:
            t.Azione([this, secondi = p.secondi](Macchina&) {
                std::tm& o = b_.orologio.ora;
                o.tm_sec += secondi;
                std::time_t sec = timegm(&o);
                gmtime_r(&sec, &o);
            });
            break;
        case Passo::Verifica:
            t.Azione([this, n = p.istantanea, indice](Macchina& m) { Confronta(m, s_.istantanee[n], indice); });
            break;
        case Passo::Spegni: t.Azione([](Macchina&) { throw Spegnimento{}; }); break;
        }
    }

    void Errore(size_t indice, const std::string& cosa) {
        std::ostringstream o;
        const Corsa& corsa = s_.corse[corsa_];
        o << "seed " << s_.seme << ", run " << corsa_ + 1 << " of " << s_.corse.size() << ", after item " << indice
          << ":\n"
          << cosa << "\nThe run so far:\n";
        if (corsa_ == 0 && !s_.iniziali.empty()) {
            o << "  files at the start:";
            for (const auto& [nome, byte] : s_.iniziali) o << " " << nome << "=\"" << Visibile(byte, 60) << "\"";
            o << "\n";
        }
        size_t da = indice > 40 ? indice - 40 : 0;
        for (size_t i = da; i < indice && i < corsa.passi.size(); ++i)
            if (!corsa.passi[i].descrizione.empty()) o << "  " << corsa.passi[i].descrizione << "\n";
        errore_ = o.str();
    }

    void Confronta(Macchina& m, const Istantanea& a, size_t indice) {
        std::ostringstream d;
        if (a.schermo) {
            for (int r = 1; r <= 8; ++r) {
                std::string vera = LineaDi(m, r);
                if (vera != a.righe[size_t(r - 1)])
                    d << "LCD line " << r << ": \"" << Visibile(vera) << "\", expected \""
                      << Visibile(a.righe[size_t(r - 1)]) << "\"\n";
            }
            if (m.scanner.Acceso() != a.scanner)
                d << "scanner " << m.scanner.Acceso() << ", expected " << a.scanner << "\n";
            if (m.stato.cursore != a.cursore) d << "cursor " << m.stato.cursore << ", expected " << a.cursore << "\n";
            if (m.stato.fontGrande != a.fontGrande) d << "large font " << m.stato.fontGrande << "\n";
            if (m.stato.beep != a.beep) d << "beep " << m.stato.beep << ", expected " << a.beep << "\n";
            if (m.stato.volume != a.volume) d << "volume " << m.stato.volume << ", expected " << a.volume << "\n";
        }
        std::map<std::string, std::string> veri;
        for (const auto& voce : std::filesystem::directory_iterator("."))
            veri[voce.path().filename().string()] = Leggi(voce.path().string());
        for (const auto& [nome, byte] : veri)
            if (!a.file.count(nome)) d << nome << " is on the disk, and should not be: \"" << Visibile(byte) << "\"\n";
        for (const auto& [nome, byte] : a.file) {
            auto it = veri.find(nome);
            if (it == veri.end()) {
                d << nome << " is missing, expected \"" << Visibile(byte) << "\"\n";
            } else if (it->second != byte) {
                size_t k = 0;
                while (k < byte.size() && k < it->second.size() && byte[k] == it->second[k]) ++k;
                d << nome << " differs from byte " << k << ":\n  \"" << Visibile(it->second) << "\"\n  expected \""
                  << Visibile(byte) << "\"\n";
            }
        }
        if (pc_.offerti != a.offerti)
            d << "the PC got " << pc_.offerti.size() << " files, expected " << a.offerti.size()
              << (pc_.offerti.empty() ? "" : ", the last \"" + Visibile(pc_.offerti.back()) + "\"") << "\n";
        if (pc_.inattesi) d << pc_.inattesi << " transfers the model did not expect\n";
        // Every reading counted on the screen, on the disk where the model
        // says it stands.
        for (const LetturaAttesa& l : a.letture) {
            auto it = veri.find(l.nome);
            if (it == veri.end() || it->second.compare(l.inizio, l.testo.size(), l.testo) != 0)
                d << "the reading \"" << Visibile(l.testo) << "\" is not at byte " << l.inizio << " of " << l.nome
                  << "\n";
        }
        for (int id : a.mancanti) d << "reading " << id << " is in no file and was not dropped on purpose\n";
        for (const auto& [id, perche] : a.perse) d << "reading " << id << " lost: " << perche << "\n";
        if (d.str().empty()) return;
        Errore(indice, d.str());
        throw Divergenza{};
    }

    Sessione& s_;
    Banco& b_;
    PCFinto& pc_;
    size_t corsa_ = 0;
    std::string errore_;
};

long DaAmbiente(const char* nome, long diNorma) {
    const char* v = std::getenv(nome);
    return v && *v ? std::strtol(v, nullptr, 10) : diNorma;
}

}  // namespace

// Blocks of sessions, which ctest runs side by side.
class Operatore : public testing::TestWithParam<int> {};

TEST_P(Operatore, SessioniCasualiControIlModello) {
    const long sessioni = DaAmbiente("M90_OPERATORE_SESSIONI", SessioniPerBlocco);
    const unsigned long primo =
        static_cast<unsigned long>(DaAmbiente("M90_OPERATORE_SEME", long(SemeDiNorma)) + GetParam() * sessioni);
    long passi = 0, contate = 0, trasferimenti = 0, corse = 0, pulite = 0;
    std::map<std::string, long> scartate;
    for (long n = 0; n < sessioni; ++n) {
        Sessione s;
        s.seme = primo + static_cast<unsigned long>(n);
        StatoFirmware all_avvio;
        Generatore(s, all_avvio.beep, all_avvio.volume).Genera();

        Banco b;
        b.orologio.Imposta(s.anno, s.mese, s.giorno, s.ore, s.minuti, s.secondi);
        for (const auto& [nome, byte] : s.iniziali) ScriviTutto(nome, byte);
        PCFinto pc;
        Prepara(pc, s.pc);
        b.m.kermit = &pc;
        std::string errore = Esecuzione(s, b, pc).Esegui();
        if (!errore.empty()) {
            ADD_FAILURE() << errore << "Replay: M90_OPERATORE_SEME=" << s.seme << " M90_OPERATORE_SESSIONI=1 test_"
                          << (M90_RECORD_FISSO ? "MORVIKB" : "MORVIK") << " --gtest_filter='*Operatore*/0'";
            return;
        }
        passi += s.passi, contate += s.contate, trasferimenti += s.trasferimenti, pulite += s.pulite;
        corse += long(s.corse.size());
        for (const auto& [perche, quante] : s.scartate) scartate[perche] += quante;
    }
    std::cout << sessioni << " sessions from seed " << primo << ", " << corse << " runs, " << passi
              << " checked steps, " << contate << " readings counted, " << trasferimenti << " transfers, " << pulite
              << " clock lines blanked behind a shorter one\n";
    for (const auto& [perche, quante] : scartate)
        std::cout << "  dropped on purpose: " << quante << ", " << perche << "\n";
}

INSTANTIATE_TEST_SUITE_P(Blocchi, Operatore, testing::Range(0, Blocchi));
