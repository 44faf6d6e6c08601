// guarded.h - host memory that faults the moment anyone steps outside it.
//
// A GuardedBlock is an anonymous mapping of whole pages with one
// inaccessible page on each side. The block's bytes sit either at the start
// of the accessible pages (an underrun faults at once) or at their end (an
// overrun faults at once); the other end has a few bytes of slack that the
// caller fills with a pattern and checks. The library may only touch what it
// was given, so both kinds of trespass are caught: by the fault, or by the
// pattern.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qel_fuzz {

inline size_t page_size() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

class GuardedBlock {
 public:
  GuardedBlock() = default;
  GuardedBlock(const GuardedBlock &) = delete;
  GuardedBlock &operator=(const GuardedBlock &) = delete;
  ~GuardedBlock() { release(); }

  // `bytes` of data; at_front puts them at the start of the accessible pages,
  // otherwise their end touches the back guard (start rounded down to
  // `align`, a power of two, so records with pointers stay aligned).
  void allocate(size_t bytes, bool at_front, size_t align = 1) {
    release();
    const size_t page = page_size();
    span_size_ = (bytes + page - 1) / page * page;
    if (span_size_ == 0) span_size_ = page;
    map_size_ = span_size_ + 2 * page;
    void *m = mmap(nullptr, map_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      std::perror("mmap");
      std::abort();
    }
    map_ = static_cast<uint8_t *>(m);
    if (mprotect(map_ + page, span_size_, PROT_READ | PROT_WRITE) != 0) {
      std::perror("mprotect");
      std::abort();
    }
    offset_ = at_front ? 0 : ((span_size_ - bytes) & ~(align - 1));
  }

  uint8_t *data() const { return span() + offset_; }  // the block's first byte
  uint8_t *span() const { return map_ + page_size(); }  // every accessible byte
  size_t span_size() const { return span_size_; }

 private:
  void release() {
    if (map_ != nullptr) munmap(map_, map_size_);
    map_ = nullptr;
  }
  uint8_t *map_ = nullptr;
  size_t map_size_ = 0, span_size_ = 0, offset_ = 0;
};

// One inaccessible page for pointers that an effect must never follow.
inline void *poison_page() {
  static void *page = [] {
    void *m = mmap(nullptr, page_size(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    return m;
  }();
  return page;
}

}  // namespace qel_fuzz
