# Start-up, break handlers and the exec call of the DOS home.
#
# The file is assembled as .code16gcc, like the compiled C++: calls and returns
# push and pop 32-bit return addresses, so asm and C++ call each other with
# the ordinary i386 cdecl convention (arguments in 4-byte stack slots).
#
# All of it lies in the stub (.kept, .startup: cmake/dos16.ld): the start-up
# moves the transient part into place, and the exec call gives that part
# back to DOS while a child runs and reads it again afterwards; with a place
# for the data chosen at the start (swap.cpp), the data goes out and comes
# back too, and only the stub stays. The swap's C++ side is weak here: a
# program that never gives memory back links without it (ax_swap_way stays
# 0).

        .code16gcc

        .equ    AX_STACK_PAINT, 0x5AA5  # dos.h: kStackPaint
        .equ    AX_PATH_BYTES, 80       # dos.h: kPathBytes

# ---- Entry: the first bytes of the .COM file, at 100h ------------------------
# A resident part may follow directly (see cmake/dos16.ld), so the entry is
# only a jump to the start-up code.
        .section .entry, "ax"
        .globl  _start
_start:
        jmp     ax_startup

# ---- Start-up ------------------------------------------------------------
# It lies at the bottom of the exec stack, which overwrites it only when deep,
# long after it ran. Its first bytes hold the child's program name while the
# data is out (swap.cpp copies it there), where the exec stack is not used:
# while DOS loads the child it holds only the parameter block and what DOS
# pushes.
        .section .startup, "ax"
        .globl  ax_exec_name
ax_exec_name:
# On entry CS = DS = ES = SS = the PSP's segment and the program owns all free
# conventional memory. Keep what the image, BSS and stack need and give the rest
# back, so that a child program gets it; then move the transient part to its
# place above the stack, move the stack below that limit, clear BSS, paint
# the stack, run the static constructors and hand over to C++.
ax_startup:
        cld
        movw    $__mem_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        jc      ax_no_memory

# The transient part was loaded right after the data, where BSS and the
# stack are to be, and its place overlaps where it lies: it is moved word by
# word from its end down. DOS's stack lies above it (SP near FFFEh, or near
# the end of the block, which keeps 16 bytes more than the part needs).
        movw    $__transient_load_last, %si
        movw    $__transient_last, %di
        movw    $__transient_words, %cx
        std
        rep movsw
        cld

        cli
        movl    $__stack_top, %esp      # also clears the upper half of ESP
        sti
        movw    %cs, ax_psp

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

ax_no_memory_text:
        .ascii  "Not enough memory\r\n$"

        .section .kept, "ax"

# ---- INT 23h: Ctrl-C / Ctrl-Break ------------------------------------------
# Returning with IRET tells DOS to carry on with the interrupted program.
        .globl  ax_break_continue
ax_break_continue:
        iretw

# ---- INT 23h while a child runs ----------------------------------------------
# Notes that DOS saw a break in the child (or in a program the child ran that
# kept this vector) and goes on to the handler the vector had when this
# program started (ax_child_break_vector, from the PSP), which decides: at
# the DOS prompt's handler the program ends. Runs with any DS: the notes are
# reached through CS.
        .globl  ax_break_noted
ax_break_noted:
        movb    $1, %cs:ax_child_broken
        ljmp    *%cs:ax_child_break_vector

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

# ---- int AxDosExec(const char* program, const char* tail) --------------------
# DOS 4Bh AL=0: runs the program with the command tail (length byte, text,
# CR) and a copy of this program's environment. DOS 2 returns with every
# register but CS:IP destroyed, and a child may leave garbage in the upper
# halves of 32-bit registers: save everything C++ relies on, and SS:ESP in
# the code segment, the one register known on return.
# DOS reads the tail, the parameter block and the program's name while it
# loads the child, from memory that must stay: the tail goes into the PSP's
# own (80h), the block onto the stack, the name into the stub when the data
# goes out (swap.cpp). A program with an exec stack (in the stub) runs on it
# from here on, so that its own stack can go out with the data.
# While the child runs the memory above what stays is DOS's (ax_give_back);
# afterwards it is taken back, and the program may have moved to another
# segment: DS and ES are set from CS, not popped.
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
        movl    %esp, ax_exec_esp
        movl    28(%esp), %eax          # 4 return + 16 + 8 bytes saved
        movw    %ax, ax_exec_program
        movl    32(%esp), %esi
        movw    $0x80, %di
        movzbw  (%si), %cx
        addw    $2, %cx                 # the length byte and the CR
        rep movsb
        movw    $__exec_stack_size, %ax
        testw   %ax, %ax
        jz      1f
        cli
        movl    $__exec_stack_top, %esp
        sti
1:      calll   ax_give_back            # ES = CS after it
        pushw   %cs                     # the parameter block: the FCBs and the
        pushw   $0x6c                   # tail of this segment's PSP, a copy of
        pushw   %cs                     # this program's environment
        pushw   $0x5c
        pushw   %cs
        pushw   $0x80
        pushw   $0
        movw    %sp, %bx
        movl    %esp, ax_exec_sp
        movw    ax_exec_program, %dx
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs, %bp
        movw    %bp, %ss
        movl    %cs:ax_exec_sp, %esp
        sti
        cld
        movw    %bp, %ds
        movw    %bp, %es
        movw    %ax, ax_exec_error      # moves leave CF alone
        sbbw    %ax, %ax                # FFFFh after a failure, else 0
        movw    %ax, ax_exec_failed
        addw    $14, %sp                # the parameter block
        calll   ax_take_back
        cli                             # the program's own stack, in the
        movw    %cs, %ax                # segment it runs in now
        movw    %ax, %ss
        movl    ax_exec_esp, %esp
        sti
        popw    %gs
        popw    %fs
        addw    $4, %sp                 # ES and DS: CS may be another segment now
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cmpw    $0, ax_exec_failed
        jne     3f
        xorl    %eax, %eax
        retl
3:      movzwl  ax_exec_error, %eax
        negl    %eax
        retl

# ---- What stays while a child runs -------------------------------------------
# ax_transient_handle is the program's own file, opened at the start once it
# was found to hold the transient part as it is in memory (process.cpp); -1
# when the program keeps the part (it did not ask for the drop, or the file
# cannot give the part back). ax_swap_way is the place for the data chosen
# at the start (swap.cpp), 0 for none: the data then goes out (AxSwapOut)
# and comes back (AxSwapIn) in C++, while the code is there.
        .weak   AxSwapOut, AxSwapIn, ax_move_home, ax_release_swap

# Gives memory back to DOS for the child. What stays:
#   - the stub, when the program has a place for its data and the data went
#     out there; the stub goes back into the PSP's block first, when the
#     program runs in another one (swap.S: ax_move_home);
#   - else the kept part, when the file can give the transient part back;
#   - else everything: nothing is given back.
# ES = CS after it.
ax_give_back:
        movw    %cs, %ax
        movw    %ax, %es
        movb    $0, ax_swapped
        movb    $0, ax_away
        movw    $__kept_words, ax_kept_words
        movw    $__kept_paragraphs, ax_kept_paragraphs
        cmpw    $-1, ax_transient_handle
        jne     1f
        movw    $__mem_paragraphs, ax_kept_paragraphs
1:      cmpb    $0, ax_swap_way
        je      2f
        calll   ax_disk_errors_fail
        calll   AxSwapOut               # AL = 0: the data stays this time
        pushw   %ax
        calll   ax_disk_errors_back
        popw    %ax
        testb   %al, %al
        jz      2f
        movb    $1, ax_swapped
        movw    $__stub_words, ax_kept_words
        movw    $__stub_paragraphs, ax_kept_paragraphs
        calll   ax_move_home            # ES = CS after it
2:      movw    ax_kept_paragraphs, %bx
        cmpw    $__mem_paragraphs, %bx
        je      9f
        movb    $0x4a, %ah
        int     $0x21
        jc      8f
        movb    $1, ax_away
        retl
8:      movb    $0, ax_swapped          # all of it is still here
9:      retl

# Takes the memory back and brings back what went: the transient part from
# the file, then the data (AxSwapIn, which is code of the transient part and
# returns only with the data back whole). When the block cannot grow where
# it is (a resident program the child left sits right above it), the
# program moves to a new block of its full size. When neither works, or the
# file cannot give the part back, it says so on standard error and waits
# for a key: any key tries again, ESC ends the program (exit code 255).
# Returns in the segment it then runs in.
ax_take_back:
        cmpb    $0, ax_away
        je      9f
.Lgrow:
        movw    %cs, %ax
        movw    %ax, %es
        movw    $__mem_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        jnc     .Lgrown
        movw    $__mem_paragraphs, %bx
        movb    $0x48, %ah
        int     $0x21
        jc      .Lno_memory
        calll   ax_move_to
.Lgrown:
        calll   ax_disk_errors_fail
.Lload:
        cmpw    $-1, ax_transient_handle
        je      7f                      # it stayed
        calll   ax_read_transient
        jnc     7f
        calll   ax_reopen               # the disk may have been changed
        jc      .Lunreadable
        calll   ax_read_transient
        jnc     7f
.Lunreadable:
        movw    $ax_program_path, %dx
        movw    $ax_program_file, %si
        calll   ax_ask_for_disk
        jmp     .Lload
7:      cmpb    $0, ax_swapped
        je      8f
        calll   AxSwapIn
        jmp     8f
.Lno_memory:
        movw    $ax_short_text, %dx
        movw    $(ax_short_end - ax_short_text), %cx
        calll   ax_say
        calll   ax_wait_key
        je      ax_give_up
        jmp     .Lgrow
8:      calll   ax_disk_errors_back
        movb    $0, ax_away
9:      retl

# While the program's own files are read and written around a child, a
# disk error (the floppy they are on taken out) is answered "fail" where DOS
# offers it (3.1 and later) and "ignore" where it does not, instead of DOS's
# question Abort, Retry, Fail?, whose Abort would end the program with its
# history: the call fails, or what lands in memory fails the sum, and the
# program asks for the disk itself. ax_disk_errors_back puts INT 24h back as
# it was.
ax_disk_errors_fail:
        movw    $0x3524, %ax
        int     $0x21                   # ES:BX
        movw    %bx, ax_saved_critical
        movw    %es, ax_saved_critical + 2
        movw    $ax_critical_fail, %dx
        movw    $0x2524, %ax
        int     $0x21
        movw    %cs, %ax
        movw    %ax, %es
        retl

ax_disk_errors_back:
        pushw   %ds
        movw    ax_saved_critical, %dx
        movw    ax_saved_critical + 2, %ds
        movw    $0x2524, %ax
        int     $0x21
        popw    %ds
        retl

# AH bit 3: "fail" is allowed.
        .globl  ax_critical_fail
ax_critical_fail:
        testb   $0x08, %ah
        movb    $0, %al
        jz      1f
        movb    $3, %al
1:      iretw

# Moves to the block at segment AX: the program's first ax_kept_words words
# (PSP, stub, and the data and stack when they stayed) are copied there and
# the program goes on there. The old block, when it is the PSP's, keeps only
# the PSP, which DOS knows the program by; another one goes back to DOS whole.
# Returns in the new segment.
ax_move_to:
        movw    %ax, %es
        xorw    %si, %si
        movw    ax_kept_words, %cx
        calll   ax_copy_and_switch
        movw    ax_old_segment, %ax
        movw    %ax, %es
        cmpw    ax_psp, %ax
        jne     1f
        movw    $0x10, %bx
        movb    $0x4a, %ah
        int     $0x21
        jmp     2f
1:      movb    $0x49, %ah
        int     $0x21
2:      movw    %cs, %ax
        movw    %ax, %es
        retl

# Copies CX words from offset SI of this segment to the same offset of
# segment ES (the stack in use, and the return address, among them) and
# goes on there: SS and DS, and CS through a far return. Ctrl-C's and
# Ctrl-Break's vectors that led into the old segment lead into the new one.
# ax_old_segment is the old segment after it; ES = CS.
        .globl  ax_copy_and_switch
ax_copy_and_switch:
        movw    %cs, ax_old_segment
        movw    %si, %di
        rep movsw
        movw    %es, %ax
        cli
        movw    %ax, %ss
        movw    %ax, %ds
        sti
        pushw   %ax
        pushw   $1f
        lretw
1:      movb    $0x23, %cl
        calll   ax_follow_vector
        movb    $0x1b, %cl
        calll   ax_follow_vector
        movw    %cs, %ax
        movw    %ax, %es
        retl

# Vector CL, when it leads into the old segment, to the same offset here.
ax_follow_vector:
        movb    %cl, %al
        movb    $0x35, %ah
        int     $0x21                   # ES:BX
        movw    %es, %ax
        cmpw    ax_old_segment, %ax
        jne     1f
        movw    %bx, %dx
        movb    %cl, %al
        movb    $0x25, %ah
        int     $0x21                   # DS:DX
1:      retl

# Reads the transient part from the file into its place and checks it
# against the sum taken at the start. CF set when it is not back whole.
ax_read_transient:
        movw    ax_transient_handle, %bx
        movw    $0x4200, %ax
        xorw    %cx, %cx
        movw    $__transient_file_offset, %dx
        int     $0x21
        jc      1f
        movb    $0x3f, %ah
        movw    $__transient_bytes, %cx
        movw    $__transient_start, %dx
        int     $0x21
        jc      1f
        cmpw    $__transient_bytes, %ax
        jne     2f
        movw    $__transient_start, %si
        movw    $__transient_dwords, %cx
        calll   ax_sum
        cmpl    ax_transient_check, %eax
        jne     2f
        clc
        retl
2:      stc
1:      retl

# Closes the file and opens it again by its name, private to this program
# (3Dh AL=80h: a child does not inherit it). CF set when it cannot be opened.
ax_reopen:
        movw    ax_transient_handle, %bx
        movb    $0x3e, %ah
        int     $0x21
        movw    $0x3d80, %ax
        movw    $ax_program_path, %dx
        int     $0x21
        jc      1f
        movw    %ax, ax_transient_handle
1:      retl

# uint32_t ax_sum_of(const void* from, uint16_t dwords): ax_sum for the
# C++ code, whose EBX and ESI it keeps.
        .globl  ax_sum_of
ax_sum_of:
        pushl   %ebx
        pushl   %esi
        movl    12(%esp), %esi
        movl    16(%esp), %ecx
        calll   ax_sum
        popl    %esi
        popl    %ebx
        retl

# EAX = a Fletcher sum of the CX double words (CX > 0) from SI, in ones'
# complement: EBX sums the double words, EDX the running sums of EBX, and
# the two are folded into one. Changes EBX, ECX, EDX, ESI. (Double words
# take half the instructions words would: the sums are most of what it
# costs a command line to put the data out and back.)
ax_sum:
        xorl    %ebx, %ebx
        xorl    %edx, %edx
1:      lodsl
        addl    %eax, %ebx
        adcl    $0, %ebx
        addl    %ebx, %edx
        adcl    $0, %edx
        loop    1b
        movl    %edx, %eax
        roll    $16, %eax
        xorl    %ebx, %eax
        retl

# Writes CX bytes at DS:DX to standard error (the console even when
# standard output is redirected).
        .globl  ax_say
ax_say:
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        retl

# Names the file (DS:DX) and asks for its disk, the file's kind at SI (a
# counted Japanese word and a counted English one, each put into the text
# of its language); returns after any key but ESC, which ends the program.
        .globl  ax_ask_for_disk
ax_ask_for_disk:
        pushw   %si
        calll   ax_say_path
        popw    %si
        calll   ax_say_counted
        movw    $ax_unreadable_text, %dx
        movw    $(ax_unreadable_middle - ax_unreadable_text), %cx
        calll   ax_say
        calll   ax_say_counted
        movw    $ax_unreadable_middle, %dx
        movw    $(ax_unreadable_end - ax_unreadable_middle), %cx
        calll   ax_say
        calll   ax_wait_key
        je      ax_give_up
        retl

ax_say_counted:
        lodsb
        movzbw  %al, %cx
        movw    %si, %dx
        addw    %cx, %si
        calll   ax_say
        retl

# Writes CR LF, the zero-ended text at DS:DX and CR LF to standard error.
ax_say_path:
        pushw   %dx
        movw    $ax_line_end, %dx
        movw    $2, %cx
        calll   ax_say
        popw    %dx
        movw    %dx, %di
        xorw    %cx, %cx
1:      cmpb    $0, (%di)
        je      2f
        incw    %di
        incw    %cx
        jmp     1b
2:      calll   ax_say
        movw    $ax_line_end, %dx
        movw    $2, %cx
        calll   ax_say
        retl

# Waits for a key (DOS 07h: no echo, no break check); ZF set for ESC. The
# scan code after an extended key's 00h is read with it.
ax_wait_key:
        movb    $0x07, %ah
        int     $0x21
        cmpb    $0, %al
        jne     1f
        movb    $0x07, %ah
        int     $0x21
        movb    $0, %al
1:      cmpb    $0x1b, %al
        retl

# The program ends at once (ESC at one of the questions, data that came back
# damaged): the place its data went is given back, and Ctrl-Break's vector,
# when it leads here, goes back to what it was at the start (DOS puts
# Ctrl-C's back from the PSP itself). Exit code 255.
        .globl  ax_give_up
ax_give_up:
        cmpb    $0, ax_swap_way
        je      1f
        calll   ax_release_swap
1:      movw    $0x351b, %ax
        int     $0x21
        movw    %es, %ax
        movw    %cs, %dx
        cmpw    %dx, %ax
        jne     2f
        pushw   %ds
        movw    ax_saved_break_key, %dx
        movw    ax_saved_break_key + 2, %ds
        movw    $0x251b, %ax
        int     $0x21
        popw    %ds
2:      movw    $0x4cff, %ax
        int     $0x21

ax_line_end:
        .ascii  "\r\n"
# "... cannot be read again. Put the disk back and press a key (ESC: end)",
# in Shift-JIS after the file's kind, then the same in English.
ax_unreadable_text:
        .byte   0x82, 0xF0, 0x93, 0xC7, 0x82, 0xDD, 0x92, 0xBC, 0x82, 0xB9, 0x82, 0xDC
        .byte   0x82, 0xB9, 0x82, 0xF1, 0x81, 0x42, 0x83, 0x66, 0x83, 0x42, 0x83, 0x58
        .byte   0x83, 0x4E, 0x82, 0xF0, 0x96, 0xDF, 0x82, 0xB5, 0x82, 0xC4, 0x89, 0xBD
        .byte   0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0, 0x89, 0x9F, 0x82, 0xB5
        .byte   0x82, 0xC4, 0x89, 0xBA, 0x82, 0xB3, 0x82, 0xA2, 0x81, 0x69, 0x82, 0x64
        .byte   0x82, 0x72, 0x82, 0x62, 0x81, 0x46, 0x8F, 0x49, 0x97, 0xB9, 0x81, 0x6A
        .ascii  "\r\ncannot read the "
ax_unreadable_middle:
        .ascii  " file again: put its disk back, press a key (ESC ends)\r\n"
ax_unreadable_end:
# The program file: "プログラムファイル", "program".
ax_program_file:
        .byte   18
        .byte   0x83, 0x76, 0x83, 0x8D, 0x83, 0x4F, 0x83, 0x89, 0x83, 0x80, 0x83, 0x74
        .byte   0x83, 0x40, 0x83, 0x43, 0x83, 0x8B
        .byte   7
        .ascii  "program"
# "Not enough memory to go on. Press a key to try again (ESC: end)".
ax_short_text:
        .ascii  "\r\n"
        .byte   0x83, 0x81, 0x83, 0x82, 0x83, 0x8A, 0x82, 0xAA, 0x91, 0xAB, 0x82, 0xE8
        .byte   0x82, 0xC8, 0x82, 0xA2, 0x82, 0xBD, 0x82, 0xDF, 0x91, 0xB1, 0x82, 0xAF
        .byte   0x82, 0xE7, 0x82, 0xEA, 0x82, 0xDC, 0x82, 0xB9, 0x82, 0xF1, 0x81, 0x42
        .byte   0x89, 0xBD, 0x82, 0xA9, 0x83, 0x4C, 0x81, 0x5B, 0x82, 0xF0, 0x89, 0x9F
        .byte   0x82, 0xB7, 0x82, 0xC6, 0x8D, 0xC4, 0x8E, 0x8E, 0x8D, 0x73, 0x82, 0xB5
        .byte   0x82, 0xDC, 0x82, 0xB7, 0x81, 0x69, 0x82, 0x64, 0x82, 0x72, 0x82, 0x62
        .byte   0x81, 0x46, 0x8F, 0x49, 0x97, 0xB9, 0x81, 0x6A
        .ascii  "\r\nnot enough memory to go on: press a key to try again (ESC ends the program)\r\n"
ax_short_end:

        .data
        .balign 4
ax_exec_esp:                            # the program's stack in AxDosExec
        .long   0
ax_exec_sp:                             # the stack DOS 4Bh was called on
        .long   0
        .globl  ax_transient_check
ax_transient_check:
        .long   0
        .globl  ax_saved_break_key
ax_saved_break_key:
        .word   0, 0
ax_saved_critical:
        .word   0, 0
        .globl  ax_child_break_vector
ax_child_break_vector:
        .word   0, 0
        .globl  ax_child_broken
ax_child_broken:
        .byte   0
        .balign 2
        .globl  ax_transient_handle
ax_transient_handle:
        .word   -1
ax_exec_error:
        .word   0
ax_exec_failed:
        .word   0
        .globl  ax_old_segment
ax_old_segment:
        .word   0
        .globl  ax_psp                  # the block DOS started the program in
ax_psp:
        .word   0
        .globl  ax_exec_program         # the name DOS 4Bh gets
ax_exec_program:
        .word   0
ax_kept_words:                          # what stays while the child runs
        .word   0
ax_kept_paragraphs:
        .word   0
        .globl  ax_swap_way
ax_swap_way:
        .byte   0
ax_swapped:                             # the data is out for this child
        .byte   0
ax_away:                                # memory was given back for this child
        .byte   0
        .balign 4
        .globl  ax_program_path         # the program's full name (process.cpp)
ax_program_path:
        .fill   AX_PATH_BYTES, 1, 0

        .section .note.GNU-stack, "", @progbits
