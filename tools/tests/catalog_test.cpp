// catalog_test.cpp - the host's one table of effects and defaults against the
// library itself: every default the front ends show is what InitEffect does
// with a 0, and the names are the ones the host parses.
#include <gtest/gtest.h>

#include "qel/catalog.h"
#include "qel/module.h"
#include "qel/transition.h"

namespace {

const qel::ParameterInfo &parameter(const qel::EffectInfo &e, const char *word) {
  static const qel::ParameterInfo none{};
  const qel::ParameterInfo *p = qel::find_parameter(e.kind, word);
  return p ? *p : none;
}

TEST(Catalog, DefaultsAreWhatTheLibraryDoesWithZero) {
  qel::Module module;
  ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok());
  const auto &catalog = qel::effect_catalog();
  ASSERT_EQ(catalog.size(), module.effects().size() + 1);  // and the entry for an unknown effect
  for (size_t i = 0; i < module.effects().size(); ++i) {
    const qel::EffectInfo &e = catalog[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.name, module.effects()[i]);
    EXPECT_EQ(qel::effect_kind(e.name), e.kind);
    qel::Settings s;  // every field 0: the library's defaults
    s.effect = static_cast<int>(i);
    const qel::Picture from(40, 24), to(40, 24);
    const qel::GreyPicture mask = qel::builtin_mask(parameter(e, "mask").default_value.text(), 40, 24);
    qel::Transition t;
    ASSERT_TRUE(t.prepare(module, s, from, to, &mask).ok());
    const EffectContext &r = t.initialised();
    // The time: totalSteps at rate per time unit.
    const int duration = e.kind == qel::EffectKind::ordered_dissolve ? 45 : parameter(e, "duration").default_value.number;
    EXPECT_NEAR(r.totalSteps / r.rate, duration, 1e-3);
    const int block = parameter(e, "block-size").default_value.number;
    if (e.kind == qel::EffectKind::stride_dissolve) { EXPECT_EQ(r.totalSteps, block * block); }
    if (e.kind == qel::EffectKind::column_wipe || e.kind == qel::EffectKind::row_wipe) { EXPECT_EQ(r.blockSize, block); }
    if (e.kind == qel::EffectKind::mask_fade) {
      // After InitEffect the option holds the spread.
      EXPECT_EQ(r.option, parameter(e, "spread").default_value.number);
      EXPECT_EQ(qel::Settings{}.key_rgb, std::stoul(parameter(e, "key").default_value.word, nullptr, 16));
    }
    if (const qel::ParameterInfo *p = qel::find_parameter(e.kind, "pattern")) {
      EXPECT_EQ(qel::wipe_pattern_option(p->default_value.word), 0);
    }
  }
}

TEST(Catalog, NamesAreTheOnesTheHostParses) {
  for (const qel::EaseInfo &e : qel::ease_catalog()) {
    qel::Ease parsed{};
    EXPECT_TRUE(qel::parse_ease(e.name, parsed));
    EXPECT_EQ(parsed, e.ease);
    EXPECT_STREQ(qel::ease_name(e.ease), e.name);
  }
  for (const std::string &m : qel::mask_names()) EXPECT_FALSE(qel::builtin_mask(m, 4, 4).grey.empty()) << m;
  EXPECT_EQ(qel::join_names(qel::pattern_names(), ", ", " or "), qel::wipe_pattern_list(", ", " or "));
  EXPECT_EQ(qel::join_names({"a"}, ", ", " or "), "a");
  EXPECT_EQ(qel::effect_kind("NoSuchEffect"), qel::EffectKind::unknown);
  EXPECT_EQ(qel::effect_info(qel::EffectKind::unknown).name, "");
}

}  // namespace
