// frame_writer.h - the one output loop's end: frames handed to a sink in
// order, one by one, or, for a sink that encodes frames in any order (PNG
// sequences, sheets), through the frame queue's encoding threads.
//
//   FrameWriter out(sink, jobs, frame_bytes);
//   for each frame: out.add({index, rgb, last})   (or fill out.buffer(), then out.add_buffer(index, last))
//   out.finish();                                  // every frame encoded, the output in place
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frame_queue.h"
#include "sink.h"

namespace render {

class FrameWriter {
 public:
  FrameWriter(FrameSink &sink, int jobs, size_t frame_bytes);
  // The frame: copied into the queue's buffer when there is a queue.
  Status add(const Frame &frame);
  // A buffer of one frame's R, G, B to fill, then add_buffer(); null once
  // an encoding thread failed (finish() says how).
  uint8_t *buffer();
  Status add_buffer(int index, bool last);
  // Waits for the encoding threads: the first failure of any frame.
  Status drain();
  // After the last frame: drain(), then the sink's output completed.
  Status finish();
  // A run that failed: the encoding threads stop, nothing is completed.
  void abandon() { queue_.reset(); }

 private:
  FrameSink &sink_;
  size_t frame_bytes_;
  std::unique_ptr<FrameQueue> queue_;
  std::vector<uint8_t> own_;
};

}  // namespace render
