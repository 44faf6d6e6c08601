# Flags shared by every target of the project.

# The target processor, named once: QEL_X86 for any x86 (32- or 64-bit),
# QEL_X86_32 for 32-bit x86 alone (the i686 and Windows builds, and a -m32
# build on an x86-64 machine, which keeps the machine's processor name).
set(QEL_X86 OFF)
set(QEL_X86_32 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86|X86)$")
  set(QEL_X86 ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 OR CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86)$")
    set(QEL_X86_32 ON)
  endif()
endif()

# The progress clock must give the same bits on every target, so floating
# point is evaluated in SSE2 registers on x86 (the i686 default, the x87
# unit, would round twice) and never contracted into fused multiply-adds.
set(QEL_FP_FLAGS -ffp-contract=off)
if(QEL_X86_32)
  list(APPEND QEL_FP_FLAGS -msse2 -mfpmath=sse)
endif()

set(QEL_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

add_library(qel_flags INTERFACE)
target_compile_options(qel_flags INTERFACE ${QEL_FP_FLAGS}
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# GCC's -fsanitize=undefined leaves out float-cast-overflow (a double out of
# an integer's range converted to it), which clang's includes: named here so
# both report it.
if(QEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# The sanitizers of a fuzzing build (QEL_FUZZ, src/ and fuzz/): the effects
# and the fuzz target are compiled with them alike.
set(QEL_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
