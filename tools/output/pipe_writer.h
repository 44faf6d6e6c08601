// pipe_writer.h - frames written to a descriptor on a thread of their own.
//
// An encoder reading a pipe takes frames at its own pace; whoever makes
// them should not wait on every write. The maker fills one of a few buffers
// and hands it on; the writer's thread writes the buffers in order while the
// next frames are made. Memory stays bounded: `slots` frames at most are made
// ahead.
//
//   PipeWriter w(fd, frame_bytes);
//   uint8_t *b = w.take();     // null once a write failed
//   ... fill b ...; w.give();
//   bool ok = w.finish();      // everything written (false: a write failed)
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

class PipeWriter {
 public:
  PipeWriter(int fd, size_t frame_bytes, int slots = 3);
  // Stops the thread after its current write; the caller ends the reader
  // first when that write may never end.
  ~PipeWriter();
  PipeWriter(const PipeWriter &) = delete;
  PipeWriter &operator=(const PipeWriter &) = delete;

  // A free buffer of frame_bytes, once one is; null after a write failed.
  uint8_t *take();
  // Queues the buffer last taken.
  void give();
  // Waits until every queued buffer is written and ends the thread; false
  // when a write failed (the reader stopped reading).
  bool finish();

 private:
  void work();

  int fd_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<int> free_;
  std::deque<int> queued_;  // slots, in order
  int taken_ = -1;
  bool closing_ = false, failed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace render
