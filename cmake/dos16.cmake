# Toolchain for the real DOS programs: tiny-model .COM files for a 386 or
# later in real mode, built with the system GCC and GNU ld.
#
#   cmake --preset dos     (or: cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos16.cmake)
#
# The host build (cmake -S . -B build) runs this as its DOS sub-build.
#
# GCC's -m16 emits 32-bit code with operand and address size prefixes, which
# runs in real mode as long as every address stays below 64 KB. The objects
# are linked by ld itself with cmake/dos16.ld into a flat image loaded at 100h.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(AX_DOS16 ON CACHE BOOL "Build the DOS .COM programs" FORCE)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
find_program(AX_DOS16_LD ld REQUIRED)
set(CMAKE_LINKER ${AX_DOS16_LD} CACHE FILEPATH "" FORCE)

# A freestanding target has no C library to link a test program against:
# let CMake's compiler checks stop at compiling.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -march=i386 keeps GCC away from CMOV and other instructions DOSBox's CPU
# lacks; without it a program hangs at the first one.
set(AX_DOS16_FLAGS
    "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -fno-threadsafe-statics -nostdlib -Wall -Wextra -Werror")
string(REPLACE "-fno-exceptions -fno-rtti" "-fno-exceptions" AX_DOS16_C_FLAGS "${AX_DOS16_FLAGS}")
string(REPLACE " -fno-threadsafe-statics" "" AX_DOS16_C_FLAGS "${AX_DOS16_C_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${AX_DOS16_FLAGS}")
set(CMAKE_C_FLAGS_INIT "${AX_DOS16_C_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386 -Wall -Wextra -Werror")

# Every configuration builds the same way: the flags above are the whole story.
foreach(lang C CXX ASM)
  foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_${lang}_FLAGS_${config}_INIT "")
  endforeach()
endforeach()

# The linker script lives next to this file.
set(AX_DOS16_LD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos16.ld CACHE FILEPATH "Linker script of the .COM programs" FORCE)

# Link with ld directly: no C runtime, no libgcc (its 32-bit code would not
# run in real mode), and orphan sections are an error rather than a surprise.
set(AX_DOS16_LINK
    "<CMAKE_LINKER> -m elf_i386 -T ${AX_DOS16_LD_SCRIPT} --orphan-handling=error <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_CXX_LINK_EXECUTABLE "${AX_DOS16_LINK}")
set(CMAKE_C_LINK_EXECUTABLE "${AX_DOS16_LINK}")

set(CMAKE_EXECUTABLE_SUFFIX "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
