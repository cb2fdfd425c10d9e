# ZMTEST's probes: interrupt handlers that sit behind a resident program's
# handlers and see what it passes on, and two trips through its handlers.
#
# Plain 16-bit code (.code16); the C++ side calls the trips with calll and
# gets back with retl, in the -m16 convention (arguments in 4-byte slots).

        .code16
        .text

# ---- Probes ------------------------------------------------------------------
# zm_probe8, zm_probe9, zm_probe15, zm_probe_later: each jumps on to the
# vector kept in zm_next8, zm_next9, zm_next15, zm_next_later, unless
# zm_armed holds its vector number: then it takes a picture of every
# register, the flags and the interrupt frame on the stack (zm_capture),
# disarms and returns with IRET, ending the chain there. zm_probe_later
# never captures: it is "another program that hooked the keyboard later".

        .globl  zm_probe8, zm_probe9, zm_probe15, zm_probe_later
# The flags are kept on the stack while the probe compares: they are part
# of the picture.
zm_probe8:
        pushfw
        cmpb    $0x08, %cs:zm_armed
        je      zm_take
        popfw
        ljmpw   *%cs:zm_next8
zm_probe9:
        pushfw
        cmpb    $0x09, %cs:zm_armed
        je      zm_take
        popfw
        ljmpw   *%cs:zm_next9
zm_probe15:
        pushfw
        cmpb    $0x15, %cs:zm_armed
        je      zm_take
        popfw
        ljmpw   *%cs:zm_next15
zm_probe_later:
        ljmpw   *%cs:zm_next_later

# zm_capture: EAX EBX ECX EDX ESI EDI EBP ESP (4 bytes each, 0-31), DS ES FS
# GS SS (32-41), the flags as the probe found them (42), the frame's IP, CS
# and FLAGS (44-49), 1 when taken (50).
zm_take:
        popw    %cs:zm_capture+42
        movb    $0, %cs:zm_armed
        movl    %eax, %cs:zm_capture
        movl    %ebx, %cs:zm_capture+4
        movl    %ecx, %cs:zm_capture+8
        movl    %edx, %cs:zm_capture+12
        movl    %esi, %cs:zm_capture+16
        movl    %edi, %cs:zm_capture+20
        movl    %ebp, %cs:zm_capture+24
        movl    %esp, %cs:zm_capture+28
        movw    %ds, %cs:zm_capture+32
        movw    %es, %cs:zm_capture+34
        movw    %fs, %cs:zm_capture+36
        movw    %gs, %cs:zm_capture+38
        movw    %ss, %cs:zm_capture+40
        movw    %sp, %bp
        movw    0(%bp), %ax
        movw    %ax, %cs:zm_capture+44
        movw    2(%bp), %ax
        movw    %ax, %cs:zm_capture+46
        movw    4(%bp), %ax
        movw    %ax, %cs:zm_capture+48
        movw    $1, %cs:zm_capture+50
        movl    %cs:zm_capture, %eax
        movl    %cs:zm_capture+24, %ebp
        iretw

# ---- void ZmRegisterTrip(uint32_t vector, uint32_t ss, uint32_t sp) -------------
# Loads every register with a pattern of its own (the upper half of ESP
# too), the flags with 0CD5h (CF PF AF ZF SF DF OF, interrupts off), arms
# the probe of `vector` and executes INT vector: the resident handler runs
# and should pass the interrupt on to the probe with everything as it was.
# With `ss` not 0 the INT comes on the stack ss:sp (the resident copy's own
# segment, say), else on ZMTEST's. What the trip loaded: zm_trip_flags (the
# flags as INT pushed them), zm_trip_sp (SP before INT), zm_trip_return (IP
# after INT).
        .globl  ZmRegisterTrip
ZmRegisterTrip:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushfw
        cli
        movl    46(%esp), %eax          # 42 bytes saved, the 4-byte return address
        movb    %al, %cs:zm_armed
        movb    %al, %cs:zm_trip_int+1  # INT n, n patched in
        jmp     1f                      # (a jump, so the patched byte is fetched anew)
1:      movl    %esp, %cs:zm_trip_esp
        movw    %ss, %cs:zm_trip_ss
        movl    50(%esp), %eax          # ss
        movl    54(%esp), %ecx          # sp
        testw   %ax, %ax
        jz      2f
        movw    %ax, %ss
        movl    %ecx, %esp
2:      movw    $0x1234, %ax
        movw    %ax, %ds
        movw    $0x2345, %ax
        movw    %ax, %es
        movw    $0x3456, %ax
        movw    %ax, %fs
        movw    $0x4567, %ax
        movw    %ax, %gs
        orl     $0xABCD0000, %esp
        movl    $0x11223344, %eax
        movl    $0x55667788, %ebx
        movl    $0x99AABBCC, %ecx
        movl    $0xDDEEFF01, %edx
        movl    $0x13572468, %esi
        movl    $0x24681357, %edi
        movl    $0x0F1E2D3C, %ebp
        pushw   $0x0CD5
        popfw
        pushfw
        popw    %cs:zm_trip_flags
        movw    %sp, %cs:zm_trip_sp
zm_trip_int:
        int     $0x09
        .globl  zm_trip_return
zm_trip_return:
        movw    %cs:zm_trip_ss, %ss
        movl    %cs:zm_trip_esp, %esp
        popfw
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        retl

# ---- uint32_t ZmCountSteps(uint32_t offset, uint32_t segment) -------------------
# Runs the handler at segment:offset as INT 8 would, with the trap flag
# set, and counts the instructions it executes in its own segment: every
# trap (INT 1) counts one; the first trap outside the segment (in the probe
# it jumps on to) clears the trap flag. zm_probe8 is armed, so the chain
# ends there and comes back here with IRET.
        .globl  ZmCountSteps
ZmCountSteps:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushfw
        cli
        movl    %esp, %cs:zm_trip_esp
        movl    46(%esp), %eax          # offset
        movw    %ax, %cs:zm_step_target
        movl    50(%esp), %eax          # segment
        movw    %ax, %cs:zm_step_target+2
        movw    %ax, %cs:zm_step_segment
        movl    $0, %cs:zm_step_count
        xorw    %ax, %ax
        movw    %ax, %es
        movl    %es:4, %eax             # the INT 1 vector
        movl    %eax, %cs:zm_old_int1
        movw    $zm_step, %es:4
        movw    %cs, %es:6
        movb    $0x08, %cs:zm_armed
        pushfw                          # the frame the probe's IRET comes back through
        pushw   %cs
        pushw   $2f
        pushfw                          # into the handler with TF set, IF clear
        popw    %ax
        orw     $0x0100, %ax
        andw    $0xFDFF, %ax
        pushw   %ax
        pushw   %cs:zm_step_target+2
        pushw   %cs:zm_step_target
        iretw
2:      xorw    %ax, %ax
        movw    %ax, %es
        movl    %cs:zm_old_int1, %eax
        movl    %eax, %es:4
        movl    %cs:zm_trip_esp, %esp
        popfw
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        movl    %cs:zm_step_count, %eax
        retl

zm_step:
        pushw   %bp
        movw    %sp, %bp
        incl    %cs:zm_step_count
        pushw   %ax
        movw    4(%bp), %ax             # the CS of the next instruction
        cmpw    %cs:zm_step_segment, %ax
        je      3f
        andw    $0xFEFF, 6(%bp)         # out of the handler's segment: stop stepping
3:      popw    %ax
        popw    %bp
        iretw

        .data
        .globl  zm_armed, zm_next8, zm_next9, zm_next15, zm_next_later, zm_capture
        .globl  zm_trip_flags, zm_trip_sp
zm_armed:       .byte 0
        .balign 4
zm_next8:       .long 0
zm_next9:       .long 0
zm_next15:      .long 0
zm_next_later:  .long 0
zm_capture:     .fill 52, 1, 0
zm_trip_flags:  .word 0
zm_trip_sp:     .word 0
        .balign 4
zm_trip_esp:    .long 0
zm_trip_ss:     .word 0
        .balign 4
zm_step_target: .long 0
zm_step_segment: .word 0
        .balign 4
zm_step_count:  .long 0
zm_old_int1:    .long 0

        .section .note.GNU-stack, "", @progbits
