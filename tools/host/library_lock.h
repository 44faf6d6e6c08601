// library_lock.h - the lock around what a loaded library keeps module-wide.
//
// Where the C++ library has threads it is a mutex. A build without threads
// (threads.h) has no other thread to keep out, so there the lock does
// nothing.
#pragma once

#include "threads.h"

#if QEL_HOST_THREADS
#  include <mutex>
#endif

namespace qel::host {

#if QEL_HOST_THREADS
class LibraryLock {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};
#else
class LibraryLock {
 public:
  void lock() {}
  void unlock() {}
};
#endif

// Holds a LibraryLock for its scope.
class Hold {
 public:
  explicit Hold(LibraryLock &lock) : lock_(lock) { lock_.lock(); }
  ~Hold() { lock_.unlock(); }
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;

 private:
  LibraryLock &lock_;
};

}  // namespace qel::host
