// yuv709.cpp - the BT.709 matrix (and BT.601's), limited range, 4:2:0.
//
// Every sample is worked out in double precision by one formula, in one
// order of operations (the file is built without contracted multiply-adds),
// so every build gives the same bytes. A row's pixels first: each one's
// luma, its Y and its two chroma terms, once; then each chroma sample as the
// sum of its 2 x 2 pixels' terms. Each value is rounded by truncating
// v + 0.5, which for the values here (all at least 16) is the nearest
// integer, halves up. On x86-64 processors with AVX2 the per-pixel part runs
// four pixels at a time with the same operations, so the same bytes.
#include "yuv709.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QEL_YUV_AVX2 1
#endif

namespace render {

namespace {

// A matrix's luma weights of red and blue (green takes the rest), and the
// chroma scales that follow from them.
struct Weights {
  double kr, kb, kg, cb, cr;
  constexpr Weights(double r, double b) : kr(r), kb(b), kg(1 - r - b), cb(2 * (1 - b)), cr(2 * (1 - r)) {}
};
constexpr Weights kBt709(0.2126, 0.0722), kBt601(0.299, 0.114);
const Weights &weights_of(YuvMatrix m) { return m == YuvMatrix::bt601 ? kBt601 : kBt709; }

inline uint8_t level(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255)); }

// One row's per-pixel values: each pixel's Y, and its chroma terms
// (B' - Y') / 1.8556 and (R' - Y') / 1.5748.
struct RowTerms {
  double *blue, *red;
};

void row_terms_plain(const uint8_t *rgb, int w, uint8_t *ys, RowTerms t, const Weights &m) {
  for (int x = 0; x < w; ++x) {
    const uint8_t *p = rgb + 3 * static_cast<size_t>(x);
    const double l = (m.kr * p[0] + m.kg * p[1] + m.kb * p[2]) / 255.0;
    if (ys) ys[x] = level(16 + 219 * l);
    t.blue[x] = (p[2] / 255.0 - l) / m.cb;
    t.red[x] = (p[0] / 255.0 - l) / m.cr;
  }
}

#if defined(QEL_YUV_AVX2)
// The same, four pixels at a time: their bytes spread into 32-bit lanes by
// channel, then the plain row's operations in the same order. A group reads
// 16 bytes for its 12, so the last pixels go to the plain row.
[[gnu::target("avx2")]] void row_terms_avx2(const uint8_t *rgb, int w, uint8_t *ys, RowTerms t, const Weights &m) {
  const __m128i take_r = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m128i take_g = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
  const __m128i take_b = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256d kr = _mm256_set1_pd(m.kr), kg = _mm256_set1_pd(m.kg), kb = _mm256_set1_pd(m.kb);
  const __m256d d255 = _mm256_set1_pd(255.0), cb = _mm256_set1_pd(m.cb), cr = _mm256_set1_pd(m.cr);
  const __m256d y16 = _mm256_set1_pd(16), y219 = _mm256_set1_pd(219), half = _mm256_set1_pd(0.5);
  int x = 0;
  for (; x + 6 <= w; x += 4) {  // bytes 3x ... 3x + 15 lie in the row
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rgb + 3 * static_cast<size_t>(x)));
    const __m256d r = _mm256_cvtepi32_pd(_mm_shuffle_epi8(px, take_r));
    const __m256d g = _mm256_cvtepi32_pd(_mm_shuffle_epi8(px, take_g));
    const __m256d b = _mm256_cvtepi32_pd(_mm_shuffle_epi8(px, take_b));
    const __m256d l = _mm256_div_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(kr, r), _mm256_mul_pd(kg, g)), _mm256_mul_pd(kb, b)), d255);
    if (ys) {
      // 16 + 219 l + 0.5, truncated: at least 16, at most 235.5.
      const __m128i y = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(y16, _mm256_mul_pd(y219, l)), half));
      const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(y, y), _mm_setzero_si128()));
      std::memcpy(ys + x, &packed, 4);
    }
    _mm256_storeu_pd(t.blue + x, _mm256_div_pd(_mm256_sub_pd(_mm256_div_pd(b, d255), l), cb));
    _mm256_storeu_pd(t.red + x, _mm256_div_pd(_mm256_sub_pd(_mm256_div_pd(r, d255), l), cr));
  }
  row_terms_plain(rgb + 3 * static_cast<size_t>(x), w - x, ys ? ys + x : nullptr, {t.blue + x, t.red + x}, m);
}

bool runs_avx2() {
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return runs;
}
#endif

void row_terms(const uint8_t *rgb, int w, uint8_t *ys, RowTerms t, const Weights &m) {
#if defined(QEL_YUV_AVX2)
  if (runs_avx2()) return row_terms_avx2(rgb, w, ys, t, m);
#endif
  row_terms_plain(rgb, w, ys, t, m);
}

// Chroma row cy of the planes at `out` (sized for w x h) and the luma rows
// it covers, from the frame's rows; `terms` holds 4 w doubles.
void convert_row_pair(const uint8_t *rgb, int w, int h, int cy, uint8_t *out, double *terms, const Weights &m) {
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  uint8_t *y_plane = out, *cb_plane = y_plane + static_cast<size_t>(w) * h,
          *cr_plane = cb_plane + static_cast<size_t>(cw) * ch;
  // Rows 2cy and 2cy + 1 (the last row again where h is odd, its Y written once).
  RowTerms t[2];
  for (int dy = 0; dy < 2; ++dy) {
    const int y = std::min(2 * cy + dy, h - 1);
    t[dy] = {terms + 2 * dy * static_cast<size_t>(w), terms + (2 * dy + 1) * static_cast<size_t>(w)};
    row_terms(rgb + static_cast<size_t>(y) * w * 3, w, 2 * cy + dy < h ? y_plane + static_cast<size_t>(y) * w : nullptr,
              t[dy], m);
  }
  uint8_t *cb = cb_plane + static_cast<size_t>(cy) * cw, *cr = cr_plane + static_cast<size_t>(cy) * cw;
  for (int cx = 0; cx < cw; ++cx) {
    // The 2 x 2 pixels in order, row by row, an odd edge column repeated.
    const int x0 = 2 * cx, x1 = std::min(2 * cx + 1, w - 1);
    double pb = 0, pr = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (const int x : {x0, x1}) {
        pb += t[dy].blue[x];
        pr += t[dy].red[x];
      }
    cb[cx] = level(128 + 224 * pb / 4);
    cr[cx] = level(128 + 224 * pr / 4);
  }
}

size_t planes_size(int w, int h) {
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

}  // namespace

void rgb_to_yuv420(const uint8_t *rgb, int w, int h, YuvMatrix matrix, std::vector<uint8_t> &out) {
  out.resize(planes_size(w, h));
  std::vector<double> terms(4 * static_cast<size_t>(w));
  for (int cy = 0; cy < (h + 1) / 2; ++cy) convert_row_pair(rgb, w, h, cy, out.data(), terms.data(), weights_of(matrix));
}

void Yuv420Frames::convert(const uint8_t *rgb, int w, int h) {
  const size_t frame_bytes = static_cast<size_t>(w) * h * 3;
  const bool fresh = w != width_ || h != height_;
  if (fresh) {
    width_ = w, height_ = h;
    planes_.resize(planes_size(w, h));
    previous_.resize(frame_bytes);
    terms_.resize(4 * static_cast<size_t>(w));
  }
  const size_t pair_bytes = 2 * static_cast<size_t>(w) * 3;
  for (int cy = 0; cy < (h + 1) / 2; ++cy) {
    const size_t at = pair_bytes * cy, n = std::min(pair_bytes, frame_bytes - at);
    if (!fresh && std::memcmp(rgb + at, previous_.data() + at, n) == 0) continue;
    convert_row_pair(rgb, w, h, cy, planes_.data(), terms_.data(), weights_of(matrix_));
    std::memcpy(previous_.data() + at, rgb + at, n);
  }
}

}  // namespace render
