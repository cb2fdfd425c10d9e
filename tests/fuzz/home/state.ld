/* The fuzz build's program state (state_section.h) as one output section
   with its bounds, inserted into the default layout. */
SECTIONS
{
  .ax_state : {
    __ax_state_begin = .;
    *(.ax.state.data)
    *(.ax.state.bss)
    __ax_state_end = .;
  }
}
INSERT AFTER .data;
