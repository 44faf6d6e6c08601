# wasm32 with WASI: Debian's clang 14, lld and wasi-libc (multiarch layout:
# headers in /usr/include/wasm32-wasi, libraries in /usr/lib/wasm32-wasi),
# with libc++ and the compiler runtime for wasm32. The records keep their
# 72-byte 32-bit layout here, since wasm32 pointers are 4 bytes.
#
# The module has no entry point: a page instantiates it and calls the five
# functions. The only import is the calendar clock (WASI clock_time_get),
# which the page supplies.
set(CMAKE_SYSTEM_NAME WASI)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/../web/wasm)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(QEL_WASM_TRIPLE wasm32-wasi)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_C_COMPILER_TARGET ${QEL_WASM_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QEL_WASM_TRIPLE})

# A module, not a command: no _start, no crt1, nothing runs at load.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles -Wl,--no-entry -fuse-ld=lld")

# Compiler checks link an executable, which needs a main; test a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
