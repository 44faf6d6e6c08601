// overlay.cpp - MaskFade's TO, kept for the bytes it was made from.
#include "overlay.h"

namespace qel_gst {

// Blocks are compared by address and in order, not by content, so equal bytes in two separate
// memories count as different. A buffer without memory matches nothing, not even itself.
bool same_memory(GstBuffer *a, GstBuffer *b) {
  const guint n = gst_buffer_n_memory(a);
  if (n == 0 || n != gst_buffer_n_memory(b)) return false;
  for (guint i = 0; i < n; ++i)
    if (gst_buffer_peek_memory(a, i) != gst_buffer_peek_memory(b, i)) return false;
  return true;
}

Picture KeyedOverlay::ready(const Plan &plan, GstBuffer *buffer, Picture to) {
  if (buffer && buffer_ && same_memory(buffer, buffer_) && to.bits == to_.bits && to.pitch == to_.pitch &&
      plan.format == format_ && plan.width == width_ && plan.height == height_ && plan.keying == keying_ &&
      plan.key_value == key_value_)
    return made_;
  // This comes before the new pass because made_ may point into scratch_, which that pass can
  // resize and overwrite.
  release();
  made_ = overlay_for_key(plan.format, plan.keying, plan.key_value, to, plan.width, plan.height, scratch_);
  // buffer_ stays null here, so the test above fails on the next call and no stale answer is
  // reused.
  if (!buffer) return made_;  // nothing to hold: made again next time
  buffer_ = gst_buffer_ref(buffer);
  to_ = to;
  format_ = plan.format;
  width_ = plan.width, height_ = plan.height;
  keying_ = plan.keying;
  key_value_ = plan.key_value;
  return made_;
}

void KeyedOverlay::release() {
  if (buffer_) gst_buffer_unref(buffer_);
  buffer_ = nullptr;
  to_ = made_ = {};
}

}  // namespace qel_gst
