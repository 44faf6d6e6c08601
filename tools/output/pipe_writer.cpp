// pipe_writer.cpp - the writer's thread and its few buffers.
#include "pipe_writer.h"

#include "child_process.h"

namespace render {

// Slot numbers circulate under one mutex: take() moves one from free_ to taken_, give() queues it,
// and the thread in work() writes that buffer to the descriptor and puts the slot back in free_.
// One condition variable wakes both sides. A failed write sets failed_ for good and ends the
// thread, and take() then returns null.
PipeWriter::PipeWriter(int fd, size_t frame_bytes, int slots) : fd_(fd) {
  for (int i = 0; i < slots; ++i) {
    buffers_.emplace_back(frame_bytes);
    free_.push_back(i);
  }
  thread_ = std::thread([this] { work(); });
}

PipeWriter::~PipeWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint8_t *PipeWriter::take() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return nullptr;
  taken_ = free_.back();
  free_.pop_back();
  return buffers_[static_cast<size_t>(taken_)].data();
}

void PipeWriter::give() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(taken_);
    taken_ = -1;
  }
  changed_.notify_all();
}

bool PipeWriter::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A slot being written is in neither list, so an empty queue alone does not prove its bytes
    // are out. A slot taken but not given keeps this waiting.
    changed_.wait(lock, [this] { return failed_ || (queued_.empty() && free_.size() == buffers_.size()); });
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  return !failed_;
}

void PipeWriter::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
    if (queued_.empty()) return;  // closing, nothing left
    const int slot = queued_.front();
    queued_.pop_front();
    // Unlocked during the write, so take() and give() can go on meanwhile.
    lock.unlock();
    const std::vector<uint8_t> &b = buffers_[static_cast<size_t>(slot)];
    const bool ok = write_all(fd_, b.data(), b.size());
    lock.lock();
    free_.push_back(slot);
    if (!ok) {
      failed_ = true;
      queued_.clear();
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

}  // namespace render
