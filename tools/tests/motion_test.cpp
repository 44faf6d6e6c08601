// Moves on stills: the geometry rule (windows stay inside the picture under
// cover, the wide end is the fitted still, the focus keeps its place) and
// the sampler (a tracked marker moves smoothly, nothing of the background
// shows under cover, the wide end equals the fitted still).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitted.h"
#include "moving.h"
#include "qel/motion.h"

namespace {

using qel::Fit;
using qel::Move;
using qel::MoveKind;
using qel::MovePath;
using qel::Window;

struct Shape {
  int w, h;
};
const Shape kPictures[] = {{4000, 3000}, {3000, 4000}, {6000, 1500}, {1920, 1080}, {640, 480}, {300, 1200}};

bool inside(const Window &win, int w, int h) {
  const double eps = 1e-9;
  return win.cx - win.w / 2 >= -eps && win.cx + win.w / 2 <= w + eps && win.cy - win.h / 2 >= -eps &&
         win.cy + win.h / 2 <= h + eps;
}

TEST(MoveGeometry, EveryWindowUnderCoverLiesInsideThePicture) {
  for (const Shape &p : kPictures)
    for (MoveKind kind : {MoveKind::in, MoveKind::out, MoveKind::pan})
      for (qel::Ease ease : {qel::Ease::linear, qel::Ease::in_out})
        for (double zoom : {1.0, 1.15, 2.0}) {
          Move m;
          m.kind = kind, m.zoom = zoom, m.ease = ease, m.focus_x = 0.9, m.focus_y = 0.1;
          const MovePath path = qel::plan_move(m, Fit::cover, p.w, p.h, 1920, 1080);
          for (int i = 0; i <= 50; ++i) {
            const Window win = qel::window_at(path, i / 50.0);
            ASSERT_TRUE(inside(win, p.w, p.h)) << p.w << "x" << p.h << " " << qel::move_kind_name(kind) << " zoom "
                                               << zoom << " t " << i / 50.0;
            // The frame's shape, always.
            ASSERT_NEAR(win.w / win.h, 1920.0 / 1080, 2e-3 * 1920 / 1080);
          }
        }
}

TEST(MoveGeometry, ZoomEndsAreTheFittedStillAndAZoomCloser) {
  for (const Shape &p : kPictures)
    for (Fit fit : {Fit::contain, Fit::cover}) {
      const Window still = qel::fitted_window(fit, p.w, p.h, 1280, 720);
      Move m;
      m.kind = MoveKind::in, m.zoom = 1.5;
      const MovePath in = qel::plan_move(m, fit, p.w, p.h, 1280, 720);
      m.kind = MoveKind::out;
      const MovePath out = qel::plan_move(m, fit, p.w, p.h, 1280, 720);
      EXPECT_DOUBLE_EQ(in.start.w, still.w);
      EXPECT_DOUBLE_EQ(out.end.cx, still.cx);
      EXPECT_NEAR(in.start.w / in.end.w, 1.5, 1e-12);
      EXPECT_NEAR(out.start.h, out.end.h / 1.5, 1e-9);
      if (fit == Fit::contain) {  // the whole picture in view at the wide end
        EXPECT_TRUE(still.w >= p.w - 1e-6 * p.w && still.h >= p.h - 1e-6 * p.h) << p.w << "x" << p.h;
      }
      // Halfway, the size is the geometric mean: a zoom of constant speed.
      EXPECT_NEAR(qel::window_at(in, 0.5).w, std::sqrt(in.start.w * in.end.w), 1e-9 * in.start.w);
    }
}

TEST(MoveGeometry, TheFocusKeepsItsPlaceInTheFrameUnlessAnEdgeStopsIt) {
  Move m;
  m.kind = MoveKind::in, m.zoom = 1.3, m.focus_x = 0.4, m.focus_y = 0.6;
  const MovePath path = qel::plan_move(m, Fit::cover, 4000, 3000, 1920, 1080);
  auto place = [&](const Window &w) { return (0.4 * 4000 - (w.cx - w.w / 2)) / w.w; };
  EXPECT_NEAR(place(path.start), place(path.end), 1e-12);
  // A focus in the corner, beyond the wide end's view: the close window
  // brings it in, and stops at the picture's edges.
  m.focus_x = 1, m.focus_y = 0;
  const MovePath corner = qel::plan_move(m, Fit::cover, 4000, 3000, 1920, 1080);
  EXPECT_DOUBLE_EQ(corner.end.cx + corner.end.w / 2, 4000);
  EXPECT_DOUBLE_EQ(corner.end.cy - corner.end.h / 2, 0);
}

TEST(MoveGeometry, AutoPansLongPicturesAlongTheirLengthAndZoomsTheRestInTurn) {
  const Move base;
  struct Case {
    Shape picture;
    int index;
    bool flip;
    MoveKind kind;
    bool across;  // a pan's direction: along x
  } cases[] = {
      {{3000, 4000}, 0, false, MoveKind::pan, false},  // a portrait in a landscape frame
      {{6000, 1500}, 1, false, MoveKind::pan, true},   // a panorama
      {{4000, 3000}, 0, false, MoveKind::in, false},   {{4000, 3000}, 1, false, MoveKind::out, false},
      {{4000, 3000}, 0, true, MoveKind::out, false},   {{1920, 1080}, 3, true, MoveKind::in, false},
  };
  for (const Case &c : cases) {
    const Move m = qel::auto_move(base, c.index, c.flip, c.picture.w, c.picture.h, 1920, 1080);
    EXPECT_EQ(m.kind, c.kind) << c.picture.w << "x" << c.picture.h << " #" << c.index;
    if (m.kind != MoveKind::pan) continue;
    const MovePath path = qel::plan_move(m, Fit::cover, c.picture.w, c.picture.h, 1920, 1080);
    const double dx = path.end.cx - path.start.cx, dy = path.end.cy - path.start.cy;
    EXPECT_EQ(std::fabs(dx) > 0, c.across);
    EXPECT_EQ(std::fabs(dy) > 0, !c.across);
    // From one edge of the picture to the other, the short axis whole.
    EXPECT_NEAR(std::fabs(dx) + std::fabs(dy) + (c.across ? path.start.w : path.start.h),
                c.across ? c.picture.w : c.picture.h, 1e-6);
    EXPECT_NEAR(c.across ? path.start.h : path.start.w, c.across ? c.picture.h : c.picture.w, 1e-6);
  }
  EXPECT_EQ(qel::move_fit(MoveKind::automatic, Fit::contain), Fit::cover);
  EXPECT_EQ(qel::move_fit(MoveKind::in, Fit::contain), Fit::contain);
}

TEST(MoveGeometry, SettingsOutsideTheirRangeAreRefusedByName) {
  Move m;
  EXPECT_TRUE(qel::check_move(m));
  for (double zoom : {0.5, 9.0, std::nan("")}) {
    m.zoom = zoom;
    const qel::Status st = qel::check_move(m);
    EXPECT_FALSE(st);
    EXPECT_NE(st.message().find("zoom"), std::string::npos);
  }
  m.zoom = 1.2, m.focus_x = 1.5;
  EXPECT_NE(qel::check_move(m).message().find("focus"), std::string::npos);
  EXPECT_DOUBLE_EQ(qel::move_time(0, 1), 0);
  EXPECT_DOUBLE_EQ(qel::move_time(9, 10), 1);
}

// A plain picture with a bright disc: the marker whose centroid is tracked.
qel::Picture marker_picture(int w, int h, double mx, double my, double radius) {
  qel::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The disc's edge antialiased over a pixel, as a photo's would be.
      const double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
      const double a = std::clamp(radius + 0.5 - d, 0.0, 1.0);
      const auto v = static_cast<uint8_t>(std::lround(60 + a * 180));
      uint8_t *px = p.at(x, y);
      px[0] = px[1] = px[2] = v;
    }
  return p;
}

// The marker's centroid in a frame: the light above the plain ground.
void centroid(const std::vector<uint8_t> &rgb, int w, int h, double &cx, double &cy) {
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = rgb[(static_cast<size_t>(y) * w + x) * 3] - 60.0;
      sum += v, sx += v * (x + 0.5), sy += v * (y + 0.5);
    }
  cx = sx / sum, cy = sy / sum;
}

// Frame after frame, the marker moves one way at a speed that changes by
// less than 0.05 px/frame^2 (a whole-pixel window judders by far more).
void expect_smooth(const imageio::MovingPicture &picture, const MovePath &path, int frames, int ow, int oh,
                   const char *what) {
  std::vector<uint8_t> rgb(static_cast<size_t>(ow) * oh * 3);
  std::vector<double> xs, ys;
  for (int i = 0; i < frames; ++i) {
    picture.draw(qel::window_at(path, qel::move_time(i, frames)), ow, oh, 0, rgb.data());
    double x = 0, y = 0;
    centroid(rgb, ow, oh, x, y);
    xs.push_back(x), ys.push_back(y);
  }
  for (const std::vector<double> *axis : {&xs, &ys}) {
    const std::vector<double> &v = *axis;
    if (std::fabs(v.back() - v.front()) < 1) {  // an axis the move keeps: the marker stays
      for (double p : v) ASSERT_NEAR(p, v.front(), 0.05) << what;
      continue;
    }
    const double sign = v.back() >= v.front() ? 1 : -1;
    double worst = 0;
    for (size_t i = 1; i < v.size(); ++i) {
      ASSERT_GE(sign * (v[i] - v[i - 1]), -1e-9) << what << ": steps back at frame " << i;
      if (i >= 2) worst = std::max(worst, std::fabs(v[i] - 2 * v[i - 1] + v[i - 2]));
    }
    EXPECT_LT(worst, 0.05) << what << ": the speed changes by " << worst << " px/frame^2";
  }
}

TEST(MovingPicture, AMarkerMovesSmoothlyUnderASlowPanAndASlowZoom) {
  // 4 s at 30 fps. The pan moves the window 0.3 frame pixels a frame.
  const int frames = 120, ow = 320, oh = 180;
  const imageio::MovingPicture pan_picture(marker_picture(960, 540, 480, 250, 7), ow, oh);
  MovePath pan;
  pan.start = {400, 270, 480, 270};  // 1.5 picture pixels a frame pixel: the level's filter widens
  pan.end = pan.start;
  pan.end.cx += 0.3 * 1.5 * (frames - 1);
  expect_smooth(pan_picture, pan, frames, ow, oh, "pan");

  // A zoom of 1.0 -> 1.1 about the centre, the marker off to one side.
  const imageio::MovingPicture zoom_picture(marker_picture(640, 360, 520, 110, 6), ow, oh);
  Move m;
  m.kind = MoveKind::in, m.zoom = 1.1;
  expect_smooth(zoom_picture, qel::plan_move(m, Fit::cover, 640, 360, ow, oh), frames, ow, oh, "zoom");
}

TEST(MovingPicture, NoFrameUnderCoverShowsTheBackground) {
  // A plain picture: any pixel not of its colour came from beyond its edge.
  for (const Shape &p : {Shape{400, 300}, Shape{300, 400}, Shape{900, 200}, Shape{161, 91}}) {
    qel::Picture plain(p.w, p.h);
    for (size_t i = 0; i < plain.rgb.size(); i += 3) plain.rgb[i] = 200, plain.rgb[i + 1] = 120, plain.rgb[i + 2] = 80;
    const imageio::MovingPicture picture(plain, 160, 90);
    std::vector<uint8_t> rgb(160 * 90 * 3);
    for (int index = 0; index < 2; ++index) {
      Move m = qel::auto_move(Move{}, index, false, p.w, p.h, 160, 90);
      m.focus_x = 0.95, m.focus_y = 0.05;
      const MovePath path = qel::plan_move(m, Fit::cover, p.w, p.h, 160, 90);
      for (int i = 0; i < 24; ++i) {
        picture.draw(qel::window_at(path, qel::move_time(i, 24)), 160, 90, 0x000000, rgb.data());
        for (size_t k = 0; k < rgb.size(); k += 3)
          ASSERT_TRUE(rgb[k] == 200 && rgb[k + 1] == 120 && rgb[k + 2] == 80)
              << p.w << "x" << p.h << " " << qel::move_kind_name(m.kind) << " frame " << i << " pixel " << k / 3;
      }
    }
  }
}

// Smooth colour, as most of a photo is: where a frame sits shows in it.
qel::Picture smooth_picture(int w, int h) {
  qel::Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        p.at(x, y)[c] = static_cast<uint8_t>(
            std::lround(128 + 60 * std::sin(x * 0.021 + c) + 50 * std::cos(y * 0.017 * (c + 1)) + 15 * std::sin((x + y) * 0.05)));
  return p;
}

double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(MovingPicture, TheWideEndOfAZoomIsTheFittedStill) {
  struct Case {
    Shape picture;
    Fit fit;
  } cases[] = {{{1200, 900}, Fit::cover}, {{900, 1200}, Fit::contain}, {{1500, 500}, Fit::contain},
               {{700, 600}, Fit::cover},  {{400, 300}, Fit::contain}};
  for (const Case &c : cases) {
    const qel::Picture source = smooth_picture(c.picture.w, c.picture.h);
    const qel::Picture still = imageio::fitted(source, c.fit, 480, 270, 0x102030);
    const imageio::MovingPicture picture(source, 480, 270);
    Move m;
    m.kind = MoveKind::out;
    const MovePath path = qel::plan_move(m, c.fit, c.picture.w, c.picture.h, 480, 270);
    std::vector<uint8_t> rgb(480 * 270 * 3);
    picture.draw(qel::window_at(path, 1), 480, 270, 0x102030, rgb.data());
    EXPECT_GE(psnr(rgb, still.rgb), 45) << c.picture.w << "x" << c.picture.h << " " << qel::fit_name(c.fit);
  }
}

}  // namespace
