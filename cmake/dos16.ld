/* Memory image of a tiny-model .COM program.
 *
 * One 64 KB segment holds everything: CS = DS = ES = SS = the PSP's segment.
 * Offsets 0..FFh are the PSP; the file is loaded at 100h and holds text,
 * read-only data and data; BSS and the stack follow in memory only.
 *
 *   100h   .entry            a jump to the start-up code (first bytes of the file)
 *   103h   .resident.place.* the pieces of a resident part that keep a fixed
 *                            order (AX_RESIDENT_PLACE), sorted by name
 *          .resident.*       code and data of a resident part, kept by a TSR
 *                            up to __resident_end
 *          .text, .rodata, .init_array, .data
 *          .bss              cleared by the start-up code
 *          stack             __stack_size bytes (default 4 KB), top __stack_top
 *
 * __mem_paragraphs is what the start-up code keeps of its memory block; the
 * rest goes back to DOS for child programs.
 */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

PROVIDE(__stack_size = 0x1000);
/* The most a resident copy may keep, PSP included (ax_add_resident_com's
 * PARAGRAPHS): by default the whole segment. */
PROVIDE(__resident_limit = 0x10000);

SECTIONS
{
  . = 0x100;

  .text : {
    KEEP(*(.entry))
    __resident_start = .;
    KEEP(*(SORT_BY_NAME(.resident.place.*)))
    KEEP(*(.resident.text .resident.text.*))
    KEEP(*(.resident.data .resident.data.*))
    KEEP(*(.resident .resident.*))
    __resident_end = .;
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
    *(.text.unlikely .text.unlikely.*)
    *(.text .text.*)
  }

  .rodata : {
    *(.rodata .rodata.*)
  }

  .init_array : {
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }

  .data : {
    *(.data .data.*)
    *(.data.rel.ro .data.rel.ro.*)
  }
  __image_end = .;

  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
    /* The stack is reserved here, in the same section: a section of its own
     * with no input would be placed at the start of BSS. */
    . = ALIGN(16);
    __stack_bottom = .;
    . += __stack_size;
    __stack_top = .;
  }
  __mem_paragraphs = (__stack_top + 15) >> 4;

  /DISCARD/ : {
    *(.eh_frame .eh_frame.* .eh_frame_hdr)
    *(.comment)
    *(.note .note.*)
    *(.debug .debug.* .debug_* .line .stab .stabstr .gnu.attributes)
    *(.fini_array .fini_array.* .dtors .dtors.*)
  }
}

/* SP must stay inside the segment: the top of the stack is at most FFF0h, so
 * that 32-bit address arithmetic on ESP never leaves the first 64 KB. */
ASSERT(__stack_top <= 0xFFF0,
       "program image + BSS + stack exceed the 64 KB segment of a .COM program")
ASSERT(__bss_start >= __image_end, "BSS overlaps the image")
ASSERT(__resident_end <= __resident_limit,
       "the resident part is larger than the paragraphs its program may keep")
ASSERT(__resident_start == 0x103, "the start jump is not 3 bytes: the resident part moved")
