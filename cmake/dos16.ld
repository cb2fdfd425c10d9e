/* Memory image of a tiny-model .COM program.
 *
 * One 64 KB segment holds everything: CS = DS = ES = SS = the PSP's segment.
 * Offsets 0..FFh are the PSP; the file is loaded at 100h. In memory:
 *
 *   100h   .entry            a jump to the start-up code (first bytes of the file)
 *   103h   .resident.place.* the pieces of a resident part that keep a fixed
 *                            order (AX_RESIDENT_PLACE), sorted by name
 *          .resident.*       code and data of a resident part, kept by a TSR
 *                            up to __resident_end
 *          .kept             exec and break handlers (start.S) and their
 *                            texts
 *          .data             every writable object with a value
 *          .startup          the start-up code, at the bottom of the exec
 *                            stack (__exec_stack_size bytes): it runs once,
 *                            before the exec stack is ever used
 *   __stub_end               the stub: what stays while a child runs when the
 *                            data is out (swap.cpp)
 *          .bss              cleared by the start-up code
 *          stack             __stack_size bytes (default 4 KB), top __stack_top
 *   __transient_start        .transient: all other code and read-only data
 *                            (.text, .rodata, .init_array), to __transient_end
 *
 * Everything below __stack_top is the kept part: all the program's state.
 * The transient part above it never changes while the program runs, so a
 * program that asks for it (--defsym=__transient_drop=1) gives that memory
 * back to DOS while a child runs and reads it again from its own .COM file
 * afterwards (start.S, AxDosExec); the child gets the difference. Such a
 * program has an exec stack, and where it found a place for its data at the
 * start (XMS, EMS, a swap file: swap.cpp), it keeps only the stub while a
 * child runs: BSS and the stack go out and come back after the child, once
 * the transient part is back (the code that brings them back is in it).
 *
 * In the file the transient part follows the start-up code directly (its
 * load address __transient_load); the start-up code moves it up into place
 * before it clears BSS, which lies where the part was loaded.
 *
 * __mem_paragraphs is what the start-up code keeps of its memory block (16
 * bytes more than the image needs, where the stack DOS started the program
 * with may lie while the transient part is moved); the rest goes back to
 * DOS for child programs. __kept_paragraphs is what stays while a child runs
 * when only the transient part goes, __stub_paragraphs when the data goes too.
 */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

PROVIDE(__stack_size = 0x1000);
/* The most a resident copy may keep, PSP included (ax_add_resident_com's
 * PARAGRAPHS): by default the whole segment. */
PROVIDE(__resident_limit = 0x10000);
/* 1: the transient part is given back while a child runs. */
PROVIDE(__transient_drop = 0);
/* The stack AxDosExec runs on while the data is out: in the stub, for a
 * program that gives memory back. While the child runs it holds only what
 * DOS pushed at the exec; before and after, the swap and the reading back,
 * DOS's and the XMS and EMS drivers' calls and interrupt handlers. */
PROVIDE(__exec_stack_size = __transient_drop != 0 ? 0x200 : 0);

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
    KEEP(*(.kept .kept.*))
  }

  .data : {
    *(.data .data.*)
    *(.data.rel.ro .data.rel.ro.*)
    . = ALIGN(2);
  }

  .startup : {
    __exec_stack_bottom = .;
    KEEP(*(.startup))
    . = ALIGN(2);
  }
  __kept_image_end = .;

  .bss (NOLOAD) : {
    . = MAX(., __exec_stack_bottom + __exec_stack_size);
    . = ALIGN(16);
    __exec_stack_top = .;
    __stub_end = .;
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
    . = ALIGN(16);
    __stack_top = .;
  }

  .transient __stack_top : AT(__kept_image_end) {
    __transient_start = .;
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
    *(.text.unlikely .text.unlikely.*)
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    . = ALIGN(4);                 /* the sums go by double words */
    __transient_end = .;
  }
  __transient_load = LOADADDR(.transient);
  __transient_bytes = __transient_end - __transient_start;
  __image_end = __transient_load + __transient_bytes;
  __mem_paragraphs = (__transient_end + 16 + 15) >> 4;
  __kept_paragraphs = __stack_top >> 4;
  __stub_paragraphs = __stub_end >> 4;
  /* For start.S, which can add no two symbols: */
  __transient_words = __transient_bytes / 2;
  __transient_dwords = __transient_bytes / 4;
  __transient_last = __transient_end - 2;                 /* its last word, in place */
  __transient_load_last = __image_end - 2;                /* and as loaded */
  __transient_file_offset = __transient_load - 0x100;     /* where the file holds it */
  __kept_words = __stack_top / 2;
  __stub_words = __stub_end / 2;
  __stub_words_from_tail = (__stub_end - 0x80) / 2;      /* the stub from the PSP's tail on */

  /DISCARD/ : {
    *(.eh_frame .eh_frame.* .eh_frame_hdr)
    *(.comment)
    *(.note .note.*)
    *(.debug .debug.* .debug_* .line .stab .stabstr .gnu.attributes)
    *(.fini_array .fini_array.* .dtors .dtors.*)
  }
}

/* SP must stay inside the segment: the top of the stack is at most FFF0h, so
 * that 32-bit address arithmetic on ESP never leaves the first 64 KB; the
 * transient part above it, and the 16 bytes after it, end there too. */
ASSERT(__transient_end + 16 <= 0xFFF0,
       "program image + BSS + stack exceed the 64 KB segment of a .COM program")
ASSERT(__bss_start >= __kept_image_end, "BSS overlaps the image")
ASSERT(__transient_start > __transient_load, "the transient part is not moved up")
ASSERT(__resident_end <= __resident_limit,
       "the resident part is larger than the paragraphs its program may keep")
ASSERT(__resident_start == 0x103, "the start jump is not 3 bytes: the resident part moved")
