// frame_tb_scroll.cpp - TBScroll's frame at t, every output row written once.
//
// TBScroll copies whole rows of TO, and which rows hangs on the picture's
// height (the cascade's steps, the blinds' bands from row 0), not on what a
// row holds or how long it is. So the same call on a picture one byte wide
// and as high tells which rows the frame takes from TO: the library then
// copies those into the output, and FROM's rows go into the others alone,
// instead of FROM over the whole output first.
#include <cstring>
#include <vector>

#include "qel/transition.h"

namespace qel {

void ViewTransition::draw_whole_rows(const EffectContext &r, const Landing &l, const Views &v,
                                     size_t from_bytes) const {
  // Rows 0 ... height - 1 of the probe's output, then its TO: one byte each.
  std::vector<uint8_t> probe(2 * static_cast<size_t>(height_), 0);
  std::memset(probe.data() + height_, 1, static_cast<size_t>(height_));
  EffectContext p = r;
  p.dstBits = probe.data(), p.srcBits = probe.data() + height_;
  p.dstPitch = p.srcPitch = 1;
  p.elapsed = l.elapsed[0];
  module_->effect(p);

  EffectContext c = r;
  set_pictures(c, v);
  c.elapsed = l.elapsed[0];
  module_->effect(c);
  for (int y = 0; y < height_; ++y)
    if (!probe[static_cast<size_t>(y)])
      std::memmove(v.out.bits + static_cast<ptrdiff_t>(y) * v.out.pitch,
                   v.from.bits + static_cast<ptrdiff_t>(y) * v.from.pitch, from_bytes);
}

}  // namespace qel
