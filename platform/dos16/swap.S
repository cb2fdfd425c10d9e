# The stub's part of the place for the data while a child runs, for a
# program that gives memory back (swap.cpp chooses the place, and moves the
# data out and back while the code is there): what runs while the code is
# away, and what start.S calls where the program may end. Linked, like
# swap.cpp, only into such a program; start.S refers to it weakly.
        .code16gcc

        .equ    AX_SWAP_XMS, 1          # ax_swap_way (swap.cpp: Way)
        .equ    AX_SWAP_EMS, 2
        .equ    AX_SWAP_FILE, 3
        .equ    AX_PATH_BYTES, 80       # dos.h: kPathBytes

        .section .kept, "ax"

# While the data is out, the stub goes back into the block DOS started the
# program in, when the program runs in another one (it moved above a
# resident program a child left) and that block can grow again over the
# memory after its PSP: the block it ran in goes back to DOS whole, and the
# child gets it as part of one piece above the stub. ES = CS after it.
        .globl  ax_move_home
ax_move_home:
        movw    ax_psp, %ax
        movw    %cs, %dx
        cmpw    %dx, %ax
        je      9f
        movw    %ax, %es
        movw    $__stub_paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        jc      8f
        movw    $0x80, %si              # the PSP there is DOS's own; the tail on
        movw    $__stub_words_from_tail, %cx
        calll   ax_copy_and_switch
        movw    ax_old_segment, %es
        movb    $0x49, %ah
        int     $0x21
8:      movw    %cs, %ax
        movw    %ax, %es
9:      retl

# void ax_ask_again(const char* path, const char* kind): the question after
# a file that cannot be read again (ax_ask_for_disk), for the C++ code;
# returns after any key but ESC, which ends the program.
        .globl  ax_ask_again
ax_ask_again:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    16(%esp), %edx
        movl    20(%esp), %esi
        calll   ax_ask_for_disk
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

# void ax_release_swap(): gives the place of the data back (the XMS block,
# the EMS pages; the swap file closed and removed) and forgets it. For the
# C++ code too, whose EBX it keeps.
        .globl  ax_release_swap
ax_release_swap:
        pushl   %ebx
        movb    ax_swap_way, %al
        movb    $0, ax_swap_way
        movw    ax_swap_handle, %dx
        cmpb    $AX_SWAP_XMS, %al
        jne     1f
        movb    $0x0a, %ah
        lcallw  *ax_xms_entry
        jmp     9f
1:      cmpb    $AX_SWAP_EMS, %al
        jne     2f
        movb    $0x45, %ah
        int     $0x67
        jmp     9f
2:      cmpb    $AX_SWAP_FILE, %al
        jne     9f
        movw    %dx, %bx
        movb    $0x3e, %ah
        int     $0x21
        movb    $0x41, %ah
        movw    $ax_swap_path, %dx
        int     $0x21
9:      popl    %ebx
        retl

        .data
        .balign 4
        .globl  ax_xms_entry            # the XMS driver's far entry
ax_xms_entry:
        .long   0
        .globl  ax_swap_handle          # the XMS block's, the EMS pages', the file's
ax_swap_handle:
        .word   0
        .globl  ax_swap_path            # the swap file's (swap.cpp)
ax_swap_path:
        .fill   AX_PATH_BYTES, 1, 0

        .section .note.GNU-stack, "", @progbits
