// maskfade_test.cpp - the colour key, the mask blend's pixel rule and row
// parity, and MaskFade's initialiser, thresholds and module-wide state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect_context.h"
#include "maskfade/mask_fade.h"
#include "support/mask_fade_rig.h"
#include "support/pictures.h"

using namespace qel_test;

namespace {

// Scaling rounds down: red 0x12 is 18 and becomes 18 * 31 / 255 = 2, green 52 becomes 52 * 63 /
// 255 = 12. A stored pixel must be scaled with the same rounding, or the key misses it.
TEST(ColorKey, ScalesEachChannelIntoTheLayout) {
  const PixelFormat rgb565 = format_for(16), xrgb = format_for(32);
  PixelFormat other = xrgb;
  EXPECT_EQ(qel::ConvertColorKey(0xFF00FF, rgb565), 0xF81Fu);
  EXPECT_EQ(qel::ConvertColorKey(0x123456, rgb565), (2u << 11) | (12u << 5) | 10u);  // 18, 52, 86
  EXPECT_EQ(qel::ConvertColorKey(0xFF808080, xrgb), 0x808080u);  // bits 24-31 never reach the key
  // At these depths the key comes back unchanged, high byte included, so a 24-bit key can hold a
  // value that no three-byte pixel equals.
  for (int bpp : {24, 15, 8}) {
    other.bitsPerPixel = bpp;
    EXPECT_EQ(qel::ConvertColorKey(0xFF123456, other), 0xFF123456u) << bpp;
  }
}

// One row through BlendMaskRows with every start step 0, so that the level
// of a pixel is the call's step.
struct BlendCase {
  const char *what;
  int bpp;
  // Left empty in the 24-bit cases, where the three bytes blend one by one and still give the
  // right result.
  uint32_t masks[3];
  // Pixels as little-endian values: the low bytes are the ones stored, so 0x332211 at 24 bits lies
  // in memory as 11 22 33.
  uint32_t over, bg;
  int32_t step;
  uint32_t expected;
};

// Returns the output pixel after one call, with the bytes above the pixel's width as 0. The output
// starts as 0xC3 bytes, so a pixel that was skipped reads back as 0xC3C3 at 16 bits and 0xC3C3C3
// at 24.
uint32_t blend_one(const BlendCase &k, uint32_t key = 0xFFFFFFFF) {
  // The call starts at the row RowParity names and flips it afterwards. Without this reset, every
  // second call would skip the only row.
  qel::RowParity = 0;
  const int bytes = k.bpp / 8;
  uint8_t over[4] = {}, bg[4] = {}, dst[4] = {0xC3, 0xC3, 0xC3, 0xC3};
  std::memcpy(over, &k.over, static_cast<size_t>(bytes));
  std::memcpy(bg, &k.bg, static_cast<size_t>(bytes));
  PixelFormat f = format_for(k.bpp);
  f.channelMask0 = k.masks[0], f.channelMask1 = k.masks[1], f.channelMask2 = k.masks[2];
  MaskBuffer mask(1, 1, &f);
  // The value only has to lie within the thresholds 0 to 255 passed below; with every table entry
  // 0 it does not affect the level.
  mask.row(0)[0] = 7;
  int32_t levels[256] = {};
  EXPECT_EQ(qel::BlendMaskRows(dst, 4, bg, 4, over, 4, key, 1, 1, *mask.image(), k.step, 255, 0, levels,
                               static_cast<int16_t>(k.bpp)),
            1);
  uint32_t out = 0;
  std::memcpy(&out, dst, static_cast<size_t>(bytes));
  if (bytes < 4) EXPECT_EQ(dst[bytes], 0xC3) << k.what << ": wrote past the pixel";
  return out;
}

// A channel is (b * 256 + (o - b) * level) >> 8. For b = 10, o = 9 and level 128 that is 2432 >> 8
// = 9. In the mid level case red is 255 * 64 >> 8 = 0x3F and blue is 255 * 192 >> 8 = 0xBF. In the
// top byte case the difference 0x20000000 times 128 is 2^36, which leaves 0 in 32 bits.
TEST(BlendPixelRule, ChannelsRoundDownAndBitsOutsideTheMasksClear) {
  const uint32_t m888[3] = {0xFF0000, 0xFF00, 0xFF}, m565[3] = {0xF800, 0x07E0, 0x1F},
                 m555[3] = {0x7C00, 0x03E0, 0x1F}, high[3] = {0xFF000000, 0xFF00, 0xFF};
  const BlendCase cases[] = {
      // b = 10, o = 9 at level 128 gives 9 (floor, not toward zero)...
      {"24-bit bytes", 24, {}, 0x090909, 0x0A0A0A, 128, 0x090909},
      {"8-bit channels", 32, {m888[0], m888[1], m888[2]}, 0x090909, 0x0A0A0A, 128, 0x090909},
      {"5-6-5 low channel", 16, {m565[0], m565[1], m565[2]}, 9, 10, 128, 9},
      // ...level 0 gives the background, and each channel blends alone.
      {"level 0", 32, {m888[0], m888[1], m888[2]}, 0x00FF00, 0x123456, 0, 0x123456},
      {"mid level", 32, {m888[0], m888[1], m888[2]}, 0xFF0000, 0x0000FF, 64, 0x3F00BF},
      // Bits outside the three masks come out 0 in a blended pixel.
      {"5-5-5 bit 15", 16, {m555[0], m555[1], m555[2]}, 0x8000, 0x8000, 100, 0},
      {"x byte", 32, {m888[0], m888[1], m888[2]}, 0xAB000000, 0xCD000000, 100, 0},
      // A channel in bits 24-31 loses its product's high bits: background.
      {"channel in the top byte", 32, {high[0], high[1], high[2]}, 0x10000000, 0xF0000000, 128, 0xF0000000},
      // Level 256 or more, and any negative difference, copy the overlay
      // whole, bits outside the masks included.
      {"level 256", 32, {m888[0], m888[1], m888[2]}, 0xAB123456, 0x01020304, 256, 0xAB123456},
      {"negative level", 16, {m555[0], m555[1], m555[2]}, 0x8001, 0x1234, -1, 0x8001},
      {"24-bit copy", 24, {}, 0x010203, 0x0A0B0C, 999, 0x010203},
  };
  for (const BlendCase &k : cases) EXPECT_EQ(blend_one(k), k.expected) << k.what;
}

// Step 999 puts each pixel at a level above 256, so one that passes the key is copied whole and
// one that is turned away keeps its 0xC3 bytes. No blended value can be mistaken for either.
TEST(BlendPixelRule, KeyedOverlayPixelsAreNeverDrawn) {
  const uint32_t m888[3] = {0xFF0000, 0xFF00, 0xFF};
  // 32 bits: the key converts to 0x808080, so only the pixel with its X byte
  // clear matches.
  BlendCase k{"", 32, {m888[0], m888[1], m888[2]}, 0xFF808080, 0x01010101, 999, 0xFF808080};
  // The comparison takes in all 32 bits of the overlay pixel: 0xFF808080 differs from the
  // converted key 0x808080 in its top byte and is drawn.
  EXPECT_EQ(blend_one(k, 0xFF808080), 0xFF808080u);
  k.over = 0x00808080;
  EXPECT_EQ(blend_one(k, 0xFF808080), 0xC3C3C3C3u) << "keyed pixel written";
  // 24 bits: the first byte in memory meets key bits 16-23.
  BlendCase b{"", 24, {}, 0x332211, 0x0, 999, 0};  // bytes 11 22 33 in memory
  EXPECT_EQ(blend_one(b, 0x112233), 0xC3C3C3u);
  b.over = 0x112233;  // bytes 33 22 11
  EXPECT_EQ(blend_one(b, 0x112233), 0x112233u);
  b.over = 0x332211;
  EXPECT_EQ(blend_one(b, 0xFF112233), 0x332211u) << "a key with high bits matches no 24-bit pixel";
  // 16 bits: 255/0/255 is 0xF81F in 5-6-5.
  BlendCase s{"", 16, {0xF800, 0x07E0, 0x1F}, 0xF81F, 0x0, 999, 0};
  EXPECT_EQ(blend_one(s, 0xFF00FF), 0xC3C3u);
}

// The hosts' layouts (qel_pixel_formats.h): the key qel_color_key gives
// for a colour turns away exactly that colour's pixel, at every depth.
TEST(HostLayouts, ColorKeyTurnsAwayTheColourItNames) {
  struct Case {
    int bpp;
    uint32_t pixel;  // 0x123456 stored in the layout, as the bytes' value
  };
  const Case cases[] = {
      {16, (0x12u * 31 / 255) << 11 | (0x34u * 63 / 255) << 5 | (0x56u * 31 / 255)},
      {24, 0x123456},  // bytes 56 34 12: B, G, R
      {32, 0x00123456},
  };
  // Each layout is tried with two keys: one for a different colour, which must let the pixel
  // through, and one for the pixel's own colour, which must leave the output as it was.
  for (const Case &k : cases) {
    const PixelFormat *f = qel_pixel_format(k.bpp);
    ASSERT_NE(f, nullptr);
    BlendCase b{"", k.bpp, {f->channelMask0, f->channelMask1, f->channelMask2}, k.pixel, 0x0, 999, k.pixel};
    EXPECT_EQ(blend_one(b, qel_color_key(k.bpp, 0xABCDEF)), k.pixel) << k.bpp << ": another colour is drawn";
    // Trims the untouched 0xC3 bytes to the pixel's width, 0xC3C3 at 16 bits. The 32-bit case
    // stands apart because shifting a 32-bit value by 32 is undefined.
    b.expected = 0xC3C3C3C3u & (k.bpp == 32 ? 0xFFFFFFFFu : (1u << k.bpp) - 1);
    EXPECT_EQ(blend_one(b, qel_color_key(k.bpp, 0x123456)), b.expected) << k.bpp << ": keyed pixel drawn";
  }
  // A depth without a layout yields null, and format_for dereferences the result unchecked, so it
  // must not be called with 15.
  EXPECT_EQ(qel_pixel_format(15), nullptr);
}

// With a zero table and step 300, a pixel inside the window has level 300 and is copied whole.
// Equality with the overlay therefore tells which mask values the window let in.
TEST(BlendWindow, ThresholdsAreInclusiveAndCompareUnsigned) {
  struct Case {
    uint32_t upper, lower;
    std::vector<int> drawn;  // mask values 0, 1, 100, 254, 255 drawn?
  };
  const Case cases[] = {
      {100, 1, {0, 1, 1, 0, 0}},
      {255, 0, {1, 1, 1, 1, 1}},
      {0xFFFFFFFF, 0, {1, 1, 1, 1, 1}},  // a negative upper sets no limit
      {254, 254, {0, 0, 0, 1, 0}},
      {0, 0, {1, 0, 0, 0, 0}},
      {5, 6, {0, 0, 0, 0, 0}},
      {0xFFFFFFFF, 256, {0, 0, 0, 0, 0}},  // a lower above 255 lets nothing in, whatever its low byte
  };
  const uint8_t values[5] = {0, 1, 100, 254, 255};
  for (const Case &k : cases) {
    qel::RowParity = 0;
    PaddedPicture bg(5, 1, 32), over(5, 1, 32), dst(5, 1, 32);
    bg.fill_pattern(1);
    over.fill_pattern(2);
    // Pattern bytes are never 0, so a pixel still holding zeros cannot pass for a copied one.
    dst.fill(0);
    PixelFormat f = format_for(32);
    MaskBuffer mask(5, 1, &f);
    std::memcpy(mask.row(0), values, 5);
    int32_t levels[256] = {};
    qel::BlendMaskRows(dst.data(), dst.pitch, bg.data(), bg.pitch, over.data(), over.pitch, 0xFFFFFFFF, 5, 1,
                       *mask.image(), 300, k.upper, k.lower, levels, 32);
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(dst.same_pixel(over, x, 0), k.drawn[static_cast<size_t>(x)] == 1)
          << "upper " << k.upper << " lower " << k.lower << " value " << int{values[x]};
  }
}

// Rows start at RowParity and advance by two, and an accepted call flips the parity even when it
// has no row to draw, as with height 0 or height 1 at parity 1. An unsupported depth returns 0 and
// leaves the parity alone.
TEST(BlendRows, AlternateParityFromCallToCall) {
  struct Case {
    int height, parity, bpp;
    std::vector<int> rows;
    int result, parity_after;
  };
  const Case cases[] = {
      {5, 0, 32, {0, 2, 4}, 1, 1}, {5, 1, 32, {1, 3}, 1, 0}, {1, 1, 16, {}, 1, 0}, {4, 1, 24, {1, 3}, 1, 0},
      {0, 0, 24, {}, 1, 1},        {5, 0, 8, {}, 0, 0},      {5, 1, 15, {}, 0, 1},
  };
  for (const Case &k : cases) {
    // The pictures need a real layout, which 15 bits lacks, so the refused depths borrow 16-bit
    // buffers and only the depth argument is unsupported.
    const int bpp = k.bpp == 8 || k.bpp == 15 ? 16 : k.bpp;
    // Six rows are one more than the tallest height passed, so a draw past the last row turns up
    // in the list of rows.
    PaddedPicture bg(3, 6, bpp), over(3, 6, bpp), dst(3, 6, bpp);
    bg.fill_pattern(1);
    over.fill_pattern(2);
    dst.fill(0);
    PixelFormat f = format_for(bpp);
    MaskBuffer mask(3, 6, &f);
    int32_t levels[256] = {};
    qel::RowParity = k.parity;
    EXPECT_EQ(qel::BlendMaskRows(dst.data(), dst.pitch, bg.data(), bg.pitch, over.data(), over.pitch, 0xFFFFFFFF, 3,
                                 k.height, *mask.image(), 999, 255, 0, levels, static_cast<int16_t>(k.bpp)),
              k.result);
    EXPECT_EQ(qel::RowParity, k.parity_after);
    std::vector<int> rows;
    for (int y = 0; y < 6; ++y)
      if (dst.same_pixel(over, 0, y)) rows.push_back(y);
    EXPECT_EQ(rows, k.rows) << "height " << k.height << " parity " << k.parity << " depth " << k.bpp;
    EXPECT_TRUE(dst.padding_intact());
  }
}

// The spread is option + 256, the step total is spread + 256, and the rate covers that total in 60
// units of elapsed time. Level i is (i * spread) >> 8: for option -156 the spread is 100 and level
// 255 is 25500 >> 8 = 99.
TEST(InitMaskFade, DerivedFieldsAndLevelTable) {
  struct Case {
    int16_t option;
    int16_t total, spread;
    float rate;
    int32_t level3, level255;
  };
  const Case cases[] = {
      {0, 512, 256, 512.0f / 60.0f, 3, 255},
      {-255, 257, 1, 257.0f / 60.0f, 0, 0},
      {256, 768, 512, 768.0f / 60.0f, 6, 510},
      {-156, 356, 100, 356.0f / 60.0f, 1, 99},
  };
  for (const Case &k : cases) {
    MaskFadeRig rig(4, 4, 32);
    rig.c.option = k.option;
    // A leftover from an earlier transition, which initialising must clear to 0.
    qel::PendingLower = 77;
    ASSERT_EQ(InitEffect(&rig.c), 1);
    EXPECT_EQ(rig.c.flags, 9);
    EXPECT_EQ(rig.c.duration, 60);
    EXPECT_EQ(rig.c.totalSteps, k.total);
    // The spread replaces the option in the record, so the option must be set again before the
    // same record is initialised a second time.
    EXPECT_EQ(rig.c.option, k.spread);
    EXPECT_EQ(rig.c.rate, k.rate);
    EXPECT_EQ(rig.c.position, 0.0f);
    EXPECT_EQ(qel::LevelTable[3], k.level3);
    EXPECT_EQ(qel::LevelTable[255], k.level255);
    EXPECT_EQ(qel::PendingLower, 0);
    // Bytes 56-59 (stride, blockSize) refer to the table: its address on a
    // 32-bit host, its low 32 bits where addresses are wider.
    uint32_t ref;
    // The reference spans two 16-bit fields, hence the memcpy. offsetof finds it in either layout,
    // at byte 56 with 4-byte pointers and byte 72 with 8-byte ones.
    std::memcpy(&ref, reinterpret_cast<const uint8_t *>(&rig.c) + offsetof(EffectContext, stride), 4);
    EXPECT_EQ(ref, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(qel::LevelTable)));
  }
  // The table belongs to the module, not the record: it still holds the last case's spread of 100
  // after that rig is gone.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(qel::LevelTable[i], (i * 100) >> 8);
}

TEST(InitMaskFade, RefusesASpreadBelowOneAndWritesNothing) {
  MaskFadeRig rig(4, 4, 32);
  // A successful call first, so that the table holds known levels which a refused call could
  // disturb.
  rig.c.option = 0;
  ASSERT_EQ(InitEffect(&rig.c), 1);
  qel::PendingLower = 12;
  int32_t table_before[256];
  std::memcpy(table_before, qel::LevelTable, sizeof table_before);
  // Gives spread -256 + 256 = 0, one below the smallest that is accepted.
  rig.c.option = -256;
  const EffectContext before = rig.c;
  EXPECT_EQ(InitEffect(&rig.c), 0);
  EXPECT_EQ(std::memcmp(&rig.c, &before, sizeof before), 0);
  EXPECT_EQ(std::memcmp(table_before, qel::LevelTable, sizeof table_before), 0);
  EXPECT_EQ(qel::PendingLower, 12);
}

// With 256 columns, column x carries mask value x, so a test reads thresholds and levels straight
// off the column number. The second row shows whether the other parity was left alone.
struct MaskFadeSteps : ::testing::Test {
  MaskFadeRig rig{256, 2, 32};
  void SetUp() override {
    rig.mask_by_column();
    ASSERT_EQ(InitEffect(&rig.c), 1);  // spread 256: LevelTable[m] = m
    qel::RowParity = 0;
  }
  // At rate 1 the position moves by exactly the elapsed time, so one call runs from p to next.
  // Overwriting the position lets a test start anywhere without the calls before it.
  int call_from(float p, float next) {
    rig.c.position = p;
    rig.c.rate = 1.0f;
    rig.c.elapsed = next - p;
    return Effect(&rig.c);
  }
};

// Position 10.5 gives step 10, which is also the highest mask value let in. Column 10 has level 0
// and shows the background, while column 11 is not written at all.
TEST_F(MaskFadeSteps, FirstDrawingCallBlendsTheValuesUpToItsStep) {
  EXPECT_EQ(call_from(3.2f, 10.5f), 1);
  EXPECT_EQ(rig.c.duration, 10);
  for (int x = 0; x < 256; ++x) {
    const uint8_t *d = rig.dst.px(x, 0);
    if (x > 10) {
      EXPECT_EQ(d[0] | d[1] | d[2] | d[3], 0) << x;
      continue;
    }
    const int level = 10 - x;  // mask value x starts at step x
    for (int i = 0; i < 3; ++i) {
      const int b = rig.bg.px(x, 0)[i], o = rig.over.px(x, 0)[i];
      EXPECT_EQ(d[i], (b * 256 + (o - b) * level) >> 8) << x;
    }
    // The X byte lies outside the channel masks, so blending clears it.
    EXPECT_EQ(d[3], 0);
  }
  EXPECT_FALSE(rig.dst.same_pixel(rig.over, 0, 1)) << "odd row drawn";
}

// This call draws from the stored 43 and then stores 44, its starting step 300 less 256, for the
// next call. Keeping the older limit for one more call matters because each call draws only half
// the rows.
TEST_F(MaskFadeSteps, LowerThresholdComesFromThePreviousDrawingCall) {
  qel::PendingLower = 43;
  EXPECT_EQ(call_from(300.0f, 308.5f), 1);
  EXPECT_EQ(rig.c.duration, 308);
  EXPECT_EQ(qel::PendingLower, 44);
  EXPECT_FALSE(rig.dst.same_pixel(rig.over, 42, 0));
  for (int x = 43; x <= 52; ++x) EXPECT_TRUE(rig.dst.same_pixel(rig.over, x, 0)) << x;  // level >= 256
  // Column 53 has level 308 - 53 = 255. Blending clears its X byte, which the overlay's pattern
  // never has as 0, so the pixels differ whatever their colours.
  EXPECT_FALSE(rig.dst.same_pixel(rig.over, 53, 0));  // level 255: blended
}

// The first call sets the duration and flips the parity to 1. Going from 300.1 to 300.9 stays
// within step 300, so there is nothing new to draw and the transition goes on.
TEST_F(MaskFadeSteps, NonDrawingCallsWriteNeitherDurationNorState) {
  call_from(3.2f, 10.5f);
  const int16_t duration = rig.c.duration;
  qel::PendingLower = 5;
  EXPECT_EQ(call_from(300.1f, 300.9f), 1);
  EXPECT_EQ(rig.c.duration, duration);
  EXPECT_EQ(qel::PendingLower, 5);
  EXPECT_EQ(qel::RowParity, 1);
  // EndEffect on a running transition draws nothing either.
  EXPECT_EQ(EndEffect(&rig.c), 1);
  EXPECT_EQ(rig.c.duration, duration);
  EXPECT_EQ(qel::PendingLower, 5);
  EXPECT_EQ(qel::RowParity, 1);
}

// The duration is step * 256 / spread in 16 bits: 257 * 256 = 65792, less 65536, leaves 256. That
// still lies above the highest mask value, 255.
TEST(MaskFade, SpreadOneWrapsTheUpperThreshold) {
  MaskFadeRig rig(4, 2, 16);
  rig.c.option = -255;
  ASSERT_EQ(InitEffect(&rig.c), 1);
  rig.c.position = 250.0f;
  rig.c.rate = 1.0f;
  rig.c.elapsed = 7.0f;
  EXPECT_EQ(Effect(&rig.c), 0);  // 257 is the last step
  EXPECT_EQ(rig.c.duration, 256);  // low 16 bits of 257 * 256
}

// At the last step, 512, the lowest level is 512 - 255 = 257, so unkeyed pixels are copied whole.
// One call covers half the rows, and a second is needed to complete the picture.
TEST(MaskFade, OneCallToTheEndDrawsOneParityThenTheOther) {
  for (int bpp : {16, 24, 32}) {
    MaskFadeRig rig(9, 5, bpp);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) rig.mask.row(y)[x] = static_cast<uint8_t>(x * 31 + y * 7);
    // The overlay's pixel (4, *) is the key.
    const uint32_t key = 0x405060;
    uint8_t keyed[4];
    if (bpp == 16) {
      const uint16_t v = static_cast<uint16_t>(qel::ConvertColorKey(key, rig.format));
      std::memcpy(keyed, &v, 2);
    } else if (bpp == 24) {
      // The 24-bit key is compared in memory order, so its top colour byte, 0x40, goes first.
      keyed[0] = 0x40, keyed[1] = 0x50, keyed[2] = 0x60;
    } else {
      const uint32_t v = qel::ConvertColorKey(key, rig.format);
      std::memcpy(keyed, &v, 4);
    }
    for (int y = 0; y < 5; ++y) std::memcpy(rig.over.px(4, y), keyed, static_cast<size_t>(bpp / 8));
    rig.c.colorKey = key;
    ASSERT_EQ(InitEffect(&rig.c), 1);
    qel::RowParity = 0;
    // Pixel (0, 0) has mask value 0, below this limit, yet must be drawn: the finishing call does
    // not apply the stored limit, and leaves it unchanged.
    qel::PendingLower = 3;
    rig.c.elapsed = 1e6f;
    EXPECT_EQ(Effect(&rig.c), 0);
    EXPECT_EQ(rig.c.position, 0.0f);
    EXPECT_EQ(qel::PendingLower, 3);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool drawn = y % 2 == 0 && x != 4;
        EXPECT_EQ(rig.dst.same_pixel(rig.over, x, y), drawn) << bpp << " " << x << "," << y;
      }
    // The position went back to 0 and the elapsed time is still huge, so this call also runs
    // straight to the end, now on the odd rows.
    EXPECT_EQ(Effect(&rig.c), 0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(rig.dst.same_pixel(rig.over, x, y), x != 4) << x << "," << y;
    EXPECT_TRUE(rig.dst.padding_intact());
  }
}

TEST(MaskFade, AnOverlayKeyedEverywhereLeavesTheOutputAlone) {
  MaskFadeRig rig(6, 4, 32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) std::memcpy(rig.over.px(x, y), "\x11\x22\x33\x00", 4);
  rig.c.colorKey = 0x332211;
  rig.dst.fill_pattern(9);
  const std::vector<uint8_t> before = rig.dst.buffer;
  ASSERT_EQ(InitEffect(&rig.c), 1);
  // Read rather than set, because the parity is module-wide and carries over from whatever ran
  // before.
  const int parity = qel::RowParity;
  int result = 1, calls = 0, drawing_calls = 0;
  // The cap makes a transition that never ends fail the test instead of hanging it. At 512 / 60
  // steps per unit, 3 units advance about 25.6 steps a call, so some 20 calls are enough.
  while (result == 1 && calls < 1000) {
    const int16_t duration = rig.c.duration;
    rig.c.elapsed = 3.0f;
    result = Effect(&rig.c);
    ++calls;
    // Only a drawing call writes the duration, so a change in it marks one.
    if (rig.c.duration != duration) ++drawing_calls;
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rig.dst.buffer, before);
  EXPECT_GT(drawing_calls, 0);
  EXPECT_EQ(qel::RowParity, (parity + calls) % 2);  // one flip per drawing call; every call drew here
  // The stored limit moves on even though the key turned every pixel away.
  EXPECT_NE(qel::PendingLower, 0);
}

TEST(MaskFade, RecordsWithoutOverlayMaskOrFormatAreRefused) {
  for (int missing = 0; missing < 3; ++missing) {
    MaskFadeRig rig(4, 4, 32);
    ASSERT_EQ(InitEffect(&rig.c), 1);
    PixelFormat *format = nullptr;
    // Declared outside the condition below so that its storage outlives the calls that use it.
    MaskBuffer no_format(4, 4, format);
    if (missing == 0) rig.c.overBits = nullptr;
    if (missing == 1) rig.c.mask = nullptr;
    if (missing == 2) rig.c.mask = no_format.image();
    rig.c.elapsed = 100.0f;
    const EffectContext before = rig.c;
    EXPECT_EQ(Effect(&rig.c), 0);
    // The refusal comes before the position advances, so even that field is unchanged. EndEffect
    // also returns 0 but does move the position to the end.
    EXPECT_EQ(std::memcmp(&rig.c, &before, sizeof before), 0);
    EXPECT_EQ(EndEffect(&rig.c), 0);
    EXPECT_EQ(rig.c.position, static_cast<float>(rig.c.totalSteps));
  }
}

}  // namespace
