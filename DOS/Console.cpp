// The console over the BIOS rows of the terminal: the cursor (10h 02h, 03h),
// the teletype (10h 0Eh), one character at the cursor (10h 0Ah), and the
// keys (16h). The screen's rules are the native console's: "\n" is a line
// end, every other byte a character; the teletype acts on 07h, 08h, 0Ah and
// 0Dh, so those go to the screen another way.
#include "../HOST/Console.h"

#include <cstdarg>

#include "../HOST/Formato.h"
#include <cstdint>

// Each byte of the console is one call, as often as a page is drawn: the
// call is made straight, not through a register block in memory, since on
// the emulated terminal every write to memory is dear.
void PosizionaCursore(int colonna, int riga) {
    const uint16_t dx = uint16_t(((riga - 1) & 0xFF) << 8 | ((colonna - 1) & 0xFF));
    __asm__ volatile("int $0x10" : : "a"(uint16_t(0x0200)), "b"(uint16_t(0)), "d"(dx) : "memory");
}

namespace {

constexpr int Colonne = 20;  // the terminal's screen: 8 lines of 20 columns

inline void Telescrivi(unsigned char c) {
    __asm__ volatile("int $0x10" : : "a"(uint16_t(0x0E00 | c)), "b"(uint16_t(0)) : "memory");
}

// A byte the teletype would act on, as its glyph: written at the cursor,
// which then moves as the teletype moves it after a character; after the
// last column, its own line end, which scrolls on the last line.
__attribute__((noinline)) void Glifo(unsigned char c) {
    uint16_t dx, cx;
    __asm__ volatile("int $0x10" : "=d"(dx), "=c"(cx) : "a"(uint16_t(0x0300)), "b"(uint16_t(0)) : "memory");
    __asm__ volatile("int $0x10" : : "a"(uint16_t(0x0A00 | c)), "b"(uint16_t(0)), "c"(uint16_t(1)) : "memory");
    if ((dx & 0xFF) + 1 >= Colonne) {
        Telescrivi('\r');
        Telescrivi('\n');
    } else {
        __asm__ volatile("int $0x10" : : "a"(uint16_t(0x0200)), "b"(uint16_t(0)), "d"(uint16_t(dx + 1)) : "memory");
    }
}

inline void Scrivi(unsigned char c) {
    if (c > '\r' || (c != '\a' && c != '\b' && c != '\n' && c != '\r')) {
        Telescrivi(c);
    } else if (c == '\n') {
        Telescrivi('\r');
        Telescrivi('\n');
    } else {
        Glifo(c);
    }
}

}  // namespace

namespace {

__attribute__((noinline)) void StampaFormato(const char* formato, va_list argomenti) {
    auto scrivi = [](unsigned char c) { Scrivi(c); };
    FormattaStampa(scrivi, formato, argomenti);
}

// A string as it is: a loop that keeps everything in registers, where the
// directives' state would be stores on the stack.
__attribute__((noinline)) void StampaTesto(const char* testo) {
    for (; *testo; ++testo) Scrivi(static_cast<unsigned char>(*testo));
}

}  // namespace

// "%s" alone is most of the program's output (codes, fields, counts).
void Stampa(const char* formato, ...) {
    va_list argomenti;
    va_start(argomenti, formato);
    if (formato[0] == '%' && formato[1] == 's' && formato[2] == 0)
        StampaTesto(va_arg(argomenti, const char*));
    else
        StampaFormato(formato, argomenti);
    va_end(argomenti);
}

// ZF clear: a key waits, and stays.
bool TastoPremuto() {
    bool nessuno;
    uint16_t ax = 0x0100;
    __asm__ volatile("int $0x16" : "+a"(ax), "=@ccz"(nessuno) : : "memory");
    return !nessuno;
}

int LeggiTasto() {
    uint16_t ax = 0x0000;
    __asm__ volatile("int $0x16" : "+a"(ax) : : "memory");
    return ax & 0xFF;
}
