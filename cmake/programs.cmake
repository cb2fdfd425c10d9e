# ax_add_program(<name> <COMNAME> <sources...>)
#
# Program code is the same for every build; only the platform home differs.
#   host:  <name>_code (object library), ${AX_OUTPUT_DIR}/<name> linked with
#          the posix home; tests link <name>_code with the sim home.
#   dos16: ${AX_OUTPUT_DIR}/<COMNAME>.COM through ax_add_com (platform/dos16).
# Program code keeps its texts in UTF-8 source and runs with them in
# Shift-JIS, as the AX machine shows them.
set(AX_PROGRAM_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
set(AX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# ax_program_code(<name> <sources...>)
#
# The host's two object libraries of a program: <name>_code, and
# <name>_code_checked, the same code with the address and undefined-behaviour
# sanitizers for the tests (a write past any of the program's fixed buffers
# fails them).
function(ax_program_code name)
  foreach(variant "" "_checked")
    add_library(${name}_code${variant} OBJECT ${ARGN})
    target_compile_options(${name}_code${variant} PRIVATE ${AX_PROGRAM_FLAGS})
    target_include_directories(${name}_code${variant} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                             ${CMAKE_SOURCE_DIR}/platform/include)
  endforeach()
  target_compile_options(${name}_code_checked PRIVATE ${AX_SANITIZE_FLAGS})
endfunction()

function(ax_add_program name comname)
  if(AX_DOS16)
    ax_add_com(${name} ${comname} ${ARGN})
    return()
  endif()
  ax_program_code(${name} ${ARGN})
  add_executable(${name} $<TARGET_OBJECTS:${name}_code>)
  target_link_libraries(${name} PRIVATE posix_home platform_common)
  # Hardened as distributions build programs: relocations read-only and
  # bound at start. The C++ runtime linked in: binding all of libstdc++'s
  # relocations at every start took a third of a short run's time (a
  # search through a file that is mostly a hole, `tovani --version`).
  target_link_options(${name} PRIVATE -Wl,-z,relro,-z,now -static-libstdc++ -static-libgcc)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${AX_OUTPUT_DIR})
endfunction()

# ax_add_resident_program(<name> <COMNAME> [PARAGRAPHS <n>]
#                         RESIDENT <sources...> INSTALLER <sources...>)
#
# A terminate-and-stay-resident program. RESIDENT sources make the part that
# stays in memory (interrupt handlers and the state they share), INSTALLER
# sources the rest. PARAGRAPHS bounds what the resident copy keeps, PSP
# included: the DOS build fails beyond it.
#   host:  <name>_code and <name>_code_checked for the tests on the sim home;
#          no Linux program (a resident DOS program has no Linux form).
#   dos16: ${AX_OUTPUT_DIR}/<COMNAME>.COM through ax_add_resident_com
#          (platform/dos16): the resident part first in the image, checked to
#          refer to nothing outside it.
function(ax_add_resident_program name comname)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "PARAGRAPHS" "RESIDENT;INSTALLER")
  if(AX_DOS16)
    set(bound)
    if(arg_PARAGRAPHS)
      set(bound PARAGRAPHS ${arg_PARAGRAPHS})
    endif()
    ax_add_resident_com(${name} ${comname} ${bound} RESIDENT ${arg_RESIDENT}
                        INSTALLER ${arg_INSTALLER})
    return()
  endif()
  ax_program_code(${name} ${arg_RESIDENT} ${arg_INSTALLER})
endfunction()
