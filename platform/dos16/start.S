# Start-up, break handler and the exec call of the DOS home.
#
# The file is assembled as .code16gcc, like the compiled C++: calls and returns
# push and pop 32-bit return addresses, so asm and C++ call each other with
# the ordinary i386 cdecl convention (arguments in 4-byte stack slots).

        .code16gcc

        .equ    AX_STACK_PAINT, 0x5AA5  # dos.h: kStackPaint

# ---- Entry: the first bytes of the .COM file, at 100h ------------------------
# A resident part may follow directly (see cmake/dos16.ld), so the entry is
# only a jump to the start-up code.
        .section .entry, "ax"
        .globl  _start
_start:
        jmp     ax_startup

        .text

# ---- Start-up ------------------------------------------------------------
# On entry CS = DS = ES = SS = the PSP's segment and the program owns all free
# conventional memory. Keep what the image, BSS and stack need and give the rest
# back, so that a child program gets it; then move the stack below that limit,
# clear BSS, run the static constructors and hand over to C++.
ax_startup:
        cld
        movw    $__mem_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        jc      ax_no_memory

        cli
        movl    $__stack_top, %esp      # also clears the upper half of ESP
        sti

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

# The stack is painted with a word no program data is made of (dos.h,
# kStackPaint), up to 16 bytes below its top, where nothing is pushed yet:
# after a run, the paint left at its bottom shows how deep it was used
# (tests/dos/memory/stackuse.cpp reads it).
        movw    $__stack_bottom, %di
        movw    $(__stack_top - 16), %cx
        subw    %di, %cx
        shrw    $1, %cx
        movw    $AX_STACK_PAINT, %ax
        rep stosw

        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        movl    (%si), %eax
        calll   *%eax                   # C++ preserves ESI
        addw    $4, %si
        jmp     1b
2:
        calll   AxDosMain               # never returns

# Memory block too small for image, BSS and stack (or DOS refused to resize).
ax_no_memory:
        movw    $ax_no_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c08, %ax
        int     $0x21

# ---- INT 23h: Ctrl-C / Ctrl-Break ------------------------------------------
# Returning with IRET tells DOS to carry on with the interrupted program.
        .globl  ax_break_continue
ax_break_continue:
        iretw

# ---- INT 1Bh: Ctrl-Break --------------------------------------------------
# The BIOS calls it from its keyboard interrupt when Ctrl-Break is pressed,
# with interrupts off. It stores the key Ctrl-C (scan code 2Eh, character
# 03h) in the BIOS keyboard buffer through INT 16h function 05h, so that the
# program reads the break as the key 03h, as it reads Ctrl-C; DOS, whose own
# INT 1Bh handler would raise a break, never hears of it.
        .globl  ax_break_key
ax_break_key:
        pushw   %ax
        pushw   %cx
        movb    $0x05, %ah
        movw    $0x2e03, %cx
        int     $0x16
        popw    %cx
        popw    %ax
        iretw

# ---- int AxDosExec(const char* program, const void* parameterBlock) -----------
# DOS 4Bh AL=0 with DS:DX = program, ES:BX = parameter block. DOS 2 returns
# with every register but CS:IP destroyed, and a child may leave garbage in
# the upper halves of 32-bit registers: save everything C++ relies on, and SS:ESP
# in the code segment, the one register known on return.
# Returns 0, or the negated DOS error code.
        .globl  AxDosExec
AxDosExec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    28(%esp), %edx          # 4 return + 16 + 8 bytes saved
        movl    32(%esp), %ebx
        movl    %esp, %cs:ax_exec_esp
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs, %bp
        movw    %bp, %ss
        movl    %cs:ax_exec_esp, %esp
        sti
        cld
        popw    %gs                     # pops and moves leave CF alone
        popw    %fs
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        jc      3f
        xorl    %eax, %eax
        retl
3:      movzwl  %ax, %eax
        negl    %eax
        retl

        .section .rodata
ax_no_memory_text:
        .ascii  "Not enough memory\r\n$"

        .data
        .balign 4
ax_exec_esp:
        .long   0

        .section .note.GNU-stack, "", @progbits
