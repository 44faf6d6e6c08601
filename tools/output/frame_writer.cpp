// frame_writer.cpp - frames to a sink, directly or through the frame queue.
#include "frame_writer.h"

#include <cstring>

namespace render {

// Passes frames straight to the sink, or through a FrameQueue when the sink takes any order and
// jobs exceeds 1; each buffer() must be followed by its add_buffer() before the next.
FrameWriter::FrameWriter(FrameSink &sink, int jobs, size_t frame_bytes) : sink_(sink), frame_bytes_(frame_bytes) {
  if (sink.any_order() && jobs > 1) queue_ = std::make_unique<FrameQueue>(sink, jobs, frame_bytes);
}

Status FrameWriter::add(const Frame &frame) {
  if (!queue_) return sink_.add(frame);
  uint8_t *slot = queue_->take();
  // finish() joins the threads, so the failure returned is settled.
  if (!slot) return queue_->finish();  // an encoding thread failed
  std::memcpy(slot, frame.rgb, frame_bytes_);
  queue_->give(frame.index, frame.last);
  return {};
}

uint8_t *FrameWriter::buffer() {
  if (queue_) return queue_->take();
  own_.resize(frame_bytes_);
  return own_.data();
}

Status FrameWriter::add_buffer(int index, bool last) {
  if (!queue_) return sink_.add({index, own_.data(), last});
  queue_->give(index, last);
  return {};
}

Status FrameWriter::drain() { return queue_ ? queue_->finish() : Status{}; }

Status FrameWriter::finish() {
  // The sink is completed only if every queued frame succeeded.
  if (Status st = drain(); !st) return st;
  return sink_.finish();
}

}  // namespace render
