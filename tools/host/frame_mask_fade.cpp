// frame_mask_fade.cpp - MaskFade's frame at t drawn in bands of rows.
//
// Copying FROM over the whole output and then making the two drawing calls
// (one per row parity) sends the output through the cache three times, and
// at 1920 x 1080 and above a frame does not stay in the nearer caches
// between the passes. A band of rows does: FROM's rows of the band are
// copied, and the same calls are made on the band alone, a picture whose
// rows are the frame's rows from the band's first on, with the same pitches
// and fewer rows. That draws the band exactly as the whole frame would: a
// MaskFade row depends on its own pixels, its mask row (the band's MaskImage
// starts at the band's first row) and its parity (which an even first row
// keeps). Each band has its calls in pairs, so the library's row parity
// ends where it began. An effect the host does not know goes whole.
#include <algorithm>
#include <cstring>

#include "pixel_rows.h"
#include "qel/transition.h"

namespace qel {

namespace {

// The output rows of a band, about a quarter of the second-level cache of
// today's processors: the band's FROM, TO, mask and output then stay there
// from the copy to the last call.
constexpr size_t kBandBytes = 128 * 1024;

}  // namespace

const MaskImage *ViewTransition::mask_from_row(int y) const {
  if (mask_pitch_ == width_ && y > 0) return nullptr;
  return reinterpret_cast<const MaskImage *>(reinterpret_cast<const uint8_t *>(mask_storage_.data()) +
                                             static_cast<size_t>(mask_pitch_) * y);
}

void ViewTransition::draw_in_bands(const EffectContext &r, const Landing &l, const Views &v,
                                   size_t from_bytes) const {
  // Rows per band, a multiple of `unit`: bands start on even rows, or there
  // is a single band.
  const int unit = kind_ == EffectKind::mask_fade && mask_from_row(2) ? 2 : height_;
  const size_t row_bytes = static_cast<size_t>(width_) * (depth_ / 8);
  const int fitting = static_cast<int>(std::min<size_t>(kBandBytes / row_bytes, static_cast<size_t>(height_)));
  const int rows = std::max(unit, fitting / unit * unit);
  const int passes = kind_ == EffectKind::mask_fade ? 2 : 1;
  const PixelRows &pixels = pixel_rows();
  // Each band is drawn in place in the output. Drawing it in a buffer of its
  // own and streaming that out past the cache (non-temporal stores) had
  // measured slower at 1080p and 4K alike: the stream is a second pass over
  // the band, and its stores wait on memory where the output's lines,
  // written in place, stay in the last-level cache for the host to read.
  for (int y = 0; y < height_; y += rows) {
    const int band = std::min(rows, height_ - y);
    auto from_row = [&](int i) { return v.from.bits + static_cast<ptrdiff_t>(y + i) * v.from.pitch; };
    auto out_row = [&](int i) { return v.out.bits + static_cast<ptrdiff_t>(y + i) * v.out.pitch; };
    // The copy and the calls read FROM's band before any of its rows is
    // written: a host may draw over FROM itself.
    for (int i = 0; i < band; ++i) pixels.copy(out_row(i), from_row(i), from_bytes);
    EffectContext b = r;
    set_pictures(b, {{from_row(0), v.from.pitch},
                     {v.to.bits + static_cast<ptrdiff_t>(y) * v.to.pitch, v.to.pitch},
                     {out_row(0), v.out.pitch}});
    b.height = static_cast<int16_t>(band);
    if (kind_ == EffectKind::mask_fade) b.mask = mask_from_row(y);
    for (int call = 0; call < l.calls; ++call)
      for (int pass = 0; pass < passes; ++pass) {
        EffectContext c = b;
        c.elapsed = l.elapsed[call];
        module_->effect(c);
      }
  }
}

}  // namespace qel
