// The runtime's call of an interrupt, against a DOS that no one here wrote
// (tests/e2e/dosbox.sh): a register block that leaves DS and ES unset
// reaches the interrupt with the program's own segment in both, one that
// sets them with those. The interrupt is 31h (the terminal's tone, nothing
// on a PC), hooked for the run and given back. Exit status 40 when all
// hold, plus 1, 2, 4, 8 for each that did not.
#include "DOS/Interruzione.h"

extern "C" {
uint16_t vistoDs, vistoEs;
void Gestore31();
}

// What the interrupt found in DS and ES, kept through CS: a .COM program's
// data lies in its one segment.
__asm__(
    ".text\n"
    ".globl Gestore31\n"
    "Gestore31:\n"
    "    movw %ds, %cs:vistoDs\n"
    "    movw %es, %cs:vistoEs\n"
    "    iretw\n");

int main() {
    uint16_t vecchioBx, vecchioEs, proprio;
    __asm__("movw %%ds, %0" : "=r"(proprio));
    // 35h gives the vector in ES:BX; ES is the compiler's again after it.
    __asm__ volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                     : "=b"(vecchioBx), "=r"(vecchioEs)
                     : "a"(uint16_t(0x3531))
                     : "memory");
    __asm__ volatile("int $0x21"
                     :
                     : "a"(uint16_t(0x2531)), "d"(Offset(reinterpret_cast<const void*>(&Gestore31)))
                     : "memory");
    int stato = 40;
    Registri in, out;
    vistoDs = vistoEs = 0xFFFF;
    Interruzione(0x31, in, out);
    if (vistoDs != proprio) stato += 1;
    if (vistoEs != proprio) stato += 2;
    in.ds = proprio;
    in.es = 0xB800;
    vistoDs = vistoEs = 0xFFFF;
    Interruzione(0x31, in, out);
    if (vistoDs != proprio) stato += 4;
    if (vistoEs != 0xB800) stato += 8;
    __asm__ volatile("pushw %%ds\n\tmovw %[s], %%ds\n\tint $0x21\n\tpopw %%ds"
                     :
                     : "a"(uint16_t(0x2531)), "d"(vecchioBx), [s] "r"(vecchioEs)
                     : "memory");
    return stato;
}
