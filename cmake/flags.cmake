# Flags shared by every target of the project.
#
# The progress clock must give the same bits on every target, so floating
# point is evaluated in SSE2 registers on x86 (the i686 default, the x87
# unit, would round twice) and never contracted into fused multiply-adds.
set(QEL_FP_FLAGS -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86")
  list(APPEND QEL_FP_FLAGS -msse2 -mfpmath=sse)
endif()

set(QEL_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

add_library(qel_flags INTERFACE)
target_compile_options(qel_flags INTERFACE ${QEL_FP_FLAGS}
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

if(QEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
