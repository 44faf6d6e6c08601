// A Module made from the effects linked into this program behaves as the
// same library loaded from its file: same names, same frames, forward and
// at any time.
#include <gtest/gtest.h>

#include "effect_context.h"
#include "qel/module.h"
#include "qel/transition.h"

namespace {

const qel::Module::EntryPoints kLinked{&GetDllName, &GetDllNames, &InitEffect, &Effect, &EndEffect};

TEST(LinkedModule, IsTheLoadedLibraryWithoutLoadingIt) {
  qel::Module linked, loaded;
  ASSERT_TRUE(linked.open_linked(kLinked).ok());
  ASSERT_TRUE(loaded.open(QEL_MODULE_PATH).ok());
  EXPECT_TRUE(linked.is_open() && linked.is_linked() && !loaded.is_linked());
  EXPECT_EQ(linked.effects(), loaded.effects());
  EXPECT_EQ(linked.category(), loaded.category());
  EXPECT_EQ(linked.find("maskfade"), loaded.find("MaskFade"));

  const qel::Picture from = qel::builtin_picture("from", 53, 29), to = qel::builtin_picture("to", 53, 29);
  const qel::GreyPicture mask = qel::builtin_mask("clock", 53, 29);
  for (size_t effect = 0; effect < loaded.effects().size(); ++effect) {
    SCOPED_TRACE(loaded.effects()[effect]);
    qel::Settings s;
    s.effect = static_cast<int>(effect);
    qel::Transition a, b;
    ASSERT_TRUE(a.prepare(linked, s, from, to, &mask).ok());
    ASSERT_TRUE(b.prepare(loaded, s, from, to, &mask).ok());
    for (double t : {0.0, 0.37, 1.0}) {
      qel::FrameBuffer fa, fb;
      ASSERT_TRUE(a.frame_at(t, fa).ok());
      ASSERT_TRUE(b.frame_at(t, fb).ok());
      EXPECT_EQ(fa.bytes, fb.bytes) << "t " << t;
    }
    while (a.next_frame() && b.next_frame()) ASSERT_EQ(a.frame().bytes, b.frame().bytes);
    EXPECT_EQ(a.ended(), b.ended());
  }

  // Moved, the linked module stays open; the moved-from one is closed.
  qel::Module moved = std::move(linked);
  EXPECT_TRUE(moved.is_open() && moved.is_linked());
  EXPECT_FALSE(linked.is_open());  // NOLINT(bugprone-use-after-move): the state after a move is the point
}

TEST(LinkedModule, RefusesMissingEntryPoints) {
  qel::Module m;
  qel::Module::EntryPoints partial = kLinked;
  partial.effect = nullptr;
  const qel::Status st = m.open_linked(partial);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("entry points"), std::string::npos) << st.message();
  EXPECT_FALSE(m.is_open());
}

}  // namespace
