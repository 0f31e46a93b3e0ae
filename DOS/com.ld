/* A .COM program of the terminal: one 64 KiB segment, loaded by DOS at
   0100h after the program segment prefix, code first, then data, the zeroed
   data and the stack. The start code clears the zeroed data itself: DOS
   loads only the file. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { KEEP(*(.text.avvio)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Kept only to be found empty: the start code runs no constructors. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  __fine_file = .;
  /* The data that the program writes starts on a page of its own, apart
     from the code: the emulated CPU looks, on every store, at the code it
     has translated from the store's 4 KiB page, and a page of data has
     none. */
  .bss (NOLOAD) : ALIGN(0x1000) {
    __bss_inizio = .;
    *(.bss .bss.*) *(COMMON)
    __bss_fine = .;
  }
  /* The stack is the rest of the segment, down from its top, where DOS
     starts a .COM's own: a program's deepest calls (the logo picture of the
     menu, a block of the record count) need more than 1 KiB. */
  __pila_fine = 0xFFFE;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
/* Room for the stack below the segment's end, where SP wraps: 4 KiB, twice
   the deepest chain of calls of the programs (main with its logo, the
   acquisition, the record count's block, a DOS call), about 1.9 KiB. */
/* What the program needs of the block DOS gives it, from the program
   segment prefix on: the start code refuses a smaller one. */
__memoria_minima = __bss_fine + 4096;
__kib_necessari = (__memoria_minima + 1023) / 1024;
ASSERT(__pila_fine - __bss_fine >= 4096, "code, data and a 4 KiB stack do not fit one 64 KiB segment")
ASSERT(SIZEOF(.init_array) == 0, "a global object with a constructor: the start code runs none")
