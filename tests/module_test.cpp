// module_test.cpp - the module as a host sees it: loaded with dlopen, five
// functions by name, the names table, and records whose reserved bytes and
// tail nothing may touch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "effect_context.h"
#include "support/mask_fade_rig.h"
#include "support/pictures.h"

using namespace qel_test;

namespace {

struct Module {
  void *handle = nullptr;
  const char *(*GetDllName)() = nullptr;
  const char *const *(*GetDllNames)(int32_t *) = nullptr;
  int32_t (*InitEffect)(EffectContext *) = nullptr;
  int32_t (*Effect)(EffectContext *) = nullptr;
  int32_t (*EndEffect)(EffectContext *) = nullptr;

  Module() {
    handle = dlopen(QEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    resolve(GetDllName, "GetDllName");
    resolve(GetDllNames, "GetDllNames");
    resolve(InitEffect, "InitEffect");
    resolve(Effect, "Effect");
    resolve(EndEffect, "EndEffect");
  }
  ~Module() {
    if (handle) dlclose(handle);
  }
  template <class Fn>
  void resolve(Fn &fn, const char *name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
  }
};

Module &module() {
  static Module m;
  return m;
}

TEST(Module, LoadsAndResolvesTheFiveFunctions) {
  Module &m = module();
  ASSERT_NE(m.handle, nullptr) << dlerror();
  EXPECT_NE(m.GetDllName, nullptr);
  EXPECT_NE(m.GetDllNames, nullptr);
  EXPECT_NE(m.InitEffect, nullptr);
  EXPECT_NE(m.Effect, nullptr);
  EXPECT_NE(m.EndEffect, nullptr);
  // Internal names stay hidden.
  EXPECT_EQ(dlsym(m.handle, "_ZN3qel10InitBlindsEP13EffectContext"), nullptr);
}

TEST(Module, NamesTheCategoryAndTheFiveEffects) {
  Module &m = module();
  ASSERT_NE(m.handle, nullptr);
  EXPECT_STREQ(m.GetDllName(), "Effect");
  int32_t count = -1;
  const char *const *names = m.GetDllNames(&count);
  ASSERT_EQ(count, 5);
  const char *expected[] = {"LRScroll", "TBScroll", "PercentDot", "RandomDot", "MaskFade"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(names[i], expected[i]);
  EXPECT_EQ(m.GetDllNames(nullptr), names);  // a null count is not written
}

// Runs every effect and pattern through init, calls and EndEffect with the
// reserved bytes and everything after the record filled, and checks that
// none of it changed.
TEST(Module, ReservedBytesAndTheRecordTailAreNeverTouched) {
  Module &m = module();
  ASSERT_NE(m.handle, nullptr);
  struct Padded {
    EffectContext c;
    uint8_t tail[32];
  };
  for (uint16_t type = 0; type < 5; ++type)
    for (int16_t option : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}}) {
      MaskFadeRig rig(12, 7, 24);
      Padded p;
      std::memset(&p, 0x5C, sizeof p);
      p.c = rig.c;
      p.c.type = type;
      std::memset(p.c.reserved0, 0x5C, sizeof p.c.reserved0);
      p.c.option = type == QEL_MASKFADE ? int16_t{0} : option;
      ASSERT_EQ(m.InitEffect(&p.c), 1);
      for (float e : {0.0f, 0.5f, 3.0f, 1000.0f, 1.0f}) {
        p.c.elapsed = e;
        m.Effect(&p.c);
      }
      m.EndEffect(&p.c);
      for (uint8_t b : p.c.reserved0) ASSERT_EQ(b, 0x5C) << "type " << type;
      for (uint8_t b : p.tail) ASSERT_EQ(b, 0x5C) << "type " << type;
      EXPECT_TRUE(rig.dst.padding_intact() || type == QEL_TBSCROLL);
      EXPECT_TRUE(rig.dst.guards_intact());
    }
}

TEST(Module, EveryEffectEndsOnTheIncomingPicture) {
  Module &m = module();
  ASSERT_NE(m.handle, nullptr);
  for (int bpp : {16, 24, 32})
    for (uint16_t type = 0; type < 5; ++type) {
      MaskFadeRig rig(37, 23, bpp);
      rig.mask_by_column();
      EffectContext c = rig.c;
      c.type = type;
      if (type != QEL_MASKFADE) c.srcBits = rig.over.data();  // the wipes and dissolves copy srcBits
      ASSERT_EQ(m.InitEffect(&c), 1);
      int calls = 0;
      do c.elapsed = 1.0f;
      while (m.Effect(&c) && ++calls < 100000);
      if (type == QEL_MASKFADE) m.Effect(&c);  // the other row parity
      for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_TRUE(rig.dst.same_pixel(rig.over, x, y)) << type << " " << x << "," << y;
    }
}

// The record as a 64-bit host compiling this header lays it out: the same
// declaration with 8-byte pointers and natural alignment. (The 32-bit layout
// is pinned by the header's own compile-time checks.)
TEST(Layout, NativeOffsetsAreTheDocumentedOnes) {
  if (sizeof(void *) != 8) GTEST_SKIP() << "32-bit: checked at compile time";
  const size_t offsets[] = {offsetof(EffectContext, dstBits),   offsetof(EffectContext, srcBits),
                            offsetof(EffectContext, overBits),  offsetof(EffectContext, dstPitch),
                            offsetof(EffectContext, srcPitch),  offsetof(EffectContext, overPitch),
                            offsetof(EffectContext, reserved0), offsetof(EffectContext, colorKey),
                            offsetof(EffectContext, mask),      offsetof(EffectContext, flags),
                            offsetof(EffectContext, type),      offsetof(EffectContext, elapsed),
                            offsetof(EffectContext, bitsPerPixel), offsetof(EffectContext, width),
                            offsetof(EffectContext, height),    offsetof(EffectContext, totalSteps),
                            offsetof(EffectContext, stride),    offsetof(EffectContext, blockSize),
                            offsetof(EffectContext, option),    offsetof(EffectContext, duration),
                            offsetof(EffectContext, position),  offsetof(EffectContext, rate)};
  const size_t expected[] = {0, 8, 16, 24, 28, 32, 36, 44, 48, 56, 58, 60, 64, 66, 68, 70, 72, 74, 76, 78, 80, 84};
  for (size_t i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) EXPECT_EQ(offsets[i], expected[i]) << i;
  EXPECT_EQ(sizeof(EffectContext), 88u);
  EXPECT_EQ(offsetof(MaskImage, format), 8u);
  EXPECT_EQ(offsetof(MaskImage, bits), 20u);
  EXPECT_EQ(sizeof(PixelFormat), 28u);
}

}  // namespace
