// frame_lr_scroll_dissolves.cpp - the frame at t of LRScroll and the
// dissolves, FROM and TO chosen byte by byte in one pass.
//
// These effects only copy bytes of TO into the output, each to its own
// place, and which bytes repeats across the picture: LRScroll's columns are
// the same on every row, the dissolves' positions the same in every tile
// (tiles start at the picture's origin). So the library's call on a small
// probe picture whose TO bytes are all set and whose output starts clear
// marks exactly the bytes the frame takes from TO: a row for LRScroll (its
// plan reads the width, so the probe has the whole width), a tile row's
// worth of tiles for the dissolves (the tile counts InitEffect stored from
// the whole picture still cover it). Each output row is then written once
// from FROM and TO through that mark (pixel_rows.h's choice row, wide where
// the CPU allows), instead of FROM over the whole output and the library's
// strided copies over it again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel_rows.h"
#include "qel/transition.h"

namespace qel {

namespace {

// Pixels of a dissolve's probe row, at least: whole tiles, enough for the
// choice to run in long stretches.
constexpr int kProbePixels = 256;

// A stretch of a probe row: FROM's bytes, TO's, or a mix chosen byte by
// byte. A long stretch of one picture is copied, and the other picture's
// bytes there are never read.
struct Span {
  enum Kind : uint8_t { from, to, mixed };
  size_t at, n;
  Kind kind;
};
constexpr size_t kLongSpan = 64;  // a cache line


std::vector<Span> spans_of(const uint8_t *mark, size_t n) {
  std::vector<Span> spans;
  for (size_t at = 0; at < n;) {
    size_t end = at + 1;
    while (end < n && mark[end] == mark[at]) ++end;
    const Span::Kind kind = end - at < kLongSpan ? Span::mixed : mark[at] ? Span::to : Span::from;
    if (!spans.empty() && spans.back().kind == kind && kind == Span::mixed)
      spans.back().n += end - at;
    else
      spans.push_back({at, end - at, kind});
    at = end;
  }
  return spans;
}

}  // namespace

void ViewTransition::draw_chosen(const EffectContext &r, const Landing &l, const Views &v, size_t from_bytes) const {
  const int bytes = depth_ / 8;
  int probe_width = width_, probe_height = 1;
  if (kind_ != EffectKind::column_wipe) {
    const int tile = std::max<int>(1, r.blockSize);
    probe_height = std::min(tile, height_);
    probe_width = std::min(width_, (kProbePixels + tile - 1) / tile * tile);
  }
  const size_t pitch = static_cast<size_t>(probe_width) * bytes, probe_bytes = pitch * probe_height;
  std::vector<uint8_t> probe(2 * probe_bytes, 0);  // the mark, then TO all set
  std::memset(probe.data() + probe_bytes, 0xFF, probe_bytes);
  EffectContext p = r;
  p.dstBits = probe.data(), p.srcBits = probe.data() + probe_bytes;
  p.dstPitch = p.srcPitch = static_cast<int32_t>(pitch);
  p.width = static_cast<int16_t>(probe_width), p.height = static_cast<int16_t>(probe_height);
  p.elapsed = l.elapsed[0];
  module_->effect(p);

  std::vector<std::vector<Span>> spans;
  for (int y = 0; y < probe_height; ++y) spans.push_back(spans_of(probe.data() + pitch * y, pitch));

  const size_t row_bytes = static_cast<size_t>(width_) * bytes;
  const PixelRows &rows = pixel_rows();
  const bool stream = row_bytes * static_cast<size_t>(height_) >= kStreamedFrameBytes;
  const ChoiceRow choose = stream ? rows.choose_streaming : rows.choose;
  for (int y = 0; y < height_; ++y) {
    uint8_t *out = v.out.bits + static_cast<ptrdiff_t>(y) * v.out.pitch;
    const uint8_t *from = v.from.bits + static_cast<ptrdiff_t>(y) * v.from.pitch;
    const uint8_t *to = v.to.bits + static_cast<ptrdiff_t>(y) * v.to.pitch;
    const size_t r_y = static_cast<size_t>(y % probe_height);
    const uint8_t *mark = probe.data() + pitch * r_y;
    for (size_t x = 0; x < row_bytes; x += pitch)
      for (const Span &s : spans[r_y]) {
        const size_t at = x + s.at;
        if (at >= row_bytes) break;
        const size_t n = std::min(s.n, row_bytes - at);
        if (s.kind == Span::mixed)
          choose(out + at, from + at, to + at, mark + s.at, n);
        else if (stream)
          rows.copy_streaming(out + at, (s.kind == Span::to ? to : from) + at, n);
        else
          std::memmove(out + at, (s.kind == Span::to ? to : from) + at, n);
      }
    if (from_bytes > row_bytes) std::memmove(out + row_bytes, from + row_bytes, from_bytes - row_bytes);
  }
  if (stream) rows.end_streaming();
}

}  // namespace qel
