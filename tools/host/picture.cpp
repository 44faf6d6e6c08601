// picture.cpp - frame layouts, and the built-in pictures and masks.
#include "qel/picture.h"

#include "pixel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel {

// These three depths are the ones depth_index() maps to 0, 1 and 2, so to_frame() and
// frame_to_rgb() test here before indexing the row tables.
bool is_frame_depth(int depth) { return depth == 16 || depth == 24 || depth == 32; }

// Truncation gives a channel its top step at 255 alone: 254 * 31 / 255 is 30.
uint16_t rgb_to_565(uint8_t r, uint8_t g, uint8_t b) {
  // Truncating, exactly as the library scales a colour key into 5-6-5.
  unsigned r5 = r * 31u / 255u, g6 = g * 63u / 255u, b5 = b * 31u / 255u;
  return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// Rounds to nearest where rgb_to_565 truncates, so the two are not exact inverses: a 5-bit 1
// becomes 270 / 31 = 8, and 8 goes back to 0.
void rgb_from_565(uint16_t pixel, uint8_t out[3]) {
  unsigned r5 = pixel >> 11, g6 = (pixel >> 5) & 63u, b5 = pixel & 31u;
  out[0] = static_cast<uint8_t>((r5 * 255u + 15u) / 31u);
  out[1] = static_cast<uint8_t>((g6 * 255u + 31u) / 63u);
  out[2] = static_cast<uint8_t>((b5 * 255u + 15u) / 31u);
}

namespace {

// Runs `row` over every row of a frame: once over the whole frame when its
// rows lie back to back (every 32-bit frame, and the others whose rows need
// no padding), so that short rows cost no more per pixel than long ones.
template <class Row>
void each_row(int width, int height, int pitch, int bytes, Row row) {
  // At 24 bits a width of 4 fills its 12-byte pitch and runs as one row; a width of 5 has 15 bytes
  // in a pitch of 16, and must go row by row to step over the padding.
  if (pitch == width * bytes) {
    row(0, static_cast<int64_t>(width) * height);
  } else {
    for (int y = 0; y < height; ++y) row(y, width);
  }
}

}  // namespace

FrameBuffer to_frame(const Picture &picture, int depth) {
  FrameBuffer f;
  if (!is_frame_depth(depth)) return f;  // no layout to convert into
  f.depth = depth;
  f.width = picture.width;
  f.height = picture.height;
  const int bytes = depth / 8;
  // Rounds the row up to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes, and 18 & ~3 is
  // 16.
  f.pitch = (picture.width * bytes + 3) & ~3;
  // The zero fill also settles the padding bytes, which the row functions do not write.
  f.bytes.assign(static_cast<size_t>(f.pitch) * f.height, 0);
  const PixelRow convert = pixel_rows().rgb_to[depth_index(depth)];
  // The single run over an unpadded frame reads straight on from picture row 0, so it relies on
  // the picture's rows being packed at 3 bytes a pixel.
  each_row(f.width, f.height, f.pitch, bytes, [&](int y, int64_t pixels) {
    convert(picture.at(0, y), f.row(y), pixels);
  });
  return f;
}

// The caller provides width * height * 3 bytes at `out`, filled without row padding. An
// unsupported depth leaves them untouched.
void frame_to_rgb(const FrameBuffer &f, uint8_t *out) {
  if (!is_frame_depth(f.depth)) return;
  const PixelRow convert = pixel_rows().rgb_from[depth_index(f.depth)];
  each_row(f.width, f.height, f.pitch, f.depth / 8, [&](int y, int64_t pixels) {
    convert(f.row(y), out + static_cast<size_t>(y) * f.width * 3, pixels);
  });
}

Picture from_frame(const FrameBuffer &frame) {
  Picture p(frame.width, frame.height);
  frame_to_rgb(frame, p.rgb.data());
  return p;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb hsv(double h, double s, double v) {
  // fmod keeps the sign of its argument, hence the added turn and second fmod: -30 becomes 330,
  // then 5.5, which is sector 5 with f = 0.5.
  h = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0) / 60.0;
  int i = static_cast<int>(h);
  double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

uint8_t to_byte(double c) { return static_cast<uint8_t>(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5); }

void put(Picture &p, int x, int y, Rgb c) {
  uint8_t *px = p.at(x, y);
  px[0] = to_byte(c.r);
  px[1] = to_byte(c.g);
  px[2] = to_byte(c.b);
}

// A hash of a lattice point, 0..1, for the noise mask.
double lattice(int x, int y, uint32_t seed) {
  // Unsigned arithmetic lets the products wrap, so negative coordinates hash as well, and the same
  // point and seed give the same value on every run.
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double value_noise(double x, double y, uint32_t seed) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  double fx = x - x0, fy = y - y0;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = lattice(x0, y0, seed), b = lattice(x0 + 1, y0, seed);
  double c = lattice(x0, y0 + 1, seed), d = lattice(x0 + 1, y0 + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace

// Any name but "to" draws the first pattern, and key_holes has no effect on it.
Picture builtin_picture(std::string_view which, int width, int height, bool key_holes, uint32_t key_rgb) {
  Picture p(width, height);
  const double w = std::max(width, 1), h = std::max(height, 1);
  const double cx = w / 2, cy = h / 2, scale = std::min(w, h);
  const bool to = which == "to";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double u = x / w, v = y / h;
      Rgb c;
      if (!to) {
        // Warm-to-cool sweep; large soft suns; a checker of cells; a fine
        // grid and hatching that show single-pixel work.
        double hue = 20 + 200 * u + 40 * v;
        double val = 0.45 + 0.45 * (1 - v);
        for (int s = 0; s < 3; ++s) {
          double sx = w * (0.2 + 0.3 * s), sy = h * (0.35 + 0.2 * (s % 2));
          double d = std::hypot(x - sx, y - sy) / (0.18 * scale);
          if (d < 1) {
            val += 0.35 * (1 - d * d);
            hue += 30 * (1 - d);
          }
        }
        int cell = std::max(4, width / 10);
        bool odd = ((x / cell) + (y / cell)) & 1;
        double sat = odd ? 0.85 : 0.6;
        if (odd) val *= 0.85;
        if (x % 8 == 0 || y % 8 == 0) val *= 0.7;
        if (!odd && (x + y) % 4 == 0) val *= 0.8;
        // The suns can lift the value past 1 (0.7425 + 0.35 at the first one's centre), so it is
        // capped after the grid and hatching have darkened it.
        c = hsv(hue, sat, std::min(val, 1.0));
      } else {
        // Colour wheel round the centre; rings; diagonal bands; a dot grid.
        double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
        // atan2 gives -180 to 180 degrees and hsv() wraps the result; the term in r twists the
        // wheel into a spiral.
        double hue = std::atan2(dy, dx) * 180 / kPi + r * 0.6;
        double val = 0.55 + 0.35 * std::cos(r * 2 * kPi / (scale / 6));
        int band = static_cast<int>((x + y) / std::max(6.0, scale / 8));
        double sat = band % 2 ? 0.9 : 0.55;
        if (x % 4 == 1 && y % 4 == 1) val = std::min(1.0, val + 0.3);
        c = hsv(hue, sat, val);
      }
      put(p, x, y, c);
    }
  }
  if (to && key_holes) {
    // Discs of the key colour: a keyed fade leaves the picture underneath there.
    const uint8_t kr = static_cast<uint8_t>(key_rgb >> 16), kg = static_cast<uint8_t>(key_rgb >> 8),
                  kb = static_cast<uint8_t>(key_rgb);
    // Centre x and y as fractions of the width and height, then the radius as a fraction of the
    // shorter side: at 320 x 240 the first disc is at (80, 72) with radius 33.6.
    const double discs[][3] = {{0.25, 0.3, 0.14}, {0.72, 0.28, 0.1}, {0.5, 0.72, 0.16}, {0.85, 0.78, 0.07}};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (const auto &d : discs)
          if (std::hypot(x - d[0] * w, y - d[1] * h) < d[2] * scale) {
            // The key's bytes are stored directly, without put()'s trip through doubles, so they
            // equal key_rgb exactly.
            uint8_t *px = p.at(x, y);
            px[0] = kr;
            px[1] = kg;
            px[2] = kb;
          }
  }
  return p;
}

// Each name here needs its branch in builtin_mask(), which returns an empty mask for a name it
// does not know.
const std::vector<std::string> &builtin_mask_names() {
  static const std::vector<std::string> names = {"linear", "radial", "diamond", "noise", "clock"};
  return names;
}

GreyPicture builtin_mask(std::string_view name, int width, int height) {
  GreyPicture m(width, height);
  const double w = std::max(width, 1), h = std::max(height, 1);
  // Pixel positions run from 0 to w - 1, so a width of 5 has its centre at 2 and the mask is
  // symmetric.
  const double cx = (w - 1) / 2, cy = (h - 1) / 2;
  std::vector<double> field(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double dx = x - cx, dy = y - cy, value;
      if (name == "linear") {
        value = width > 1 ? x / (w - 1) : 0;
      } else if (name == "radial") {
        value = std::hypot(dx, dy) / std::max(std::hypot(cx, cy), 1e-9);
      } else if (name == "diamond") {
        value = (std::abs(dx) / std::max(cx, 1e-9) + std::abs(dy) / std::max(cy, 1e-9)) / 2;
      } else if (name == "noise") {
        double s = 8.0 / std::min(w, h);
        // The weights add up to 1, and each finer layer has its own seed so that the layers do not
        // repeat one another.
        value = 0.55 * value_noise(x * s, y * s, 1) + 0.3 * value_noise(x * s * 2.1, y * s * 2.1, 2) +
                0.15 * value_noise(x * s * 4.3, y * s * 4.3, 3);
      } else if (name == "clock") {
        // Clockwise from twelve o'clock.
        double a = std::atan2(dx, -dy);
        // y grows downwards, hence -dy: straight up gives 0, right 0.25, and left, where atan2 is
        // negative, 0.75 after the added turn.
        value = (a < 0 ? a + 2 * kPi : a) / (2 * kPi);
      } else {
        return {};
      }
      field[static_cast<size_t>(y) * width + x] = value;
    }
  }
  // Stretch to the full 0..255 so that every mask uses the whole fade.
  auto [lo, hi] = std::minmax_element(field.begin(), field.end());
  // An empty field has no element to dereference. The floor under the span keeps a uniform field,
  // such as a one-pixel mask, from dividing by zero; it comes out all 0.
  double low = field.empty() ? 0 : *lo, span = field.empty() ? 1 : std::max(*hi - *lo, 1e-12);
  for (size_t i = 0; i < field.size(); ++i)
    m.grey[i] = static_cast<uint8_t>(std::clamp((field[i] - low) / span, 0.0, 1.0) * 255.0 + 0.5);
  return m;
}

}  // namespace qel
