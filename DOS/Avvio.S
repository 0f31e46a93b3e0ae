/* The start of a .COM program: DOS has set CS = DS = ES = SS to the
   program's segment and given it a block of memory that ends below the
   segment named at 0002h of the program segment prefix: all of the
   segment when 64 KiB are free, less when DOS had less. The stack moves to
   the block's top; a block that cannot hold the code, the data and the
   4 KiB of stack the link asserts is said in one line (INT 21h 09h) and the
   program ends with status 1, having touched nothing. Then the handlers
   of critical errors and Ctrl-Break are installed, the zeroed data
   is cleared, main runs, and its value is the exit status (INT 21h 4Ch),
   as a DOS C program's. */
    .code16gcc
    .section .text.avvio, "ax"
    .globl _start
_start:
    cld
    movw 2, %ax
    movw %cs, %dx
    subw %dx, %ax
    movl $__pila_fine, %esp
    cmpw $0x1000, %ax
    jae 1f
    movzwl %ax, %esp
    shll $4, %esp
1:  cmpl $__memoria_minima, %esp
    jb .Lpoca
    /* A critical error answered Fail, so that the failed call returns
       its error to the program; a Ctrl-Break that ends nothing. DOS puts
       both vectors back when the program ends. */
    movw $0x2524, %ax
    movw $.Lcritico, %dx
    int $0x21
    movw $0x2523, %ax
    movw $.Linterruzione, %dx
    int $0x21
    movw $__bss_inizio, %di
    movw $__bss_fine, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    calll main
    movb $0x4C, %ah
    int $0x21

/* INT 24h: AL = 3, Fail. */
.Lcritico:
    movb $3, %al
    iretw
/* INT 23h: DOS goes on with the call it was making. */
.Linterruzione:
    iretw

/* "NAME: not enough memory: N KiB needed, M KiB free", built on the stack
   at the block's top, above the file. */
.Lpoca:
    movl %esp, %ebx
    shrl $10, %ebx
    subl $80, %esp
    movw %sp, %di
    movw $.Lnome, %si
    calll .Lcopia
    movw $__kib_necessari, %ax
    calll .Lnumero
    movw $.Lnecessari, %si
    calll .Lcopia
    movw %bx, %ax
    calll .Lnumero
    movw $.Lliberi, %si
    calll .Lcopia
    movw %sp, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

/* The string at SI, up to its NUL, to DI. */
.Lcopia:
    lodsb
    testb %al, %al
    jz 2f
    stosb
    jmp .Lcopia
2:  retl

/* AX in decimal to DI. */
.Lnumero:
    movw $10, %cx
    xorw %si, %si
3:  xorw %dx, %dx
    divw %cx
    pushw %dx
    incw %si
    testw %ax, %ax
    jnz 3b
4:  popw %ax
    addb $'0', %al
    stosb
    decw %si
    jnz 4b
    retl

.Lnome:
    .ascii M90_NOME_COM
    .asciz ": not enough memory: "
.Lnecessari:
    .asciz " KiB needed, "
.Lliberi:
    .asciz " KiB free\r\n$"
