// frame_bands.cpp - the frame at t drawn in bands of rows.
//
// Copying FROM over the whole output and then making the library's calls
// sends the output through the cache twice (MaskFade: once per row parity
// more), and at 1920 x 1080 and above a frame does not stay in the nearer
// caches between the passes. A band of rows does: FROM's rows of the band
// are copied, and the same calls are made on the band alone, a picture
// whose rows are the frame's rows from the band's first on, with the same
// pitches and fewer rows. That draws the band exactly as the whole frame
// would where what the effect draws on a row does not depend on which row
// of the picture it is, or only through what the band's start keeps:
//   - LRScroll copies the same columns on every row (its plan reads the
//     width, never the height);
//   - the dissolves' tiles start at the picture's origin, so a band starts
//     on a whole tile row (the tile counts InitEffect stored, from the whole
//     height, still cover the band);
//   - MaskFade's rows depend on their parity, which an even first row keeps,
//     and on their own mask row, which the band's MaskImage starts at.
// TBScroll's pattern hangs on the height; it goes whole (frame_rows.cpp),
// as does an effect the host does not know.
#include <algorithm>
#include <cstring>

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
  // Rows per band, a multiple of `unit`: the rows a band must start on a
  // multiple of.
  int unit = height_;
  if (kind_ == EffectKind::column_wipe) unit = 1;
  if (kind_ == EffectKind::ordered_dissolve || kind_ == EffectKind::stride_dissolve) unit = std::max<int>(1, r.blockSize);
  if (kind_ == EffectKind::mask_fade && mask_from_row(2)) unit = 2;
  const size_t row_bytes = static_cast<size_t>(width_) * (depth_ / 8);
  const int fitting = static_cast<int>(std::min<size_t>(kBandBytes / row_bytes, static_cast<size_t>(height_)));
  const int rows = std::max(unit, fitting / unit * unit);
  const int passes = kind_ == EffectKind::mask_fade ? 2 : 1;

  for (int y = 0; y < height_; y += rows) {
    const int band = std::min(rows, height_ - y);
    auto at = [y](const uint8_t *bits, int pitch) { return bits + static_cast<ptrdiff_t>(y) * pitch; };
    uint8_t *out = v.out.bits + static_cast<ptrdiff_t>(y) * v.out.pitch;
    // memmove: a host may draw over FROM itself.
    for (int i = 0; i < band; ++i)
      std::memmove(out + static_cast<ptrdiff_t>(i) * v.out.pitch, at(v.from.bits, v.from.pitch) + static_cast<ptrdiff_t>(i) * v.from.pitch,
                   from_bytes);
    EffectContext b = r;
    set_pictures(b, {{at(v.from.bits, v.from.pitch), v.from.pitch}, {at(v.to.bits, v.to.pitch), v.to.pitch},
                     {out, v.out.pitch}});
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
