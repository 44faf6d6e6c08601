// frame_queue.h - frames handed from the render loop to encoding threads.
//
// The render loop makes frames one after another; a sink that takes them in
// any order encodes them on `workers` threads. Only a few frames are in
// flight at once (two per worker), so memory stays bounded whatever the
// transition's length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sink.h"

namespace render {

class FrameQueue {
 public:
  FrameQueue(FrameSink &sink, int workers, size_t frame_bytes);
  ~FrameQueue();
  FrameQueue(const FrameQueue &) = delete;
  FrameQueue &operator=(const FrameQueue &) = delete;

  // A buffer to fill with the next frame, once one is free; null after an
  // encoding failed.
  uint8_t *take();
  // Queues the buffer last taken as frame `index`.
  void give(int index, bool last);
  // Waits for every queued frame; the first failure of any of them.
  Status finish();

 private:
  struct Item {
    int slot, index;
    bool last;
  };
  void work();

  FrameSink &sink_;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<int> free_;
  std::deque<Item> queued_;
  int taken_ = -1;
  bool closing_ = false;
  Status failure_;
  bool out_of_memory_ = false;  // an encoding thread's, raised again by finish()
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace render
