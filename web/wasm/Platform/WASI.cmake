# CMake 3.25 has no platform file for WASI; this one makes it a static-only
# platform whose executables are .wasm modules. Found through the module path
# that cmake/wasm32-wasi.cmake sets.
set(WASI 1)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")
set(CMAKE_STATIC_LIBRARY_PREFIX "lib")
set(CMAKE_STATIC_LIBRARY_SUFFIX ".a")
