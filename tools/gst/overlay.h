// overlay.h - MaskFade's TO as the library must see it, made once for each
// TO buffer.
//
// Making TO ready for the colour key (layouts.h) reads the whole of TO and,
// where a pixel would fool the key, copies it: a frame's worth of memory
// traffic beside the frame itself. A still picture (imagefreeze) or a
// stream slower than the output hands the element the same bytes frame
// after frame (in a new buffer each time, around the same memory), so the
// answer is kept while the element holds a reference to the buffer it was
// made from. Memory held by more than one buffer is written by no one (a
// writer gets a copy of it), so those bytes stay the ones looked at.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <vector>

#include "layouts.h"
#include "plan.h"

namespace qel_gst {

// Whether two buffers hold the same memory blocks: imagefreeze, a tee or a
// repeated frame hand on a new buffer each time around the same bytes.
// While a reference to one of them is held, those bytes stay as they are.
bool same_memory(GstBuffer *a, GstBuffer *b);

class KeyedOverlay {
 public:
  KeyedOverlay() = default;
  KeyedOverlay(const KeyedOverlay &) = delete;
  KeyedOverlay &operator=(const KeyedOverlay &) = delete;
  ~KeyedOverlay() { release(); }

  // TO as `plan`'s MaskFade must see it: `to` (the bytes of `buffer`) itself
  // or a copy made for the key, reused while the buffer's memory, the bytes'
  // place and the plan agree with the last call's.
  Picture ready(const Plan &plan, GstBuffer *buffer, Picture to);
  // Lets go of the buffer held (the element stops, or is freed).
  void release();

 private:
  GstBuffer *buffer_ = nullptr;  // a reference of ours, or null
  Picture to_{};                 // what was asked for: buffer_'s bytes
  Picture made_{};               // the answer: to_ or scratch_
  GstVideoFormat format_ = GST_VIDEO_FORMAT_UNKNOWN;
  int width_ = 0, height_ = 0;
  bool keying_ = false;
  uint32_t key_value_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace qel_gst
