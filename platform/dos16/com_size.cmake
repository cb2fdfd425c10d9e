# Prints the size of a freshly linked .COM program: the file, and the memory
# it keeps (counted from the PSP) out of the 64 KB segment: the kept part
# (PSP, start-up and exec code, data, BSS, stack) and the transient part
# (code and read-only data, cmake/dos16.ld). A program that gives its
# transient part back while a child runs keeps only the kept part then, or
# only the stub when its data has a place to go (swap.cpp).
# Run with -DCOM=<file> -DMAP=<linker map>.
file(SIZE ${COM} image)
file(STRINGS ${MAP} lines REGEX
     "^ +0x[0-9a-f]+ +__(stack_top|stack_bottom|bss_start|bss_end|kept_image_end|transient_start|transient_end|transient_drop|stub_end) = ")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +0x([0-9a-f]+) +__([a-z_]+) = ")
    math(EXPR value "0x${CMAKE_MATCH_1}")
    set(${CMAKE_MATCH_2} ${value})
  endif()
endforeach()
get_filename_component(name ${COM} NAME)
if(DEFINED transient_end)
  math(EXPR kept "${kept_image_end} - 256")
  math(EXPR bss "${bss_end} - ${bss_start}")
  math(EXPR stack "${stack_top} - ${stack_bottom}")
  math(EXPR transient "${transient_end} - ${transient_start}")
  math(EXPR free "65536 - ${transient_end}")
  set(during "")
  if(DEFINED transient_drop AND transient_drop EQUAL 1)
    set(during "; while a child runs ${stub_end} bytes, ${stack_top} with its data kept")
  endif()
  message(STATUS "${name}: ${image} bytes on disk; in memory ${transient_end} bytes "
                 "(PSP 256 + kept code and data ${kept} + BSS ${bss} + stack ${stack} "
                 "+ transient ${transient})${during}, ${free} of 65536 left")
else()
  message(STATUS "${name}: ${image} bytes on disk")
endif()
