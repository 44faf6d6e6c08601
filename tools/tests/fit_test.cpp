// fit_test.cpp - the fitting rule's geometry: how a picture of one shape is
// laid into a frame of another.
#include <gtest/gtest.h>

#include <string>

#include "qel/fit.h"

namespace {

// The geometry itself: shapes that round, exact shapes, extreme ratios.
TEST(FitGeometry, PlacesEveryShapeInsideTheFrame) {
  const struct {
    qel::Fit fit;
    int w, h, fw, fh;
    qel::FitGeometry want;
  } cases[] = {
      {qel::Fit::contain, 18, 30, 40, 24, {14, 24, 0, 0, 13, 0, 14, 24}},
      {qel::Fit::contain, 80, 10, 40, 24, {40, 5, 0, 0, 0, 9, 40, 5}},
      {qel::Fit::cover, 18, 30, 40, 24, {40, 67, 0, 21, 0, 0, 40, 24}},
      {qel::Fit::cover, 1000, 1, 40, 24, {24000, 24, 11980, 0, 0, 0, 40, 24}},
      {qel::Fit::contain, 1000, 1, 40, 24, {40, 1, 0, 0, 0, 11, 40, 1}},
      {qel::Fit::contain, 20, 12, 40, 24, {40, 24, 0, 0, 0, 0, 40, 24}},
      {qel::Fit::stretch, 18, 30, 40, 24, {40, 24, 0, 0, 0, 0, 40, 24}},
  };
  for (const auto &c : cases) {
    const qel::FitGeometry g = qel::fit_geometry(c.fit, c.w, c.h, c.fw, c.fh);
    SCOPED_TRACE(std::string(qel::fit_name(c.fit)) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(g.scaled_w, c.want.scaled_w);
    EXPECT_EQ(g.scaled_h, c.want.scaled_h);
    EXPECT_EQ(g.crop_x, c.want.crop_x);
    EXPECT_EQ(g.crop_y, c.want.crop_y);
    EXPECT_EQ(g.place_x, c.want.place_x);
    EXPECT_EQ(g.place_y, c.want.place_y);
    EXPECT_EQ(g.visible_w, c.want.visible_w);
    EXPECT_EQ(g.visible_h, c.want.visible_h);
  }
}

}  // namespace
