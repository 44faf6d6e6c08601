// moving_frame.cpp - the cost of a frame of a move, median of interleaved
// runs (move, memcpy, move, memcpy ...), over the frames of a slow zoom.
#include "moving_frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(QEL_BENCH_MOVING)
#include "moving.h"
#include "qel/motion.h"
#include "resample.h"
#include "qel/motion.h"
#endif
#if defined(QEL_BENCH_PIXMAN)
#include <pixman.h>
#endif

namespace bench {

#if defined(QEL_BENCH_MOVING)
namespace {

// Takes its samples by value, so sorting leaves the caller's order alone. Needs at least one
// sample; an even count gives the upper middle one, so two samples yield the larger.
double median_ms(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double seconds(F &&f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Times four things over one planned zoom: building the pyramid, drawing from it, and, with
// pixman, a bilinear and a separable convolution draw. Every row is set against the same memcpy
// median, so the ratios compare directly. repeats must be at least 1, or the medians have no
// samples.
std::vector<MovingFrameRow> moving_frame_rows(int repeats, bool smoke) {
  const int pw = smoke ? 400 : 4000, ph = smoke ? 300 : 3000, ow = smoke ? 192 : 1920, oh = smoke ? 108 : 1080;
  qel::Picture photo = qel::builtin_picture("from", pw, ph);
  qel::Move m;
  m.kind = qel::MoveKind::in, m.zoom = 1.15;
  const qel::MovePath path = qel::plan_move(m, qel::Fit::cover, pw, ph, ow, oh);
  const int frames = smoke ? 2 : 9;
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 3), copy(out.size(), 7);
  std::vector<MovingFrameRow> rows;

  const double finest = qel::finest_scale(path, ow, oh);
  // Timed once, not as a median; the probe dies inside the lambda, so its destruction counts too.
  // The draws below use a second, untimed instance.
  const double build = seconds([&] { imageio::MovingPicture probe(photo, ow, oh, finest); });
  const imageio::MovingPicture moving(photo, ow, oh, finest);
  std::vector<double> ours, unit;
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < frames; ++i) {
      const qel::Window w = qel::window_at(path, qel::move_time(i, frames));
      ours.push_back(seconds([&] { moving.draw(w, ow, oh, 0, out.data()); }));
      // Runs right after each draw, so a change in machine load reaches both sets of samples. The
      // frame just drawn is the source: 1920 x 1080 x 3 = 6220800 bytes at full size.
      unit.push_back(seconds([&] { std::memcpy(copy.data(), out.data(), out.size()); }));
    }
  const double memcpy_ms = median_ms(unit) * 1e3;
  rows.push_back({"pyramid, built once per picture", build * 1e3, memcpy_ms});
  rows.push_back({"windowed sinc from the pyramid", median_ms(ours) * 1e3, memcpy_ms});
#if defined(QEL_BENCH_PIXMAN)
  // The same windows by pixman's bilinear filter straight from the photo
  // (no prefiltering, so it aliases where the window shrinks the photo),
  // into x8r8g8b8 as pixman draws; the photo converted once, beforehand.
  std::vector<uint32_t> src(static_cast<size_t>(pw) * ph), dst(static_cast<size_t>(ow) * oh);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = uint32_t{photo.rgb[i * 3]} << 16 | uint32_t{photo.rgb[i * 3 + 1]} << 8 | photo.rgb[i * 3 + 2];
  // The image borrows src's memory rather than copying it, so the vector must outlive the image.
  // The stride is in bytes.
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_x8r8g8b8, pw, ph, src.data(), pw * 4);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_x8r8g8b8, ow, oh, dst.data(), ow * 4);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  std::vector<double> theirs;
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < frames; ++i) {
      const qel::Window w = qel::window_at(path, qel::move_time(i, frames));
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      // pixman's transform maps output pixels to source pixels, so the scale is window over
      // output: a window 3840 wide on 1920 columns steps 2 photo pixels per column.
      pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(w.w / ow), pixman_double_to_fixed(w.h / oh));
      // Applied after the scale, so the offset is in photo pixels and puts output column 0 at the
      // window's left edge. Translating first would scale the offset too.
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(w.cx - w.w / 2),
                                 pixman_double_to_fixed(w.cy - w.h / 2));
      pixman_image_set_transform(s, &t);
      // Setting up the transform stays outside the timer; the unpacking to R, G, B inside it
      // counts towards this row.
      theirs.push_back(seconds([&] {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, ow, oh);
        // back to R, G, B rows, as a show's frame is
        for (size_t k = 0; k < dst.size(); ++k) {
          out[k * 3] = static_cast<uint8_t>(dst[k] >> 16), out[k * 3 + 1] = static_cast<uint8_t>(dst[k] >> 8);
          out[k * 3 + 2] = static_cast<uint8_t>(dst[k]);
        }
      }));
    }
  rows.push_back({"pixman bilinear, no prefilter", median_ms(theirs) * 1e3, memcpy_ms});

  // pixman's separable convolution (a windowed sinc of three lobes, as
  // ours) over the same windows, from the photo at the size our first level
  // keeps: it weighs every tap of the square footprint, w x h per pixel.
  const int lw = static_cast<int>(std::ceil(pw / (finest / 1.4))), lh = static_cast<int>(std::ceil(ph / (finest / 1.4)));
  // With finest at 2.8 the divisor is 2, and a 4000x3000 photo becomes 2000x1500. This scaling is
  // not timed.
  const qel::Picture level = imageio::scaled(photo, lw, lh);
  std::vector<uint32_t> lsrc(static_cast<size_t>(lw) * lh);
  for (size_t i = 0; i < lsrc.size(); ++i)
    lsrc[i] = uint32_t{level.rgb[i * 3]} << 16 | uint32_t{level.rgb[i * 3 + 1]} << 8 | level.rgb[i * 3 + 2];
  pixman_image_t *ls = pixman_image_create_bits(PIXMAN_x8r8g8b8, lw, lh, lsrc.data(), lw * 4);
  std::vector<double> convolved;
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < frames; ++i) {
      const qel::Window w = qel::window_at(path, qel::move_time(i, frames));
      // Windows are in photo pixels, so each axis needs its factor into the level, 2000 / 4000 =
      // 0.5 in that example. They are separate because lw and lh are rounded up independently.
      const double kx = static_cast<double>(lw) / pw, ky = static_cast<double>(lh) / ph;
      const double sx = w.w * kx / ow, sy = w.h * ky / oh;
      int n = 0;
      // The kernel's width follows the scale, so it is rebuilt for each window, outside the timer.
      // The two 4s are subsample bits, giving 16 phases per axis.
      pixman_fixed_t *params = pixman_filter_create_separable_convolution(
          &n, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy), PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
          PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_LANCZOS3, 4, 4);
      pixman_image_set_filter(ls, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
      // pixman_image_set_filter keeps its own copy of the parameters, so the array can go at once.
      free(params);
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      pixman_transform_scale(&t, nullptr, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed((w.cx - w.w / 2) * kx),
                                 pixman_double_to_fixed((w.cy - w.h / 2) * ky));
      pixman_image_set_transform(ls, &t);
      // Only the composite is timed here; unlike the bilinear row, this one includes no unpacking
      // to R, G, B.
      convolved.push_back(seconds([&] { pixman_image_composite32(PIXMAN_OP_SRC, ls, nullptr, d, 0, 0, 0, 0, 0, 0, ow, oh); }));
    }
  pixman_image_unref(ls);
  pixman_image_unref(s);
  pixman_image_unref(d);
  rows.push_back({"pixman separable convolution", median_ms(convolved) * 1e3, memcpy_ms});
#endif
  return rows;
}
#else
std::vector<MovingFrameRow> moving_frame_rows(int, bool) { return {}; }
#endif

}  // namespace bench
