# Prints the size of a freshly linked .COM program: the file, and the memory
# it keeps (image, BSS and stack, counted from the PSP) out of the 64 KB
# segment. Run with -DCOM=<file> -DMAP=<linker map>.
file(SIZE ${COM} image)
file(STRINGS ${MAP} lines REGEX "^ +0x[0-9a-f]+ +__(stack_top|stack_bottom|bss_start|bss_end) = ")
set(top "?")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +0x([0-9a-f]+) +__([a-z_]+) = ")
    math(EXPR value "0x${CMAKE_MATCH_1}")
    set(${CMAKE_MATCH_2} ${value})
  endif()
endforeach()
get_filename_component(name ${COM} NAME)
if(DEFINED stack_top)
  math(EXPR bss "${bss_end} - ${bss_start}")
  math(EXPR stack "${stack_top} - ${stack_bottom}")
  math(EXPR free "65536 - ${stack_top}")
  message(STATUS "${name}: ${image} bytes on disk; in memory ${stack_top} bytes "
                 "(PSP 256 + image ${image} + BSS ${bss} + stack ${stack}), ${free} of 65536 left")
else()
  message(STATUS "${name}: ${image} bytes on disk")
endif()
