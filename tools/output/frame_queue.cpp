// frame_queue.cpp - a bounded pool of frame buffers and the threads that
// encode them.
#include "frame_queue.h"

#include <new>

namespace render {

FrameQueue::FrameQueue(FrameSink &sink, int workers, size_t frame_bytes) : sink_(sink) {
  const int slots = 2 * workers;
  buffers_.assign(static_cast<size_t>(slots), std::vector<uint8_t>(frame_bytes));
  for (int i = slots - 1; i >= 0; --i) free_.push_back(i);
  // As many threads as the system will start: one it refuses (its memory
  // or thread limit) would end the program as an exception here.
  for (int i = 0; i < workers; ++i) {
    try {
      threads_.reserve(static_cast<size_t>(workers));
      threads_.emplace_back([this] { work(); });
    } catch (const std::exception &) {
      break;
    }
  }
  if (threads_.empty()) failure_ = Status::error("cannot start a thread to encode the frames");
}

FrameQueue::~FrameQueue() {
  try {
    (void)finish();
  } catch (const std::bad_alloc &) {  // the run has already failed
  }
}

uint8_t *FrameQueue::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty() || !failure_; });
  if (!failure_) return nullptr;
  taken_ = free_.back();
  free_.pop_back();
  return buffers_[static_cast<size_t>(taken_)].data();
}

void FrameQueue::give(int index, bool last) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back({taken_, index, last});
  taken_ = -1;
  changed_.notify_all();
}

void FrameQueue::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queued_.empty() || closing_; });
    if (queued_.empty()) return;
    Item item = queued_.front();
    queued_.pop_front();
    Status st;
    if (failure_) {  // after a failure the remaining frames are dropped
      lock.unlock();
      // An exception would end the program from this thread: memory
      // running out fails the run like any other failure.
      try {
        st = sink_.add({item.index, buffers_[static_cast<size_t>(item.slot)].data(), item.last});
      } catch (const std::bad_alloc &) {
        st = Status::error("out of memory while encoding frame " + std::to_string(item.index + 1));
        out_of_memory_ = true;
      }
      lock.lock();
    }
    if (!st && failure_) failure_ = st;
    free_.push_back(item.slot);
    changed_.notify_all();
  }
}

Status FrameQueue::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  for (auto &t : threads_)
    if (t.joinable()) t.join();
  // Raised in this thread, where the run's one line for it is written.
  if (out_of_memory_) {
    out_of_memory_ = false;
    throw std::bad_alloc();
  }
  return failure_;
}

}  // namespace render
