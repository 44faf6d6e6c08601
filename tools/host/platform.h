// platform.h - whether the target can load a module from a file.
//
// wasm32 (WASI) has no dlopen: there the effects are linked into the program
// (Module::open_linked). Whether the target has threads, and so whether the
// lock around MaskFade's module-wide state does anything, is library_lock.h's.
#pragma once

#if defined(__wasi__)
#define QEL_HOST_LOADS_FILES 0
#else
#define QEL_HOST_LOADS_FILES 1
#endif
