// blend_variants_test.cpp - every wide mask-blend row of the table against
// the plain row of its depth, and the table's choice of row.
//
// The plain rows follow the formulas literally; every wide row of the table
// (blend_rows()) that this CPU can run must give the same bytes for the
// layouts its layout test takes, write nothing where no pixel is due, and
// never write past the row. Two kinds of cases:
//   - exhaustive: every background/overlay channel pair at every level
//     0 ... 256 (and copies from 256 up), which proves the 16-bit-lane form of
//     the blend for the layouts the wide rows take;
//   - random rows: pixels, masks, level tables, windows, keys, steps,
//     widths 1 ... 70, odd pitches and unaligned starts, on a canary-filled
//     output; the level tables both arbitrary and MaskFade's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "maskfade/blend_row.h"

namespace qel {
namespace {

// A wide row of the table, with the plain row of its depth that it must match.
struct Variant {
  const char *name;
  int depth;
  BlendRowFn row;
  BlendRowFn plain;
  bool (*layout_fits)(const uint32_t masks[3]);  // nullptr: every layout
};

// The plain row of a depth: what the table gives a CPU of no features.
BlendRowFn plain_row(int depth) {
  const uint32_t any[3] = {};
  return select_blend_row(static_cast<int16_t>(depth), any, CpuFeatures{})->row;
}

// The table's wide rows this CPU runs. One it cannot run is named on the
// output, so that a run on an older machine says what it left out.
std::vector<Variant> runnable_variants() {
  std::vector<Variant> v;
  const CpuFeatures cpu = cpu_features();
  for (const BlendRowEntry &e : blend_rows()) {
    if (e.isa == InstructionSet::Plain) continue;
    if (cpu_runs(e.isa, cpu))
      v.push_back({e.name, e.depth, e.row, plain_row(e.depth), e.layout_fits});
    else
      std::printf("note: this CPU cannot run %s; not tested here\n", e.name);
  }
  return v;
}

#define SKIP_WITHOUT_WIDE_ROWS(variants) \
  if ((variants).empty()) GTEST_SKIP() << "a plain-only build, or a CPU without SSE2: no wide rows to test"

struct Layout {
  const char *name;
  uint32_t masks[3];
};

// Layouts the wide rows are written for, in several channel orders.
const Layout kLayouts32[] = {
    {"xrgb", {0xFF0000, 0xFF00, 0xFF}},
    {"xbgr", {0xFF, 0xFF00, 0xFF0000}},
    {"gbr", {0xFF00, 0xFF, 0xFF0000}},
};
// 24-bit pictures blend bytes; their layout's masks are never read.
const Layout kLayouts24[] = {
    {"bytes", {0xFF0000, 0xFF00, 0xFF}},
    {"masks ignored", {0xF800, 0x07E0, 0}},
};
const Layout kLayouts16[] = {
    {"565", {0xF800, 0x07E0, 0x001F}},
    {"555", {0x7C00, 0x03E0, 0x001F}},
    {"bgr565", {0x001F, 0x07E0, 0xF800}},
    {"444", {0x0F00, 0x00F0, 0x000F}},
    {"8-4-4", {0xFF00, 0x00F0, 0x000F}},
    {"overlapping", {0x0FF0, 0x00FF, 0x0003}},
};

constexpr uint8_t kCanary = 0xA5;

inline uint32_t rd(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(bytes));
  return v;
}
inline void wr(uint8_t *p, uint32_t v, int bytes) { std::memcpy(p, &v, static_cast<size_t>(bytes)); }

// The key that matches a pixel written by wr(v): at 24 bits the first byte
// in memory is the key value's most significant.
inline uint32_t key_of(uint32_t v, int bytes) {
  if (bytes == 2) return v & 0xFFFF;
  if (bytes == 3) return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
  return v;
}

// The layouts of a row's depth that its layout test takes.
std::vector<Layout> layouts_for(const Variant &v) {
  std::vector<Layout> all;
  if (v.depth == 32) all = {std::begin(kLayouts32), std::end(kLayouts32)};
  if (v.depth == 24) all = {std::begin(kLayouts24), std::end(kLayouts24)};
  if (v.depth == 16) all = {std::begin(kLayouts16), std::end(kLayouts16)};
  std::vector<Layout> taken;
  for (const Layout &l : all)
    if (v.layout_fits == nullptr || v.layout_fits(l.masks)) taken.push_back(l);
  return taken;
}

// One row of each picture with room before and after it, so that a start
// off alignment and a write past the end both show.
struct Rows {
  int width, bytes, lead;
  std::vector<uint8_t> bg, over, mask, out_plain, out_wide;
  Rows(int w, int b, int lead_bytes)
      : width(w), bytes(b), lead(lead_bytes),
        bg(size()), over(size()), mask(static_cast<size_t>(w + 2 * lead_bytes + 32)),
        out_plain(size(), kCanary), out_wide(size(), kCanary) {}
  size_t size() const { return static_cast<size_t>(width * bytes + 2 * lead + 64); }
  // As BlendMaskRows calls a row (BlendRowArgs works out the table's
  // formula and the window).
  void run(BlendRowFn fn, std::vector<uint8_t> &out, const BlendRowArgs &a) const {
    fn(out.data() + lead, bg.data() + lead, over.data() + lead, mask.data() + lead, width, a);
  }
};

std::string describe(const Variant &v, const Layout &l, const BlendRowArgs &a, int width) {
  char text[200];
  std::snprintf(text, sizeof text, "%s %s width %d step %d window [%u, %u] key %#x", v.name, l.name, width,
                a.step, a.lower, a.upper, a.key);
  return text;
}

// First differing byte, or -1.
long first_difference(const std::vector<uint8_t> &x, const std::vector<uint8_t> &y) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) return static_cast<long>(i);
  return -1;
}

// ---- exhaustive: every channel pair at every level ------------------------

// Background pixel i carries channel value i & 0xFF (cut to the channel's
// width) in every channel, the overlay i >> 8, so that a row of 65536
// pixels holds every pair. Bits outside the masks are noise, which blended
// pixels must drop and copied ones keep.
void fill_pairs(Rows &r, const Layout &l, std::mt19937 &rng) {
  for (int i = 0; i < r.width; ++i) {
    const uint32_t b = static_cast<uint32_t>(i) & 0xFF, o = static_cast<uint32_t>(i) >> 8;
    const uint32_t noise = rng();
    uint32_t pb = noise, po = noise >> 3;
    for (const uint32_t m : l.masks) {
      const int s = __builtin_ctz(m);
      pb = (pb & ~m) | ((b << s) & m);
      po = (po & ~m) | ((o << s) & m);
    }
    wr(r.bg.data() + r.lead + i * r.bytes, pb, r.bytes);
    wr(r.over.data() + r.lead + i * r.bytes, po, r.bytes);
  }
}

TEST(BlendVariants, EveryChannelPairAtEveryLevel) {
  std::mt19937 rng(7);
  // The channel order does not matter to the arithmetic; the random rows
  // below cover the orders. The plain row runs once per case, and every
  // wide row of that depth is held against it.
  const std::pair<int, Layout> cases[] = {{32, kLayouts32[0]}, {24, kLayouts24[0]}, {16, kLayouts16[0]},
                                          {16, kLayouts16[1]}};
  const std::vector<Variant> variants = runnable_variants();
  SKIP_WITHOUT_WIDE_ROWS(variants);
  for (const auto &[depth, layout] : cases) {
    std::vector<const Variant *> here;
    for (const Variant &v : variants)
      if (v.depth == depth && (v.layout_fits == nullptr || v.layout_fits(layout.masks))) here.push_back(&v);
    if (here.empty()) continue;
    Rows r(65536, depth / 8, 4);
    fill_pairs(r, layout, rng);
    int32_t levels[256] = {};
    // Levels 0 ... 256, then copies: 300, 2^31 (a negative difference). An
    // unoptimised (sanitizer) build, many times slower, takes the levels at
    // the edges only; the optimised builds prove every one.
    std::vector<int32_t> steps;
#if defined(NDEBUG)
    for (int32_t s = 0; s <= 256; ++s) steps.push_back(s);
#else
    steps = {0, 1, 2, 3, 64, 127, 128, 129, 192, 253, 254, 255, 256};
#endif
    steps.push_back(300);
    steps.push_back(INT32_MIN);
    for (const int32_t step : steps) {
      BlendRowArgs a{0xFFFFFFFFu, {layout.masks[0], layout.masks[1], layout.masks[2]}, step, 255, 0, levels};
      std::fill(r.out_plain.begin(), r.out_plain.end(), kCanary);
      r.run(here[0]->plain, r.out_plain, a);
      for (const Variant *v : here) {
        std::fill(r.out_wide.begin(), r.out_wide.end(), kCanary);
        r.run(v->row, r.out_wide, a);
        const long at = first_difference(r.out_plain, r.out_wide);
        ASSERT_EQ(at, -1) << describe(*v, layout, a, r.width) << ": pixel " << (at - r.lead) / r.bytes;
      }
    }
  }
}

// ---- random rows ----------------------------------------------------------

struct Window {
  uint32_t lower, upper;
};

Window random_window(std::mt19937 &rng) {
  static const uint32_t kUppers[] = {255, 256, 0xFFFFFFFFu, 0x80000000u, 1000};
  static const uint32_t kLowers[] = {0, 0, 256, 0x80000000u};
  Window w{static_cast<uint32_t>(rng() % 256), static_cast<uint32_t>(rng() % 256)};
  switch (rng() % 6) {
    case 0: w.upper = kUppers[rng() % 5]; break;                         // no upper limit
    case 1: w.lower = kLowers[rng() % 4]; break;                         // none, or nothing in
    case 2: if (w.lower > w.upper) std::swap(w.lower, w.upper); break;   // a proper window
    case 3: w.upper = w.lower; break;                                    // a single value
    default: if (w.lower > w.upper) std::swap(w.lower, w.upper); w.upper |= 0xF; break;
  }
  return w;
}

void fill_random_row(Rows &r, std::mt19937 &rng, uint32_t *palette, int palette_size) {
  for (size_t i = 0; i < r.bg.size(); ++i) r.bg[i] = static_cast<uint8_t>(rng());
  const bool smooth = rng() % 2 == 0;
  const int base = static_cast<int>(rng() % 256);
  for (size_t i = 0; i < r.mask.size(); ++i)
    r.mask[i] = static_cast<uint8_t>(smooth ? base + static_cast<int>(i) / 3 + static_cast<int>(rng() % 4)
                                            : static_cast<int>(rng()));
  // A third of the overlay pixels come from a small palette, so that a key
  // taken from the palette hits several pixels of the row.
  for (int i = 0; i < r.width; ++i) {
    const uint32_t o = rng() % 3 == 0 ? palette[rng() % static_cast<uint32_t>(palette_size)] : rng();
    wr(r.over.data() + r.lead + i * r.bytes, o, r.bytes);
  }
}

TEST(BlendVariants, RandomRowsMatchThePlainRowByteForByte) {
  std::mt19937 rng(20240611);
  const std::vector<Variant> variants = runnable_variants();
  SKIP_WITHOUT_WIDE_ROWS(variants);
  for (const Variant &v : variants) {
    for (const Layout &l : layouts_for(v)) {
      for (int width = 0; width <= 70; ++width) {
        for (int trial = 0; trial < 12; ++trial) {
          // Odd leads put the rows off every alignment, as odd pitches do.
          Rows r(width, v.depth / 8, 1 + 2 * static_cast<int>(rng() % 8));
          uint32_t palette[4];
          for (uint32_t &p : palette) p = rng();
          fill_random_row(r, rng, palette, 4);
          int32_t levels[256];
          int32_t step = static_cast<int32_t>(rng() % 700) - 100;
          if (trial % 3 == 1) {
            // MaskFade's own table, (m * spread) >> 8, which the wide rows
            // recognise and work out in the lanes; now and then one entry off.
            static const int32_t kSpreads[] = {0, 1, 2, 255, 256, 257, 512, 1000, 32767};
            const int32_t spread = trial % 2 ? kSpreads[rng() % 9] : static_cast<int32_t>(rng() % 32768);
            for (int i = 0; i < 256; ++i) levels[i] = (i * spread) >> 8;
            if (trial % 4 == 0) levels[rng() % 256] += 1;
            step = static_cast<int32_t>(rng() % static_cast<uint32_t>(spread + 700)) - 100;
            // Steps at the ends of the 16-bit range the wide rows work in.
            static const int32_t kEdgeSteps[] = {INT32_MIN, -256, -1, 32767, 33022, 33023, 65535, INT32_MAX};
            if (trial == 7) step = kEdgeSteps[rng() % 8];
          } else {
            for (int32_t &e : levels) e = step - (static_cast<int32_t>(rng() % 700) - 200);  // level -200 ... 499
            if (trial == 0) levels[rng() % 256] = INT32_MAX;  // a wrap-around difference
          }
          const Window w = random_window(rng);
          // Mostly a palette colour, which hits pixels; now and then any value.
          const uint32_t key = trial % 4 == 3 ? static_cast<uint32_t>(rng()) : key_of(palette[rng() % 4], v.depth / 8);
          BlendRowArgs a{key, {l.masks[0], l.masks[1], l.masks[2]}, step, w.upper, w.lower, levels};
          r.run(v.plain, r.out_plain, a);
          r.run(v.row, r.out_wide, a);
          const long at = first_difference(r.out_plain, r.out_wide);
          ASSERT_EQ(at, -1) << describe(v, l, a, width) << ": byte " << at - r.lead;
        }
      }
    }
  }
}

// Bytes outside the due pixels stay as they were: around the row, and
// inside it where the key or the window turns a pixel away.
TEST(BlendVariants, WritesOnlyTheDuePixels) {
  std::mt19937 rng(3);
  const std::vector<Variant> variants = runnable_variants();
  SKIP_WITHOUT_WIDE_ROWS(variants);
  for (const Variant &v : variants) {
    const int B = v.depth / 8;
    const Layout l = layouts_for(v)[0];
    Rows r(67, B, 5);
    uint32_t palette[1] = {v.depth == 16 ? 0x1234u : 0x00123456u};
    fill_random_row(r, rng, palette, 1);
    // Even pixels keyed; every third pixel out of the window.
    for (int i = 0; i < r.width; ++i) {
      wr(r.over.data() + r.lead + i * B, i % 2 == 0 ? palette[0] : palette[0] ^ 1u, B);
      r.mask[static_cast<size_t>(r.lead + i)] = static_cast<uint8_t>(i % 3 == 0 ? 200 : i % 7);
    }
    int32_t levels[256] = {};
    // Window 0 ... 6, every level 1000: due pixels are copied whole.
    BlendRowArgs a{key_of(palette[0], B), {l.masks[0], l.masks[1], l.masks[2]}, 1000, 6, 0, levels};
    r.run(v.row, r.out_wide, a);
    for (size_t i = 0; i < r.out_wide.size(); ++i) {
      const long px = (static_cast<long>(i) - r.lead) / B;
      const bool inside = static_cast<long>(i) >= r.lead && px < r.width;
      const bool due = inside && px % 2 == 1 && px % 3 != 0;
      if (due)
        ASSERT_EQ(r.out_wide[i], r.over[i]) << v.name << " byte " << i;
      else
        ASSERT_EQ(r.out_wide[i], kCanary) << v.name << " byte " << i << " written";
    }
  }
}

// Rows held in buffers of exactly their own size: a wide load that reaches
// past the last pixel (or the last mask byte) shows under AddressSanitizer,
// which the asan build runs this suite with.
TEST(BlendVariants, ReadsNothingPastTheRow) {
  std::mt19937 rng(5);
  const std::vector<Variant> variants = runnable_variants();
  SKIP_WITHOUT_WIDE_ROWS(variants);
  for (const Variant &v : variants) {
    const int B = v.depth / 8;
    const Layout l = layouts_for(v)[0];
    for (int width = 1; width <= 70; ++width) {
      const size_t n = static_cast<size_t>(width * B);
      std::vector<uint8_t> bg(n), over(n), mask(static_cast<size_t>(width)), plain(n, kCanary), wide(n, kCanary);
      for (auto *buf : {&bg, &over, &mask})
        for (uint8_t &byte : *buf) byte = static_cast<uint8_t>(rng());
      int32_t levels[256] = {};
      BlendRowArgs a{0xFFFFFFFFu, {l.masks[0], l.masks[1], l.masks[2]}, 100, 0xFFFFFFFFu, 0, levels};
      a.level_spread = formula_spread(levels);
      v.plain(plain.data(), bg.data(), over.data(), mask.data(), width, a);
      v.row(wide.data(), bg.data(), over.data(), mask.data(), width, a);
      ASSERT_EQ(plain, wide) << v.name << " width " << width;
    }
  }
}

// The CPU feature sets this CPU can stand for: none, SSE2 alone, SSE2 and
// AVX2, and the CPU's own where it has more.
std::vector<CpuFeatures> feature_sets_here() {
  std::vector<CpuFeatures> sets{CpuFeatures{}};
  const CpuFeatures cpu = cpu_features();
  if (cpu.sse2) sets.push_back(CpuFeatures{true, false});
  if (cpu.sse2 && cpu.avx2) sets.push_back(CpuFeatures{true, true});
  if (cpu.sse2 && cpu.avx2 && cpu.avx512bw) sets.push_back(cpu);
  return sets;
}

// Through select_blend_row, for every feature set this CPU covers (so that
// an AVX2 machine also picks its SSE2 rows): the layouts the wide rows take
// and near misses they must leave to the plain row give the plain row's
// bytes, and the row chosen takes the layout and needs no more of the CPU
// than it was told.
TEST(BlendVariants, SelectedRowMatchesThePlainRowForEveryLayout) {
  struct Case {
    int depth;
    Layout layout;
  };
  const Case cases[] = {
      {32, {"xrgb", {0xFF0000, 0xFF00, 0xFF}}},
      {32, {"alpha channel", {0xFF000000, 0xFF00, 0xFF}}},
      {32, {"10-10-10", {0x3FF00000, 0xFFC00, 0x3FF}}},
      {32, {"twice 0xFF", {0xFF, 0xFF, 0xFF00}}},
      {16, {"565", {0xF800, 0x07E0, 0x001F}}},
      {16, {"555", {0x7C00, 0x03E0, 0x001F}}},
      {16, {"9-bit channel", {0xFF80, 0x0070, 0x000F}}},
      {16, {"split mask", {0xF00F, 0x00F0, 0x0F00}}},
      {16, {"mask above bit 15", {0x1F0000, 0x07E0, 0x001F}}},
      {16, {"empty mask", {0, 0x07E0, 0x001F}}},
      {24, {"bytes", {0xFF0000, 0xFF00, 0xFF}}},
  };
  std::mt19937 rng(11);
  for (const CpuFeatures &cpu : feature_sets_here()) {
    for (const Case &c : cases) {
      const int16_t depth = static_cast<int16_t>(c.depth);
      const BlendRowEntry *chosen = select_blend_row(depth, c.layout.masks, cpu);
      ASSERT_NE(chosen, nullptr);
      const std::string what = std::string(chosen->name) + " for " + c.layout.name;
      ASSERT_TRUE(chosen->takes(depth, c.layout.masks)) << what;
      ASSERT_TRUE(cpu_runs(chosen->isa, cpu)) << what << " needs more than the CPU was said to have";
      for (int width : {1, 17, 64, 70}) {
        Rows r(width, c.depth / 8, 3);
        uint32_t palette[2] = {static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        fill_random_row(r, rng, palette, 2);
        int32_t levels[256];
        for (int32_t &e : levels) e = static_cast<int32_t>(rng() % 600);
        const BlendRowArgs a{key_of(palette[0], c.depth / 8), c.layout.masks, 400, 0xFFFFFFFFu, 0, levels};
        r.run(plain_row(c.depth), r.out_plain, a);
        r.run(chosen->row, r.out_wide, a);
        ASSERT_EQ(first_difference(r.out_plain, r.out_wide), -1) << what << " width " << width;
      }
    }
  }
  const uint32_t xrgb[3] = {0xFF0000, 0xFF00, 0xFF};
  for (int16_t depth : {0, 8, 15, 64}) EXPECT_EQ(select_blend_row(depth, xrgb, cpu_features()), nullptr) << depth;
#if defined(QEL_WIDE_BLEND_ROWS)
  // The features named, not the CPU's own, decide.
  EXPECT_EQ(select_blend_row(32, xrgb, CpuFeatures{true, false})->row, BlendRow32_SSE2);
  EXPECT_EQ(select_blend_row(32, xrgb, CpuFeatures{true, true})->row, BlendRow32_AVX2);
  EXPECT_EQ(select_blend_row(24, xrgb, CpuFeatures{true, true, true})->row, BlendRow24_AVX2) << "VL is needed too";
  EXPECT_EQ(select_blend_row(24, xrgb, CpuFeatures{true, true, true, true})->row, BlendRow24_AVX512x16);
  EXPECT_EQ(select_blend_row(32, xrgb, CpuFeatures{true, true, true, true})->row, BlendRow32_AVX512);
  EXPECT_EQ(select_blend_row(32, xrgb, CpuFeatures{})->row, BlendRow32_C);
#endif
}

}  // namespace
}  // namespace qel

namespace {

TEST(BlendVariants, FormulaSpreadRecognisesOnlyMaskFadesOwnTables) {
  int32_t levels[256];
  for (int32_t spread : {0, 1, 2, 255, 256, 257, 512, 32767}) {
    for (int m = 0; m < 256; ++m) levels[m] = (m * spread) >> 8;
    // Some spreads share a table (0 and 1, 256 and 257): any that makes it will do.
    const int32_t found = qel::formula_spread(levels);
    ASSERT_GE(found, 0) << spread;
    for (int m = 0; m < 256; ++m) ASSERT_EQ(levels[m], (m * found) >> 8) << spread;
    levels[200] += 1;  // one entry off: no formula
    EXPECT_EQ(qel::formula_spread(levels), -1) << spread;
  }
  for (int m = 0; m < 256; ++m) levels[m] = -m;  // a negative spread is not MaskFade's range
  EXPECT_EQ(qel::formula_spread(levels), -1);
}

}  // namespace
