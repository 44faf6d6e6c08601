# Fails unless the Windows module DLL exports exactly the five entry points,
# undecorated (__cdecl), by name at ordinals 1 to 5, and imports nothing but
# the system's own DLLs (KERNEL32 and the C runtime).
#
#   cmake -DDLL=path/QEL_EffectDLL.dll [-DOBJDUMP=i686-w64-mingw32-objdump] -P check_dll.cmake
if(NOT OBJDUMP)
  set(OBJDUMP i686-w64-mingw32-objdump)
endif()
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${err}")
endif()
if(NOT dump MATCHES "file format pei-i386")
  message(FATAL_ERROR "${DLL} is not a 32-bit x86 PE image")
endif()

# Exports. objdump prints the name table with the ordinal less the base:
#   Export Address Table -- Ordinal Base 1
#   [Ordinal/Name Pointer] Table
#   	[   3] Effect
if(NOT dump MATCHES "Export Address Table -- Ordinal Base ([0-9]+)")
  message(FATAL_ERROR "${DLL} has no export table")
endif()
set(base ${CMAKE_MATCH_1})
if(NOT dump MATCHES "\n[ \t]*Name[ \t]+[0-9a-fA-F]+[ \t]+([^\r\n]+)")
  message(FATAL_ERROR "${DLL}: no module name in the export table")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "QEL_EffectDLL.dll")
  message(FATAL_ERROR "${DLL}: export table names the module '${CMAKE_MATCH_1}', expected QEL_EffectDLL.dll")
endif()
if(NOT dump MATCHES "Export Address Table[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "${DLL}: no export count")
endif()
math(EXPR slots "0x${CMAKE_MATCH_1}")

string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
string(SUBSTRING "${dump}" ${at} -1 names_part)
string(REGEX REPLACE "\n[ \t]*\n.*" "" names_part "${names_part}")  # up to the blank line
# Newer objdumps print the biased ordinal and say so in the heading.
set(biased OFF)
if(names_part MATCHES "^[^\n]*Ordinal Base")
  set(biased ON)
endif()
string(REGEX MATCHALL "\\[ *-?[0-9]+\\] [^\r\n]+" entries "${names_part}")
set(found "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *(-?[0-9]+)\\] (.+)" _ "${entry}")
  set(ordinal ${CMAKE_MATCH_1})
  if(NOT biased)
    math(EXPR ordinal "${ordinal} + ${base}")
  endif()
  list(APPEND found "${ordinal}:${CMAKE_MATCH_2}")
endforeach()
list(SORT found COMPARE NATURAL)
set(expected 1:GetDllName 2:GetDllNames 3:InitEffect 4:Effect 5:EndEffect)
if(NOT found STREQUAL expected OR NOT slots EQUAL 5)
  message(FATAL_ERROR "${DLL} exports [${found}] in ${slots} slots, expected exactly [${expected}]")
endif()
message(STATUS "exports: ${found}")

# Imports: the system's DLLs only; a compiler runtime DLL (libgcc_s_*,
# libstdc++-6, libwinpthread-1) would have to ship beside the module.
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
set(imported "")
set(foreign "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  list(APPEND imported "${name}")
  string(TOLOWER "${name}" lower)
  if(NOT lower MATCHES "^(kernel32|msvcrt|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    list(APPEND foreign "${name}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${DLL} imports [${foreign}]; only KERNEL32 and the C runtime are allowed (all imports: [${imported}])")
endif()
message(STATUS "imports: ${imported}")
