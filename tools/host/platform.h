// platform.h - what the target gives the host library: threads and loading
// a module from a file, or neither.
//
// wasm32 (WASI) has neither: its C++ library is built without threads, and
// there is no dlopen, so the effects are linked in (Module::open_linked).
// There one program runs one thread, and the host's lock around the
// library's module-wide MaskFade state has nothing to keep apart: Lock is
// then a type that does nothing, with the same use as std::mutex.
#pragma once

#if defined(__wasi__)
#define QEL_HOST_THREADS 0
#define QEL_HOST_LOADS_FILES 0
#else
#define QEL_HOST_THREADS 1
#define QEL_HOST_LOADS_FILES 1
#endif

#if QEL_HOST_THREADS
#include <mutex>
#endif

namespace qel::host {

#if QEL_HOST_THREADS
using Lock = std::mutex;
using Hold = std::lock_guard<std::mutex>;
#else
struct Lock {};
struct [[nodiscard]] Hold {
  explicit Hold(Lock &) {}
};
#endif

}  // namespace qel::host
