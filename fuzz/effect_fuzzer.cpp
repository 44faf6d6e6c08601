// effect_fuzzer.cpp - a host that feeds the five entry points whatever the
// fuzzer invents, and watches every byte the library could reach.
//
// One input is one record and one sequence of calls. The input decodes into
// (in this order, each field a byte unless told otherwise):
//
//   type        < 0xF0: type % 5, else a raw 16-bit type
//   option, blockSize, duration     an "interesting" 16-bit value (below)
//   width, height                   < 0xF8: value % 65, else one of -1, -2,
//                                   -64, -32768, 257, 300, 513, 1030 (then
//                                   the height is cut to 8192 pixels in all)
//   depth       < 0xC0: 16, 24, 32, else one of the odd depths in kOddDepths
//   layout      bit 0-2: dst / sources / mask+format sit at the front of
//               their pages (else their end touches the back guard);
//               bit 3-5: dst / src / overlay are bottom-up (negative pitch)
//   nulls       >= 0xF8: (byte & 7) names a null pointer: 0 dst, 1 src,
//               2 overlay, 3 mask, 4 pixel format; otherwise none
//   pads        four bytes: row padding (& 31) of dst, src, overlay, mask
//   seed        picture contents
//   colorKey    32 bits
//   format      (byte & 7) a pixel layout, then 16 raw bytes (three shifts,
//               a depth selector, three masks) that layout 7 uses
//   mask mode, key share             how the mask and the keyed overlay
//                                    pixels are laid out
//   calls       every further byte is one call (decoded in Host::run), at
//               most 64; then one Effect with elapsed +inf finishes the
//               transition.
//
// Interesting 16-bit value, from one byte c: c < 0x40 is c itself; < 0x80 an
// entry of kInteresting16; < 0xC0 is -(c - 0x7F); else the next two bytes.
//
// After every call the fuzzer checks:
//   - refused records (type above 4, a null picture, a MaskFade without
//     overlay, mask or pixel format) are left untouched with result 0, as
//     is InitEffect's refusal of type > 4 and of a MaskFade option < -255;
//   - result and position equal those of an independent model of the
//     progress clock, and Effect writes no other field (but MaskFade's
//     upper threshold in duration);
//   - nothing is drawn by InitEffect, by a call in which the whole step
//     does not change, nor by a wipe or dissolve whose step went down;
//   - no source picture, mask, pixel format, row padding, slack byte or
//     byte around the record changed, and every output pixel holds either
//     its previous value or the incoming pixel (wipes and dissolves), or
//     was left alone where the overlay holds the key (MaskFade);
//   - within a transition of positive parameters and elapsed >= 0: position
//     stays within 0 ... totalSteps; each pixel (TBScroll: each row) is
//     copied at most once, and all of them when the transition ends; the
//     MaskFade call that ends leaves every visited unkeyed pixel equal to
//     the overlay;
//   - after a MaskFade input, every wide blend row this CPU runs gives the
//     plain row's bytes (compare_blend_rows);
//   - after a dissolve input, the wide dissolve row this CPU runs copies
//     the plain runs' bytes for a few due sets of the record's own steps
//     (compare_dot_rows).
//
// Copies are counted without reading the library's state: the output starts
// as incoming ^ 0x55, and every pixel the fuzzer sees copied is overwritten
// with incoming ^ 0xAA before the next call (the library never reads the
// output). A pixel that turns into the incoming picture a second time has
// been copied twice.
//
// Negative pitches: pitches are positive in the data model, but a
// bottom-up picture (first row last in memory) is an ordinary host layout,
// and rows are addressed as pointer + y * pitch for either sign. The fuzzer
// hands out such pictures and holds them to the same invariants. TBScroll
// moves min(|srcPitch|, dstPitch) bytes per row, so it copies nothing when
// dstPitch is negative.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "cpu_features.h"
#include "dissolves/dot_rows.h"  // the wide dissolve rows, against the plain runs
#include "dissolves/tables.h"
#include "dissolves/tile_walk.h"
#include "effect_context.h"
#include "guarded.h"
#include "maskfade/blend_row.h"  // the plain and wide blend rows, compared directly
#include "maskfade/mask_fade.h"  // qel::RowParity: which rows the next blend visits

using qel_fuzz::GuardedBlock;

namespace {

const EffectContext *g_record = nullptr;  // for the report when a check fails

[[noreturn]] void broken(const char *what) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what);
  if (const EffectContext *c = g_record)
    std::fprintf(stderr,
                 "    type %u option %d blockSize %d duration %d width %d height %d depth %d\n"
                 "    dstPitch %d srcPitch %d overPitch %d totalSteps %d stride %d\n"
                 "    position %.9g rate %.9g elapsed %.9g\n",
                 c->type, c->option, c->blockSize, c->duration, c->width, c->height, c->bitsPerPixel,
                 c->dstPitch, c->srcPitch, c->overPitch, c->totalSteps, c->stride, c->position, c->rate,
                 c->elapsed);
  std::abort();
}

#define EXPECT_OR_BROKEN(cond, what) \
  do {                               \
    if (!(cond)) broken(what);       \
  } while (0)

// ---------------------------------------------------------------- decoding

constexpr int16_t kInteresting16[64] = {
    0,     1,     2,     3,     4,      5,      7,     8,     9,     15,    16,    17,    24,
    25,    31,    32,    45,    60,     63,     64,    65,    100,   127,   128,   179,   180,
    181,   200,   255,   256,   257,    -255,   -256,  -254,  -257,  511,   512,   999,   1000,
    1001,  1003,  2000,  3003,  4096,   8191,   16384, 32254, 32255, 32256, 32510, 32511, 32512,
    32766, 32767, -32767 - 1, -32767, -1000, -180, -181, -2, -3, -16, 0x5555, 0x2AAA};

constexpr int16_t kOddDepths[16] = {0, 1, 7, 8, 12, 15, 23, 31, 33, 40, 48, 64, 127, -8, -16, -32767 - 1};
// Wide rows reach the paths that only long rows take (more column runs than
// a wipe gathers at once, many full SIMD groups); the picture is then cut to
// kMaxPixels by its height.
constexpr int16_t kOddSizes[8] = {-1, -2, -64, -32767 - 1, 257, 300, 513, 1030};
constexpr int32_t kMaxPixels = 8192;

const float kInf = std::numeric_limits<float>::infinity();
const float kElapsed[32] = {0.0f,  1.0f,   0.5f,   0.25f,    0.1f,   1.0f / 3, 2.0f,   3.0f,
                            10.0f, 45.0f,  60.0f,  100.0f,   1e4f,   1e30f,    FLT_MAX, kInf,
                            -kInf, std::numeric_limits<float>::quiet_NaN(), -1.0f, -0.5f, -1e30f,
                            -0.0f, 1e-7f,  1e-45f, 0.75f,    1.5f,   24.0f,    25.0f,  16.0f,
                            7.5f,  -FLT_MAX, 0.99999994f};

class Input {
 public:
  Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t u16() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | (uint32_t{u16()} << 16);
  }
  int16_t interesting16() {
    const uint8_t c = byte();
    if (c < 0x40) return c;
    if (c < 0x80) return kInteresting16[c - 0x40];
    if (c < 0xC0) return static_cast<int16_t>(0x7F - c);
    return static_cast<int16_t>(u16());
  }
  int16_t size16() {
    const uint8_t c = byte();
    return c < 0xF8 ? static_cast<int16_t>(c % 65) : kOddSizes[c - 0xF8];
  }

 private:
  const uint8_t *p_, *end_;
};

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {  // splitmix64
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint8_t byte() { return static_cast<uint8_t>(next()); }

 private:
  uint64_t s_;
};

// ---------------------------------------------------------------- oracles

// The progress clock, written from its rule: P' = position + rate * elapsed
// in double, rounded once to float, held at totalSteps; no whole step passed
// -> store P', 1; else P' < totalSteps -> store P', 1; else 0, position kept.
// A NaN P' counts as no time passed.
// `steps` tells whether the whole step changed (only then may anything be
// drawn) and `backwards` whether it went down (the wipes and dissolves then
// draw nothing either).
struct ClockOutcome {
  int32_t result;
  float position;
  bool steps, backwards;
};

ClockOutcome expected_clock(float position, float rate, float elapsed, int16_t total_steps) {
  float next = static_cast<float>(static_cast<double>(position) +
                                  static_cast<double>(rate) * static_cast<double>(elapsed));
  if (std::isnan(next)) return {1, position, false, false};
  const float total = static_cast<float>(total_steps);
  if (next > total) next = total;
  const double k0 = std::trunc(position), k1 = std::trunc(next);
  if (k1 == k0) return {1, next, false, false};
  if (next < total) return {1, next, true, k1 < k0};
  return {0, position, true, k1 < k0};
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The colour key in a 16- or 32-bit layout: each 8-bit channel scaled to its
// mask's range; any other layout depth keeps the key as it is.
uint32_t expected_key(uint32_t key, const PixelFormat &f) {
  if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32) return key;
  const uint32_t masks[3] = {f.channelMask0, f.channelMask1, f.channelMask2};
  const int8_t shifts[3] = {f.channelShift0, f.channelShift1, f.channelShift2};
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t c = (key >> (16 - 8 * k)) & 0xFF;
    const unsigned s = static_cast<uint8_t>(shifts[k]) & 31u;
    out |= ((((masks[k] >> s) * c) / 255u) << s) & masks[k];
  }
  return out;
}

// An overlay pixel's value as the key test sees it.
uint32_t key_value(const uint8_t *p, int depth) {
  if (depth == 24) return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  uint32_t v = 0;
  std::memcpy(&v, p, depth == 16 ? 2 : 4);
  return v;
}

// ---------------------------------------------------------------- the host

constexpr uint8_t kOutputFill = 0xE7;  // output padding and slack
constexpr uint8_t kSourceFill = 0x3C;  // source padding and slack
constexpr uint8_t kStartXor = 0x55;    // an output pixel before it is copied: incoming ^ 0x55
constexpr uint8_t kMarkXor = 0xAA;     // after the fuzzer saw it copied: incoming ^ 0xAA
constexpr int kMaxCalls = 64;

// A picture in guarded pages: row 0 where a host points, and the signed
// pitch to the next row.
struct GuardedPicture {
  GuardedBlock mem;
  uint8_t *row0 = nullptr;
  int32_t pitch = 0;

  // `rows` rows of `extent` bytes, `pitch_abs` apart; bottom-up pictures
  // start at their last row in memory.
  void allocate(int32_t rows, size_t extent, size_t pitch_abs, bool bottom_up, bool at_front) {
    const size_t bytes = rows > 0 ? static_cast<size_t>(rows - 1) * pitch_abs + extent : 0;
    mem.allocate(bytes, at_front);
    pitch = static_cast<int32_t>(bottom_up ? -static_cast<int64_t>(pitch_abs) : static_cast<int64_t>(pitch_abs));
    row0 = mem.data() + (bottom_up && rows > 0 ? static_cast<size_t>(rows - 1) * pitch_abs : 0);
  }
  // Offset of byte `x` of row y from the start of the accessible pages.
  uint32_t offset(int32_t y, size_t x) const {
    return static_cast<uint32_t>(row0 + static_cast<ptrdiff_t>(y) * pitch + x - mem.span());
  }
  uint8_t *span() const { return mem.span(); }
};

// What one output unit is: a pixel (a row for TBScroll) and where its
// incoming (or overlay) bytes lie.
struct Unit {
  uint32_t dst, src, len;
  int32_t y;
};

enum class Kind { Copy, Blend };

std::vector<uint8_t> snapshot(const GuardedBlock &b) {
  return std::vector<uint8_t>(b.span(), b.span() + b.span_size());
}
bool unchanged(const GuardedBlock &b, const std::vector<uint8_t> &snap) {
  return std::memcmp(b.span(), snap.data(), snap.size()) == 0;
}

class Host {
 public:
  explicit Host(Input &in);
  void run(Input &in);

 private:
  void call_init();
  void call_effect(float elapsed);
  void call_end();
  void after_call(int32_t result, const EffectContext &before, int32_t parity);
  void check_memory(bool quiet);
  void check_transition_end(int32_t parity);
  void compare_blend_rows();
  void compare_dot_rows();

  GuardedBlock record_mem_, mask_mem_, format_mem_;
  GuardedPicture dst_, src_, over_;
  EffectContext *c_ = nullptr;
  std::vector<uint8_t> expect_, src_snap_, over_snap_, mask_snap_, format_snap_, record_snap_;
  std::vector<Unit> units_;
  std::vector<uint8_t> copied_, keyed_;
  Kind kind_ = Kind::Copy;
  Rng rng_{0};
  int32_t depth_ = 0;
  bool refused_ = false;   // Effect must turn the record away
  bool frozen_ = false;    // nothing may be drawn (refused, or a depth MaskFade does not draw)
  bool accepted_ = false;  // InitEffect prepared the record at least once
  bool strict_ = false;    // inside a transition of positive parameters, elapsed >= 0 so far
};

Host::Host(Input &in) {
  const uint8_t type_byte = in.byte();
  const uint16_t type = type_byte < 0xF0 ? static_cast<uint16_t>(type_byte % 5) : in.u16();
  const int16_t option = in.interesting16();
  const int16_t block_size = in.interesting16();
  const int16_t duration = in.interesting16();
  const int16_t width = in.size16();
  int16_t height = in.size16();
  if (width > 0 && height > 0 && int32_t{width} * height > kMaxPixels)
    height = static_cast<int16_t>(kMaxPixels / width);
  const uint8_t depth_byte = in.byte();
  depth_ = depth_byte < 0xC0 ? 16 + 8 * (depth_byte % 3) : kOddDepths[depth_byte & 15];
  const uint8_t layout = in.byte();
  const uint8_t nulls = in.byte();
  const int null_which = nulls >= 0xF8 ? nulls & 7 : -1;
  const size_t dst_pad = in.byte() & 31u, src_pad = in.byte() & 31u, over_pad = in.byte() & 31u;
  const size_t mask_pad = in.byte() & 31u;
  rng_ = Rng(in.byte());
  Rng &rng = rng_;
  const uint32_t color_key = in.u32();
  const uint8_t format_sel = in.byte() & 7;
  int8_t raw_shifts[3];
  for (int8_t &s : raw_shifts) s = static_cast<int8_t>(in.byte());
  const uint8_t raw_depth_sel = in.byte();
  uint32_t raw_masks[3];
  for (uint32_t &m : raw_masks) m = in.u32();
  const uint8_t mask_mode = in.byte() & 7;
  const uint8_t key_share = in.byte() % 9;  // eighths of the overlay that hold the key

  const bool mask_fade = type == QEL_MASKFADE;
  const bool tb = type == QEL_TBSCROLL;
  kind_ = mask_fade ? Kind::Blend : Kind::Copy;
  const int32_t W = width > 0 ? width : 0, H = height > 0 ? height : 0;
  const size_t B = depth_ > 0 ? static_cast<size_t>(depth_ / 8) : 0;
  const size_t row_bytes = static_cast<size_t>(W) * B;
  const size_t dst_pitch = row_bytes + dst_pad, src_pitch = row_bytes + src_pad;
  const bool dst_bottom_up = layout & 8, src_bottom_up = layout & 16, over_bottom_up = layout & 32;

  // Pictures. TBScroll moves whole output rows, taking min(|srcPitch|,
  // dstPitch) bytes of the incoming row; the others W x B bytes per row.
  dst_.allocate(H, tb ? dst_pitch : row_bytes, dst_pitch, dst_bottom_up, layout & 1);
  src_.allocate(H, tb ? (src_pitch < dst_pitch ? src_pitch : dst_pitch) : row_bytes, src_pitch, src_bottom_up,
                layout & 2);
  std::memset(dst_.span(), kOutputFill, dst_.mem.span_size());
  std::memset(src_.span(), kSourceFill, src_.mem.span_size());
  const size_t src_extent = tb ? (src_pitch < dst_pitch ? src_pitch : dst_pitch) : row_bytes;
  for (int32_t y = 0; y < H; ++y)
    for (size_t i = 0; i < src_extent; ++i) src_.span()[src_.offset(y, i)] = rng.byte();

  // Records an effect must not read point at an inaccessible page.
  const void *over_bits = qel_fuzz::poison_page();
  const MaskImage *mask = static_cast<const MaskImage *>(qel_fuzz::poison_page());
  if (mask_fade) {
    over_.allocate(H, row_bytes, row_bytes + over_pad, over_bottom_up, layout & 2);
    std::memset(over_.span(), kSourceFill ^ 1, over_.mem.span_size());

    format_mem_.allocate(sizeof(PixelFormat), layout & 4, alignof(PixelFormat));
    std::memset(format_mem_.span(), 0x4D, format_mem_.span_size());
    PixelFormat f;
    std::memcpy(&f, format_mem_.data(), sizeof f);  // reserved bytes keep the fill
    struct Layout {
      int8_t s0, s1, s2;
      int32_t depth;
      uint32_t m0, m1, m2;
    };
    static const Layout kLayouts[7] = {
        {11, 5, 0, 16, 0xF800, 0x07E0, 0x001F},            // 5-6-5
        {10, 5, 0, 16, 0x7C00, 0x03E0, 0x001F},            // 5-5-5, bit 15 outside
        {16, 8, 0, 32, 0xFF0000, 0xFF00, 0xFF},            // 8-8-8 in 32 bits
        {0, 8, 16, 32, 0xFF, 0xFF00, 0xFF0000},            // channels the other way round
        {24, 8, 0, 32, 0xFF000000u, 0xFF00, 0xFF},         // a channel in bits 24-31
        {16, 8, 0, 24, 0xFF0000, 0xFF00, 0xFF},            // a layout depth that keeps the key
        {11, 5, 0, 15, 0xF800, 0x07E0, 0x001F},            // ditto
    };
    static const int32_t kRawDepths[8] = {16, 32, 24, 15, 8, 0, -16, 64};
    if (format_sel < 7) {
      const Layout &l = kLayouts[format_sel];
      f.channelShift0 = l.s0, f.channelShift1 = l.s1, f.channelShift2 = l.s2;
      f.bitsPerPixel = l.depth;
      f.channelMask0 = l.m0, f.channelMask1 = l.m1, f.channelMask2 = l.m2;
    } else {
      f.channelShift0 = raw_shifts[0], f.channelShift1 = raw_shifts[1], f.channelShift2 = raw_shifts[2];
      f.bitsPerPixel = kRawDepths[raw_depth_sel & 7];
      f.channelMask0 = raw_masks[0], f.channelMask1 = raw_masks[1], f.channelMask2 = raw_masks[2];
    }
    std::memcpy(format_mem_.data(), &f, sizeof f);

    const int16_t mask_pitch = static_cast<int16_t>(W + static_cast<int32_t>(mask_pad));
    const size_t bits_at = offsetof(MaskImage, bits);
    const size_t mask_bytes = bits_at + (H > 0 && W > 0 ? static_cast<size_t>(H - 1) * mask_pitch + W : 0);
    mask_mem_.allocate(mask_bytes, layout & 4, alignof(MaskImage));
    std::memset(mask_mem_.span(), 0x6B, mask_mem_.span_size());
    uint8_t *m = mask_mem_.data();
    std::memcpy(m + offsetof(MaskImage, pitch), &mask_pitch, sizeof mask_pitch);
    const PixelFormat *format = null_which == 4 ? nullptr : reinterpret_cast<const PixelFormat *>(format_mem_.data());
    std::memcpy(m + offsetof(MaskImage, format), &format, sizeof format);
    const uint8_t level = rng.byte();
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        uint8_t v = 0;
        switch (mask_mode) {
          case 0: v = rng.byte(); break;
          case 1: v = static_cast<uint8_t>(x * 7 + y * 13); break;
          case 2: v = level; break;
          case 3: v = 0; break;
          case 4: v = 255; break;
          case 5: v = (x + y) & 1 ? 255 : 0; break;
          case 6: v = static_cast<uint8_t>(x * 255 / (W > 1 ? W - 1 : 1)); break;
          default: v = rng.byte() & 0x0F; break;
        }
        m[bits_at + static_cast<size_t>(y) * mask_pitch + x] = v;
      }
    mask = reinterpret_cast<const MaskImage *>(m);
    over_bits = null_which == 2 ? nullptr : over_.row0;
    if (null_which == 3) mask = nullptr;

    // The overlay: random pixels, a share of them planted with the key.
    const uint32_t K = expected_key(color_key, f);
    const bool drawn_depth = depth_ == 16 || depth_ == 24 || depth_ == 32;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        uint8_t *p = over_.span() + over_.offset(y, static_cast<size_t>(x) * B);
        for (size_t i = 0; i < B; ++i) p[i] = rng.byte();
        if (drawn_depth && (rng.byte() & 7) < key_share) {
          if (depth_ == 24) {
            p[0] = static_cast<uint8_t>(K >> 16), p[1] = static_cast<uint8_t>(K >> 8), p[2] = static_cast<uint8_t>(K);
          } else {
            std::memcpy(p, &K, B);  // little-endian: the low bytes
          }
        }
      }
    // Units: every pixel; its keyed flag says it must never be drawn.
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W && B > 0; ++x) {
        const size_t xb = static_cast<size_t>(x) * B;
        const Unit u{dst_.offset(y, xb), over_.offset(y, xb), static_cast<uint32_t>(B), y};
        units_.push_back(u);
        keyed_.push_back(drawn_depth && key_value(over_.span() + u.src, depth_) == K);
        for (size_t i = 0; i < B; ++i) dst_.span()[u.dst + i] = over_.span()[u.src + i] ^ kStartXor;
      }
    frozen_ = !drawn_depth;
  } else if (tb) {
    // Rows are units when dstPitch is positive: min(|srcPitch|, dstPitch)
    // bytes each; the rest of an output row is padding.
    if (!dst_bottom_up) {
      const uint32_t len = static_cast<uint32_t>(src_pitch < dst_pitch ? src_pitch : dst_pitch);
      for (int32_t y = 0; y < H && len > 0; ++y) units_.push_back({dst_.offset(y, 0), src_.offset(y, 0), len, y});
    }
  } else {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W && B > 0; ++x) {
        const size_t xb = static_cast<size_t>(x) * B;
        units_.push_back({dst_.offset(y, xb), src_.offset(y, xb), static_cast<uint32_t>(B), y});
      }
  }
  if (kind_ == Kind::Copy)
    for (const Unit &u : units_)
      for (uint32_t i = 0; i < u.len; ++i) dst_.span()[u.dst + i] = src_.span()[u.src + i] ^ kStartXor;
  copied_.assign(units_.size(), 0);

  // The record: its end touches the guard page; the bytes before it and its
  // reserved bytes carry a pattern.
  record_mem_.allocate(sizeof(EffectContext), false, alignof(EffectContext));
  std::memset(record_mem_.span(), 0x5A, record_mem_.span_size());
  c_ = reinterpret_cast<EffectContext *>(record_mem_.data());
  g_record = c_;
  c_->dstBits = null_which == 0 ? nullptr : dst_.row0;
  c_->srcBits = null_which == 1 ? nullptr : src_.row0;
  c_->overBits = over_bits;
  c_->dstPitch = dst_.pitch;
  c_->srcPitch = src_.pitch;
  c_->overPitch = mask_fade ? over_.pitch : static_cast<int32_t>(rng.next());
  c_->colorKey = color_key;
  c_->mask = mask;
  c_->flags = static_cast<uint16_t>(rng.next());
  c_->type = type;
  c_->elapsed = 0.0f;
  c_->bitsPerPixel = static_cast<int16_t>(depth_);
  c_->width = width;
  c_->height = height;
  // Derived fields hold leftovers: InitEffect must not depend on them.
  c_->totalSteps = static_cast<int16_t>(rng.next());
  c_->stride = static_cast<int16_t>(rng.next());
  c_->position = static_cast<float>(static_cast<int16_t>(rng.next()));
  c_->rate = static_cast<float>(static_cast<int16_t>(rng.next())) / 7.0f;
  c_->blockSize = block_size;
  c_->option = option;
  c_->duration = duration;

  refused_ = c_->dstBits == nullptr || c_->srcBits == nullptr || type > 4 ||
             (mask_fade && (over_bits == nullptr || mask == nullptr || null_which == 4));
  frozen_ = frozen_ || refused_;

  expect_ = snapshot(dst_.mem);
  src_snap_ = snapshot(src_.mem);
  if (mask_fade) {
    over_snap_ = snapshot(over_.mem);
    mask_snap_ = snapshot(mask_mem_);
    format_snap_ = snapshot(format_mem_);
  }
  record_snap_ = snapshot(record_mem_);
}

bool in_model(const EffectContext &c, int32_t depth) {
  if (c.totalSteps <= 0 || !(c.rate > 0.0f) || !std::isfinite(c.rate)) return false;
  switch (c.type) {
    case QEL_RANDOMDOT: return c.blockSize >= 1 && c.blockSize <= 180;
    case QEL_MASKFADE: return c.option >= 1 && (depth == 16 || depth == 24 || depth == 32);
    default: return c.type < 5;
  }
}

void Host::call_init() {
  const EffectContext before = *c_;
  const int32_t result = InitEffect(c_);
  const bool refuse = before.type > 4 || (before.type == QEL_MASKFADE && before.option < -255);
  if (refuse) {
    EXPECT_OR_BROKEN(result == 0, "InitEffect prepared a record it must refuse");
    EXPECT_OR_BROKEN(std::memcmp(c_, &before, sizeof before) == 0, "InitEffect wrote a refused record");
    check_memory(true);
    return;
  }
  EXPECT_OR_BROKEN(result == 1, "InitEffect refused a record it must prepare");
  EXPECT_OR_BROKEN(same_bits(c_->position, 0.0f), "InitEffect left position other than 0.0");
  EXPECT_OR_BROKEN(c_->flags == (before.type == QEL_MASKFADE ? 9 : 0), "InitEffect wrote the wrong flags");
  EffectContext kept = *c_;  // the fields no initialiser writes
  kept.flags = before.flags, kept.totalSteps = before.totalSteps, kept.stride = before.stride;
  kept.blockSize = before.blockSize, kept.option = before.option, kept.duration = before.duration;
  kept.position = before.position, kept.rate = before.rate;
  EXPECT_OR_BROKEN(std::memcmp(&kept, &before, sizeof before) == 0, "InitEffect wrote a picture or host field");
  check_memory(true);
  accepted_ = true;
  strict_ = !refused_ && in_model(*c_, depth_);
  copied_.assign(units_.size(), 0);
}

void Host::call_effect(float elapsed) {
  c_->elapsed = elapsed;
  if (elapsed < 0.0f) strict_ = false;  // positions passed over are drawn again
  const EffectContext before = *c_;
  const int32_t parity = qel::RowParity;
  after_call(Effect(c_), before, parity);
}

void Host::call_end() {
  EffectContext before = *c_;
  strict_ = false;  // marked complete: the steps not yet due are never drawn
  const int32_t parity = qel::RowParity;
  const int32_t result = EndEffect(c_);
  before.position = static_cast<float>(before.totalSteps);
  after_call(result, before, parity);
}

// `before`: the record as Effect saw it on entry.
void Host::after_call(int32_t result, const EffectContext &before, int32_t parity) {
  bool quiet = true;  // the call must not draw
  if (refused_) {
    EXPECT_OR_BROKEN(result == 0, "Effect ran a record it must refuse");
    EXPECT_OR_BROKEN(std::memcmp(c_, &before, sizeof before) == 0, "Effect wrote a refused record");
  } else {
    const ClockOutcome want = expected_clock(before.position, before.rate, before.elapsed, before.totalSteps);
    EXPECT_OR_BROKEN(result == want.result, "Effect's result is not the progress clock's");
    EXPECT_OR_BROKEN(same_bits(c_->position, want.position), "Effect stored a position other than the clock's");
    quiet = !want.steps || (kind_ == Kind::Copy && want.backwards);
    EffectContext others = *c_;
    others.position = before.position;
    if (before.type == QEL_MASKFADE) others.duration = before.duration;  // the upper threshold
    EXPECT_OR_BROKEN(std::memcmp(&others, &before, sizeof before) == 0, "Effect wrote a field besides position");
    if (strict_)
      EXPECT_OR_BROKEN(c_->position >= 0.0f && c_->position <= static_cast<float>(c_->totalSteps),
                       "position left 0 ... totalSteps");
  }
  check_memory(quiet);
  if (strict_ && result == 0) {
    check_transition_end(parity);
    strict_ = false;  // ended: a further call draws the final steps again
  }
}

void Host::check_memory(bool quiet) {
  uint8_t *out = dst_.span();
  const uint8_t *in = kind_ == Kind::Blend ? over_.span() : src_.span();
  for (size_t i = 0; i < units_.size(); ++i) {
    const Unit &u = units_[i];
    uint8_t *p = out + u.dst;
    if (std::memcmp(p, &expect_[u.dst], u.len) == 0) continue;
    EXPECT_OR_BROKEN(!frozen_, "an output pixel changed where nothing may be drawn");
    EXPECT_OR_BROKEN(!quiet, "an output pixel changed in a call that draws nothing");
    if (kind_ == Kind::Blend) {
      EXPECT_OR_BROKEN(!keyed_[i], "an overlay pixel that holds the key was drawn");
      std::memcpy(&expect_[u.dst], p, u.len);
      continue;
    }
    EXPECT_OR_BROKEN(std::memcmp(p, in + u.src, u.len) == 0,
                     "an output pixel holds neither its previous value nor the incoming one");
    EXPECT_OR_BROKEN(!(strict_ && copied_[i]), "a pixel was copied twice in one transition");
    copied_[i] = 1;
    for (uint32_t b = 0; b < u.len; ++b) expect_[u.dst + b] = p[b] = in[u.src + b] ^ kMarkXor;
  }
  EXPECT_OR_BROKEN(std::memcmp(out, expect_.data(), expect_.size()) == 0,
                   "an output byte outside the picture's pixels changed");
  EXPECT_OR_BROKEN(unchanged(src_.mem, src_snap_), "the incoming (background) picture changed");
  if (kind_ == Kind::Blend) {
    EXPECT_OR_BROKEN(unchanged(over_.mem, over_snap_), "the overlay picture changed");
    EXPECT_OR_BROKEN(unchanged(mask_mem_, mask_snap_), "the mask changed");
    EXPECT_OR_BROKEN(unchanged(format_mem_, format_snap_), "the pixel format changed");
  }
  const size_t before_record = static_cast<size_t>(record_mem_.data() - record_mem_.span());
  EXPECT_OR_BROKEN(std::memcmp(record_mem_.span(), record_snap_.data(), before_record) == 0,
                   "a byte in front of the record changed");
  EXPECT_OR_BROKEN(std::memcmp(c_->reserved0, record_snap_.data() + before_record + offsetof(EffectContext, reserved0),
                               sizeof c_->reserved0) == 0,
                   "the record's reserved bytes changed");
}

void Host::check_transition_end(int32_t parity) {
  if (kind_ == Kind::Copy) {
    for (uint8_t done : copied_) EXPECT_OR_BROKEN(done, "a transition ended with a pixel never copied");
    return;
  }
  const int32_t first_row = parity != 0 ? 1 : 0;
  for (size_t i = 0; i < units_.size(); ++i) {
    const Unit &u = units_[i];
    if ((u.y & 1) != first_row || keyed_[i]) continue;
    EXPECT_OR_BROKEN(std::memcmp(dst_.span() + u.dst, over_.span() + u.src, u.len) == 0,
                     "the ending call left a visited, unkeyed pixel short of the overlay");
  }
}

void Host::run(Input &in) {
  int32_t count = 0;
  const char *const *names = GetDllNames(&count);
  EXPECT_OR_BROKEN(count == 5 && std::strcmp(names[4], "MaskFade") == 0, "the effect-name table changed");
  EXPECT_OR_BROKEN(std::strcmp(GetDllName(), "Effect") == 0, "the category name changed");

  call_init();
  // A MaskFade that InitEffect refused is not run, as a host would not.
  if (!accepted_ && c_->type <= 4) return;
  for (int n = 0; n < kMaxCalls && !in.empty(); ++n) {
    const uint8_t op = in.byte();
    const uint8_t arg = op & 31;
    switch (op >> 5) {
      case 0:
      case 1:
      case 2: call_effect(kElapsed[arg]); break;
      case 3: call_effect(static_cast<float>(arg) * 0.25f); break;
      case 4: {
        const uint32_t bits = in.u32();
        float e;
        std::memcpy(&e, &bits, sizeof e);
        call_effect(e);
        break;
      }
      case 5: {
        // A whole number of quarter steps: lands on and next to step edges.
        const float rate = c_->rate;
        const bool usable = rate != 0.0f && std::isfinite(rate);
        call_effect(usable ? static_cast<float>(arg / 4.0 / rate) : static_cast<float>(arg));
        break;
      }
      case 6: call_end(); break;
      default:
        if (arg < 8)
          call_init();
        else
          call_effect(1.0f);
        break;
    }
  }
  call_effect(kInf);
  compare_blend_rows();
  compare_dot_rows();
}

// The wide blend rows run only on the CPU that has them, for the layouts they
// are written for; the entry points reach one of them. Here every wide row
// of the table that this CPU runs and that takes the record's depth and
// layout blends the same rows (the record's pictures and mask, the current
// LevelTable or a table of no formula, a few steps and windows) into guarded
// copies of the output row, and must leave them byte for byte as the plain
// row of that depth does.
void Host::compare_blend_rows() {
  if (kind_ != Kind::Blend || frozen_ || c_->width <= 0 || c_->height <= 0) return;
  PixelFormat f;
  std::memcpy(&f, format_mem_.data(), sizeof f);
  const uint32_t masks[3] = {f.channelMask0, f.channelMask1, f.channelMask2};
  const int16_t depth = static_cast<int16_t>(depth_);
  const qel::BlendRowEntry *plain = qel::select_blend_row(depth, masks, qel::CpuFeatures{});
  if (plain == nullptr) return;
  const qel::CpuFeatures cpu = qel::cpu_features();
  std::vector<const qel::BlendRowEntry *> wide;
  for (const qel::BlendRowEntry &e : qel::blend_rows())
    if (e.isa != qel::InstructionSet::Plain && e.takes(depth, masks) && qel::cpu_runs(e.isa, cpu)) wide.push_back(&e);
  if (wide.empty()) return;
  const int32_t W = c_->width, H = c_->height;
  const size_t row_bytes = static_cast<size_t>(W) * static_cast<size_t>(depth_ / 8);
  const bool at_front = rng_.byte() & 1;
  GuardedBlock out[2];
  for (GuardedBlock &o : out) o.allocate(row_bytes, at_front);
  const uint8_t *mask_bits = mask_mem_.data() + offsetof(MaskImage, bits);
  int16_t mask_pitch;
  std::memcpy(&mask_pitch, mask_mem_.data() + offsetof(MaskImage, pitch), sizeof mask_pitch);
  // The last trial uses a level table of no formula: the wide rows compute
  // the start steps of MaskFade's own table in their lanes and look up any
  // other.
  int32_t odd_levels[256];
  for (int32_t &l : odd_levels) l = static_cast<int32_t>(rng_.next() % 1100) - 300;
  for (int trial = 0; trial < 3; ++trial) {
    const uint64_t r = rng_.next();
    const qel::BlendRowArgs a(expected_key(c_->colorKey, f), masks, static_cast<int32_t>(r % 900) - 100,
                              (r >> 16) & 1 ? 0xFFFFFFFFu : static_cast<uint32_t>((r >> 20) % 300),
                              (r >> 17) & 1 ? 0u : static_cast<uint32_t>((r >> 32) % 256),
                              trial == 2 ? odd_levels : qel::LevelTable);
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t *bg = src_.row0 + static_cast<ptrdiff_t>(y) * src_.pitch;
      const uint8_t *over = over_.row0 + static_cast<ptrdiff_t>(y) * over_.pitch;
      const uint8_t *mask = mask_bits + static_cast<ptrdiff_t>(y) * mask_pitch;
      const uint8_t *start = dst_.row0 + static_cast<ptrdiff_t>(y) * dst_.pitch;
      std::memset(out[0].span(), kOutputFill, out[0].span_size());
      std::memcpy(out[0].data(), start, row_bytes);
      plain->row(out[0].data(), bg, over, mask, W, a);
      for (const qel::BlendRowEntry *e : wide) {
        std::memset(out[1].span(), kOutputFill, out[1].span_size());
        std::memcpy(out[1].data(), start, row_bytes);
        e->row(out[1].data(), bg, over, mask, W, a);
        if (std::memcmp(out[1].span(), out[0].span(), out[0].span_size()) != 0) {
          std::fprintf(stderr, "%s differs from %s\n", e->name, plain->name);
          EXPECT_OR_BROKEN(false, "a wide blend row differs from the plain row");
        }
      }
    }
  }
  EXPECT_OR_BROKEN(unchanged(src_.mem, src_snap_) && unchanged(over_.mem, over_snap_) &&
                       unchanged(mask_mem_, mask_snap_),
                   "a blend row wrote into its sources");
}

// The dissolves' wide rows run only on a CPU that has them; the entry points
// reach one of them for rows with many runs. Here the record's own tile
// walk copies a few due sets (a stretch of its steps, or positions at
// random) from its incoming picture into two guarded outputs of the
// record's geometry, once through the plain runs and once through the wide
// row, which must match byte for byte and leave the incoming picture alone.
void Host::compare_dot_rows() {
  const uint16_t type = c_->type;
  if (kind_ != Kind::Copy || refused_ || !accepted_ || (type != QEL_PERCENTDOT && type != QEL_RANDOMDOT)) return;
  const int32_t S = c_->blockSize, W = c_->width, H = c_->height, T = c_->totalSteps;
  if (S <= 0 || S > qel::kMaxTile || W <= 0 || H <= 0 || T <= 0 || depth_ < 8) return;
  const qel::DotRowEntry *wide = qel::select_dot_row(depth_ / 8, qel::cpu_features());
  if (wide == nullptr) return;
  const size_t row_bytes = static_cast<size_t>(W) * static_cast<size_t>(depth_ / 8);
  const int32_t pitch = dst_.pitch;
  const size_t pitch_abs = static_cast<size_t>(pitch < 0 ? -static_cast<int64_t>(pitch) : pitch);
  const bool at_front = rng_.byte() & 1;
  GuardedPicture out[2];
  for (GuardedPicture &o : out) o.allocate(H, row_bytes, pitch_abs, pitch < 0, at_front);
  for (int trial = 0; trial < 3; ++trial) {
    qel::DuePositions due(S);
    const uint64_t r = rng_.next();
    if (trial < 2) {  // steps first ... end - 1 as the effect takes them
      const int32_t first = static_cast<int32_t>(r % static_cast<uint64_t>(T));
      const int32_t end = first + 1 + static_cast<int32_t>((r >> 20) % static_cast<uint64_t>(T - first));
      for (int32_t k = first; k < end; ++k)
        due.add(type == QEL_PERCENTDOT ? (k < 16 ? qel::DotOrderTable[k] : -1)
                                       : static_cast<int32_t>((int64_t{k} * c_->stride) % T));
    } else {  // each position with probability 1/8 ... 7/8
      const uint64_t share = 1 + (r & 7) % 7;
      for (int32_t v = 0; v < S * S; ++v) due.add(rng_.next() % 8 < share ? v : -1);
    }
    for (int i = 0; i < 2; ++i) {
      std::memset(out[i].span(), kOutputFill, out[i].mem.span_size());
      EffectContext c = *c_;
      c.dstBits = out[i].row0;
      c.dstPitch = out[i].pitch;
      qel::CopyTileDot(&c, due, i == 0 ? nullptr : wide);
    }
    if (std::memcmp(out[1].span(), out[0].span(), out[0].mem.span_size()) != 0) {
      std::fprintf(stderr, "%s differs from the plain runs\n", wide->name);
      EXPECT_OR_BROKEN(false, "a wide dissolve row differs from the plain runs");
    }
  }
  EXPECT_OR_BROKEN(unchanged(src_.mem, src_snap_), "a dissolve row wrote into its source");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in(data, size);
  Host host(in);
  host.run(in);
  g_record = nullptr;
  return 0;
}
