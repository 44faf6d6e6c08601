// threads.h - whether the host library runs where there are threads.
//
// A build without threads (wasm32 on WASI, where the page is the only
// thread) has neither locks nor thread-local storage with destructors;
// QEL_HOST_THREADS=0 asks for that build anywhere. QEL_HOST_THREAD_LOCAL
// marks a per-thread scratch object: one per thread, or simply one.
#pragma once

#ifndef QEL_HOST_THREADS
#  if defined(__wasi__) && !defined(_REENTRANT)
#    define QEL_HOST_THREADS 0
#  else
#    define QEL_HOST_THREADS 1
#  endif
#endif

#if QEL_HOST_THREADS
#  define QEL_HOST_THREAD_LOCAL thread_local
#else
#  define QEL_HOST_THREAD_LOCAL static
#endif
