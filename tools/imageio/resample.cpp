// resample.cpp - one filter table per axis, applied along rows then columns.
#include "resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imageio {

namespace {

// The cubic family of Mitchell and Netravali: B = 0, C = 1/2 is Catmull-Rom,
// B = C = 1/3 Mitchell's choice.
double cubic(double x, double b, double c) {
  // The kernel is symmetric, so only the distance counts, and it falls to 0 at distance 2. At x =
  // 0 it gives (6 - 2b) / 6, which is 1 for b = 0 and 8/9 for b = 1/3.
  x = std::fabs(x);
  if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
  if (x < 2) return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
  return 0;
}

// For every output position: the input positions it reads (edges repeated)
// and their weights, which add up to 1.
struct Taps {
  // The same for every output position: output o owns the run starting at o * per_output in both
  // arrays.
  int per_output = 0;
  std::vector<int> index;
  std::vector<float> weight;
};

// Both sizes must be at least 1, since each ends up in a division and `in` - 1 is the upper bound
// of the clamp.
Taps make_taps(int in, int out) {
  const double scale = static_cast<double>(out) / in;
  const bool grows = scale >= 1;
  const double b = grows ? 0 : 1.0 / 3, c = grows ? 0.5 : 1.0 / 3;
  const double stretch = grows ? 1 : scale;  // a shrinking filter widens over the input
  // Going from 4 to 2, stretch is 0.5, so the radius is 4 input pixels and per_output 9: output 0
  // is centred at 0.5 and reads inputs -3 to 5, clamped to 0 to 3.
  const double radius = 2 / stretch;
  Taps t;
  t.per_output = static_cast<int>(std::ceil(2 * radius)) + 1;
  t.index.resize(static_cast<size_t>(out) * t.per_output);
  t.weight.resize(t.index.size());
  for (int o = 0; o < out; ++o) {
    // Pixel centres sit at half positions, hence both 0.5 shifts. At equal sizes the centre is o
    // itself and the pixel comes through unchanged.
    const double centre = (o + 0.5) / scale - 0.5;
    const int first = static_cast<int>(std::floor(centre - radius)) + 1;
    double sum = 0;
    for (int k = 0; k < t.per_output; ++k) {
      const double w = cubic((first + k - centre) * stretch, b, c);
      t.index[static_cast<size_t>(o) * t.per_output + k] = std::clamp(first + k, 0, in - 1);
      t.weight[static_cast<size_t>(o) * t.per_output + k] = static_cast<float>(w);
      sum += w;
    }
    // Sampled weights need not add up to exactly 1; without this division flat areas could change
    // brightness.
    for (int k = 0; k < t.per_output; ++k) t.weight[static_cast<size_t>(o) * t.per_output + k] /= static_cast<float>(sum);
  }
  return t;
}

}  // namespace

void resample(const uint8_t *in, int w, int h, int channels, uint8_t *out, int ow, int oh) {
  const Taps across = make_taps(w, ow), down = make_taps(h, oh);
  const size_t row = static_cast<size_t>(ow) * channels;
  // The first pass is kept as floats, ow wide but still h high, so that rounding happens only
  // once, at the end.
  std::vector<float> wide(row * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < ow; ++x)
      for (int c = 0; c < channels; ++c) {
        float sum = 0;
        for (int k = 0; k < across.per_output; ++k) {
          const size_t t = static_cast<size_t>(x) * across.per_output + k;
          sum += across.weight[t] * in[(static_cast<size_t>(y) * w + across.index[t]) * channels + c];
        }
        wide[y * row + static_cast<size_t>(x) * channels + c] = sum;
      }
  std::vector<float> line(row);
  for (int y = 0; y < oh; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    for (int k = 0; k < down.per_output; ++k) {
      const size_t t = static_cast<size_t>(y) * down.per_output + k;
      const float wgt = down.weight[t];
      const float *src = &wide[static_cast<size_t>(down.index[t]) * row];
      for (size_t i = 0; i < row; ++i) line[i] += wgt * src[i];
    }
    // The weights beyond distance 1 can be negative, so a sum beside a hard edge may leave 0 to
    // 255 and has to be clamped before the cast.
    for (size_t i = 0; i < row; ++i)
      out[static_cast<size_t>(y) * row + i] = static_cast<uint8_t>(std::clamp(std::lround(line[i]), 0l, 255l));
  }
}

qel::Picture scaled(const qel::Picture &in, int w, int h) {
  qel::Picture out(w, h);
  resample(in.rgb.data(), in.width, in.height, 3, out.rgb.data(), w, h);
  return out;
}

qel::GreyPicture scaled(const qel::GreyPicture &in, int w, int h) {
  qel::GreyPicture out(w, h);
  resample(in.grey.data(), in.width, in.height, 1, out.grey.data(), w, h);
  return out;
}

}  // namespace imageio
