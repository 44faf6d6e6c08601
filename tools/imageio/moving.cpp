// moving.cpp - a picture's pyramid, and a frame drawn from the level that
// suits its window by one separable filter at the window's exact position.
#include "moving.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imageio {

namespace {

constexpr double kLobes = 3;  // the windowed sinc's half-width, in its own pixels
// The fewest level pixels a frame pixel is drawn from. Drawing from a level
// prefiltered just above the frame's own detail would filter twice over the
// same frequencies and soften the finest detail the frame can show; from
// 1.4 level pixels a frame pixel, a zone plate's frames stay within 43 dB
// of one windowed-sinc pass over the whole picture (at 1.0, 26 dB).
constexpr double kFewest = 1.4;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// Along one axis: for every frame pixel, the level pixels it reads (edges
// repeated), their weights (adding up to 1), and how much of the frame
// pixel the picture covers (0 beyond an edge, 1 inside).
struct Taps {
  int per_output = 0;
  std::vector<int> index;
  std::vector<float> weight;
  std::vector<float> cover;
  int lowest = 0, highest = 0;  // the level pixels read at all
};

// `first`: where the frame's pixel 0 starts in the level's pixels; `step`:
// level pixels per frame pixel.
Taps make_taps(double first, double step, int out, int side) {
  const double stretch = std::max(1.0, step);  // a shrinking filter widens over the level
  const double radius = kLobes * stretch;
  Taps t;
  t.per_output = static_cast<int>(std::ceil(2 * radius)) + 1;
  t.index.resize(static_cast<size_t>(out) * t.per_output);
  t.weight.resize(t.index.size());
  t.cover.resize(static_cast<size_t>(out));
  t.lowest = side - 1, t.highest = 0;
  for (int o = 0; o < out; ++o) {
    const double centre = first + (o + 0.5) * step;
    const double lo = centre - step / 2, hi = centre + step / 2;
    t.cover[static_cast<size_t>(o)] =
        static_cast<float>(std::clamp((std::min(hi, static_cast<double>(side)) - std::max(lo, 0.0)) / step, 0.0, 1.0));
    // The picture's pixel j has its centre at j + 0.5.
    const int from = static_cast<int>(std::floor(centre - 0.5 - radius)) + 1;
    double sum = 0;
    float *w = &t.weight[static_cast<size_t>(o) * t.per_output];
    int *idx = &t.index[static_cast<size_t>(o) * t.per_output];
    for (int k = 0; k < t.per_output; ++k) {
      const double v = lanczos((from + k + 0.5 - centre) / stretch);
      w[k] = static_cast<float>(v);
      idx[k] = std::clamp(from + k, 0, side - 1);
      sum += v;
    }
    for (int k = 0; k < t.per_output; ++k) w[k] = static_cast<float>(w[k] / sum);
    if (t.cover[static_cast<size_t>(o)] > 0) {
      t.lowest = std::min(t.lowest, idx[0]);
      t.highest = std::max(t.highest, idx[t.per_output - 1]);
    }
  }
  return t;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Output rows are made kBlock at a time, so that the pass along the rows
// works on kBlock rows at once: each tap one weight times a vector of the
// block's rows (GCC's vector types: SSE or AVX where the machine has it,
// plain arithmetic elsewhere).
constexpr int kBlock = 8;
typedef float Rows __attribute__((vector_size(kBlock * sizeof(float))));


// x86-64 Linux builds draw with AVX2 where the machine has it, chosen once
// when the program loads (by an ifunc resolver, which runs before a
// sanitizer's runtime is up: sanitized builds keep the plain code).
#if defined(__x86_64__) && defined(__linux__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define QEL_WIDER_MATHS __attribute__((target_clones("avx2", "default")))
#else
#define QEL_WIDER_MATHS
#endif

// Rows y0 .. y1 of `out` (ow x oh, R, G, B) read from `src` through the two
// axes' taps: down the columns into a row of floats for each row of a
// block, gathered as a vector per value (row fastest), then along them.
QEL_WIDER_MATHS
void resample_rows(const qel::Picture &src, const Taps &across, const Taps &down, int ow, uint32_t background,
                   uint8_t *out, int y0, int y1) {
  const float bg[3] = {static_cast<float>((background >> 16) & 255), static_cast<float>((background >> 8) & 255),
                       static_cast<float>(background & 255)};
  const int span = across.highest >= across.lowest ? across.highest - across.lowest + 1 : 0;
  const size_t n = static_cast<size_t>(span) * 3;
  std::vector<float> line(n);
  std::vector<float> block(n * kBlock);
  const size_t src_row = static_cast<size_t>(src.width) * 3;
  for (int y = y0; y < y1; y += kBlock) {
    const int rows = std::min(kBlock, y1 - y);
    for (int j = 0; j < kBlock; ++j) {
      std::fill(line.begin(), line.end(), 0.0f);
      if (j < rows && down.cover[static_cast<size_t>(y + j)] > 0)
        for (int k = 0; k < down.per_output; ++k) {
          const size_t t = static_cast<size_t>(y + j) * down.per_output + k;
          const float w = down.weight[t];
          const uint8_t *row = src.rgb.data() + static_cast<size_t>(down.index[t]) * src_row + across.lowest * 3;
          for (size_t i = 0; i < n; ++i) line[i] += w * row[i];
        }
      for (size_t i = 0; i < n; ++i) block[i * kBlock + j] = line[i];
    }
    for (int x = 0; x < ow; ++x) {
      const float cover_x = across.cover[static_cast<size_t>(x)];
      Rows r = {}, g = {}, b = {};
      if (cover_x > 0) {
        const float *w = &across.weight[static_cast<size_t>(x) * across.per_output];
        const int *idx = &across.index[static_cast<size_t>(x) * across.per_output];
        for (int k = 0; k < across.per_output; ++k) {
          // Read from plain floats: storage is allocated by code built for
          // either width, so no alignment is assumed.
          const float *p = &block[static_cast<size_t>(idx[k] - across.lowest) * 3 * kBlock];
          Rows pr, pg, pb;
          std::memcpy(&pr, p, sizeof pr), std::memcpy(&pg, p + kBlock, sizeof pg), std::memcpy(&pb, p + 2 * kBlock, sizeof pb);
          r += w[k] * pr, g += w[k] * pg, b += w[k] * pb;
        }
      }
      for (int j = 0; j < rows; ++j) {
        const float cover = cover_x * down.cover[static_cast<size_t>(y + j)];
        uint8_t *dst = out + (static_cast<size_t>(y + j) * ow + x) * 3;
        const float v[3] = {r[j], g[j], b[j]};
        for (int c = 0; c < 3; ++c) dst[c] = to_byte(cover >= 1 ? v[c] : v[c] * cover + bg[c] * (1 - cover));
      }
    }
  }
}

// The whole of `src` resampled to w x h, edges repeated.
qel::Picture shrunk(const qel::Picture &src, int w, int h) {
  qel::Picture out(w, h);
  const Taps across = make_taps(0, static_cast<double>(src.width) / w, w, src.width);
  const Taps down = make_taps(0, static_cast<double>(src.height) / h, h, src.height);
  resample_rows(src, across, down, w, 0, out.rgb.data(), 0, h);
  return out;
}

}  // namespace

MovingPicture::MovingPicture(qel::Picture picture, int fw, int fh, double finest) {
  width_ = picture.width, height_ = picture.height;
  // Detail finer than the closest window shows (at kFewest level pixels a
  // frame pixel) is never drawn: a photo of 4000x3000 zoomed 1.15 into
  // 1920x1080 keeps 3094x2321 pixels.
  const double keep = finest / kFewest;
  if (keep > 1.05) {
    const int w = std::max(1, static_cast<int>(std::ceil(width_ / keep)));
    const int h = std::max(1, static_cast<int>(std::ceil(height_ / keep)));
    levels_.push_back(shrunk(picture, w, h));
  } else {
    levels_.push_back(std::move(picture));
  }
  // Each level serves windows from kFewest to twice that of its pixels per
  // frame pixel: the last one needed is the first whose half would have too
  // few for a frame on either axis.
  for (;;) {
    const qel::Picture &top = levels_.back();
    if ((top.width < 2 * kFewest * fw && top.height < 2 * kFewest * fh) || top.width < 2 || top.height < 2) break;
    levels_.push_back(shrunk(top, (top.width + 1) / 2, (top.height + 1) / 2));
  }
}

struct MovingPicture::Plan {
  size_t level = 0;
  int ow = 0, oh = 0;
  Taps across, down;
};

std::shared_ptr<const MovingPicture::Plan> MovingPicture::plan(const qel::Window &win, int ow, int oh) const {
  auto p = std::make_shared<Plan>();
  // The coarsest level still holding kFewest pixels per frame pixel on both axes.
  while (p->level + 1 < levels_.size()) {
    const qel::Picture &next = levels_[p->level + 1];
    const double rx = win.w / ow * next.width / width_, ry = win.h / oh * next.height / height_;
    if (rx < kFewest || ry < kFewest) break;
    ++p->level;
  }
  const qel::Picture &src = levels_[p->level];
  // A level spans the same picture as the first, in fewer pixels.
  const double sx = static_cast<double>(src.width) / width_, sy = static_cast<double>(src.height) / height_;
  p->ow = ow, p->oh = oh;
  p->across = make_taps((win.cx - win.w / 2) * sx, win.w * sx / ow, ow, src.width);
  p->down = make_taps((win.cy - win.h / 2) * sy, win.h * sy / oh, oh, src.height);
  return p;
}

void MovingPicture::draw(const Plan &p, uint32_t background, uint8_t *rgb, int y0, int y1) const {
  resample_rows(levels_[p.level], p.across, p.down, p.ow, background, rgb, std::max(0, y0), std::min(p.oh, y1));
}

}  // namespace imageio
