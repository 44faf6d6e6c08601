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
#include <vector>

#include "pixel_rows.h"
#include "threads.h"
#include "qel/transition.h"

namespace qel {

namespace {

// The output rows of a band, about a quarter of the second-level cache of
// today's processors: the band's FROM, TO, mask and output then stay there
// from the copy to the last call.
constexpr size_t kBandBytes = 128 * 1024;

// The largest frame whose bands are drawn in a buffer and streamed out
// (from kStreamedFrameBytes on). Up to here FROM, TO and the mask fit a
// last-level cache of 32 MiB beside little else, and writing the output past
// the cache keeps them there (1920 x 1080 at 32 bits: 3.8 - 5.1 memcpys
// streamed against 4.3 - 5.5 in place). Larger frames' pictures come from
// memory whatever the output does, and the buffer's second pass costs more
// than the output's lines read in before they are written (3840 x 2160 at
// 32 bits: 3.8 - 4.1 in place against 4.3 - 4.7 streamed).
constexpr size_t kLargestStreamedFrameBytes = size_t{12} << 20;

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
  // A large frame's bands are drawn in a buffer of their own that stays in
  // the cache, then streamed out past it: the output's lines are then
  // written once and never read in first. The largest frames draw in place.
  const size_t frame_bytes = row_bytes * static_cast<size_t>(height_);
  const bool stream = frame_bytes >= kStreamedFrameBytes && frame_bytes <= kLargestStreamedFrameBytes;
  const size_t band_pitch = (from_bytes + 63) / 64 * 64;
  QEL_HOST_THREAD_LOCAL std::vector<uint8_t> band_buffer;
  if (stream && band_buffer.size() < band_pitch * static_cast<size_t>(rows)) band_buffer.resize(band_pitch * rows);

  for (int y = 0; y < height_; y += rows) {
    const int band = std::min(rows, height_ - y);
    auto from_row = [&](int i) { return v.from.bits + static_cast<ptrdiff_t>(y + i) * v.from.pitch; };
    auto out_row = [&](int i) { return v.out.bits + static_cast<ptrdiff_t>(y + i) * v.out.pitch; };
    const OutputView drawn = stream ? OutputView{band_buffer.data(), static_cast<int>(band_pitch)}
                                    : OutputView{out_row(0), v.out.pitch};
    auto drawn_row = [&](int i) { return drawn.bits + static_cast<ptrdiff_t>(i) * drawn.pitch; };
    // The copy and the calls read FROM's band before any of its rows is
    // written: a host may draw over FROM itself.
    for (int i = 0; i < band; ++i) pixels.copy(drawn_row(i), from_row(i), from_bytes);
    EffectContext b = r;
    set_pictures(b, {{from_row(0), v.from.pitch}, {v.to.bits + static_cast<ptrdiff_t>(y) * v.to.pitch, v.to.pitch}, drawn});
    b.height = static_cast<int16_t>(band);
    if (kind_ == EffectKind::mask_fade) b.mask = mask_from_row(y);
    for (int call = 0; call < l.calls; ++call)
      for (int pass = 0; pass < passes; ++pass) {
        EffectContext c = b;
        c.elapsed = l.elapsed[call];
        module_->effect(c);
      }
    if (stream)
      for (int i = 0; i < band; ++i) pixels.copy_streaming(out_row(i), drawn_row(i), from_bytes);
  }
  if (stream) pixels.end_streaming();
}

}  // namespace qel
