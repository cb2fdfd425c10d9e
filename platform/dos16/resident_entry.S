# The entry of every interrupt hook (plat::InterruptHook), in the resident
# part: a resident program's handlers run through it after the rest of the
# program is gone.
#
# A hook's first bytes are a near call to ax_interrupt_entry (written by
# plat::InterruptEntry), and the vector points at them. So on entry the
# stack holds the interrupt's IP, CS and FLAGS and, below them, the call's
# return address, which is the hook's address + 3:
#
#   hook + 0   call ax_interrupt_entry   (3 bytes and a spare one)
#   hook + 4   previous: offset, segment  where the interrupt goes on to
#   hook + 8   body: a 32-bit near pointer to the C++ body
#
# The entry is written as plain 16-bit code (.code16): every push and pop
# below has the size it says. The body is C++ built with -m16, which needs
# DS = ES = SS, a clear direction flag and an ESP whose upper half is zero;
# the interrupted program's stack offers none of these, so the body runs on
# a stack of its own here, unless the interrupt came while code of this
# very segment was running on its own stack (the installing run before it
# ends, for one).

        .code16
        .section .resident.text, "ax"
        .globl  ax_interrupt_entry
ax_interrupt_entry:
        pushw   %ax                     # room for previous.offset
        pushfw
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        # The frame, from SP: GS 0, FS 2, ES 4, DS 6, the pushal block 8-39,
        # FLAGS 40, the room 42, hook + 3 at 44 (to become previous.segment),
        # then the interrupt's IP 46, CS 48, FLAGS 50.
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    %sp, %bp
        movw    44(%bp), %bx            # hook + 3 (BP addresses the stack segment)
        movw    %ss, %dx
        movl    %esp, %ecx              # the interrupted stack, all 32 bits of ESP
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss                # (the next instruction runs before any interrupt)
        movl    $ax_resident_stack_top, %esp
        jmp     2f
1:      movzwl  %sp, %esp               # already this segment's stack: its upper half cleared
2:      pushw   %dx
        pushl   %ecx
        calll   *5(%bx)                 # the body, at hook + 8
        popl    %ecx
        popw    %dx
        movw    %dx, %ss
        movl    %ecx, %esp
        movw    %sp, %bp
        movw    44(%bp), %bx
        movl    1(%bx), %eax            # previous, offset and segment, from hook + 4
        movl    %eax, 42(%bp)           # below the interrupt's IP: the far return's target
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        popfw                           # the flags as at the interrupt: IF and TF clear
        lretw                           # to previous, with the interrupt's IP, CS, FLAGS on the stack

# The bodies' stack. No two bodies run at once: interrupts stay disabled
# from the interrupt to the jump to the previous handler.
        .section .resident.bss, "aw", @nobits
        .balign 16
        .skip   256
        .globl  ax_resident_stack_top
ax_resident_stack_top:

        .section .note.GNU-stack, "", @progbits
