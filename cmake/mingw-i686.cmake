# 32-bit Windows, cross-compiled with Debian's mingw-w64 (i686). The module is
# the drop-in QEL_EffectDLL.dll: the records have their external layout here.
#
# The win32 threads variant of the compilers is used: the library starts no
# thread, and that variant links libgcc and libstdc++ statically without
# pulling in libwinpthread, so the DLL needs nothing but KERNEL32 and msvcrt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QEL_MINGW_PREFIX i686-w64-mingw32)

find_program(QEL_MINGW_CC NAMES ${QEL_MINGW_PREFIX}-gcc-win32 ${QEL_MINGW_PREFIX}-gcc REQUIRED)
find_program(QEL_MINGW_CXX NAMES ${QEL_MINGW_PREFIX}-g++-win32 ${QEL_MINGW_PREFIX}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${QEL_MINGW_CC})
set(CMAKE_CXX_COMPILER ${QEL_MINGW_CXX})
set(CMAKE_RC_COMPILER ${QEL_MINGW_PREFIX}-windres)

# Same floating point as the 32-bit Linux build (cmake/flags.cmake adds these
# to every target as well; here they also reach the compiler checks).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${QEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
