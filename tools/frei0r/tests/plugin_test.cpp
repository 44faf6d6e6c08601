// The plugins as a frei0r host sees them: loaded with dlopen, driven through
// the frei0r functions only, on frames of awkward sizes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "f0r.h"
#include "hostile_pictures.h"
#include "picture_files.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace {

using Frame = std::vector<uint32_t>;

struct Plugin {
  void *handle = nullptr;
  int (*init)();
  void (*info)(f0r_plugin_info_t *);
  void (*param_info)(f0r_param_info_t *, int);
  f0r_instance_t (*construct)(unsigned, unsigned);
  void (*destruct)(f0r_instance_t);
  void (*set)(f0r_instance_t, f0r_param_t, int);
  void (*get)(f0r_instance_t, f0r_param_t, int);
  void (*update2)(f0r_instance_t, double, const uint32_t *, const uint32_t *, const uint32_t *, uint32_t *);

  explicit Plugin(const std::string &name) {
    const std::string path = std::string(QEL_FREI0R_DIR) + "/qel_" + name + ".so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    auto sym = [&](const char *n) {
      void *p = dlsym(handle, n);
      if (!p) throw std::runtime_error(std::string("missing ") + n);
      return p;
    };
    init = reinterpret_cast<decltype(init)>(sym("f0r_init"));
    info = reinterpret_cast<decltype(info)>(sym("f0r_get_plugin_info"));
    param_info = reinterpret_cast<decltype(param_info)>(sym("f0r_get_param_info"));
    construct = reinterpret_cast<decltype(construct)>(sym("f0r_construct"));
    destruct = reinterpret_cast<decltype(destruct)>(sym("f0r_destruct"));
    set = reinterpret_cast<decltype(set)>(sym("f0r_set_param_value"));
    get = reinterpret_cast<decltype(get)>(sym("f0r_get_param_value"));
    update2 = reinterpret_cast<decltype(update2)>(sym("f0r_update2"));
    init();
  }

  int index(const std::string &param) const {
    f0r_plugin_info_t i{};
    info(&i);
    for (int n = 0; n < i.num_params; ++n) {
      f0r_param_info_t p{};
      param_info(&p, n);
      if (param == p.name) return n;
    }
    throw std::runtime_error("no parameter " + param);
  }
};

// Each plugin loaded once and kept, as hosts keep theirs while they run.
const Plugin &loaded(const std::string &name) {
  static auto *plugins = new std::map<std::string, std::unique_ptr<Plugin>>;
  auto &slot = (*plugins)[name];
  if (!slot) slot = std::make_unique<Plugin>(name);
  return *slot;
}

// One instance with its frame size, closed with the test.
struct Instance {
  const Plugin &plugin;
  int w, h;
  f0r_instance_t self;
  Instance(const Plugin &p, int width, int height) : plugin(p), w(width), h(height), self(p.construct(width, height)) {
    if (!self) throw std::runtime_error("f0r_construct refused");
  }
  ~Instance() { plugin.destruct(self); }

  void set(const std::string &name, double v) const { plugin.set(self, &v, plugin.index(name)); }
  void set(const std::string &name, const char *s) const {
    char *text = const_cast<char *>(s);
    plugin.set(self, &text, plugin.index(name));  // hosts pass a char **
  }
  // The frame at `t` into a buffer full of junk, as a host's fresh buffer is.
  Frame at(double t, const Frame &from, const Frame &to, double time = 0, bool set_progress = true) const {
    if (set_progress) set("progress", t);
    Frame out(from.size(), 0x5A5A5A5Au);
    plugin.update2(self, time, from.data(), to.data(), nullptr, out.data());
    return out;
  }
};

Frame rgba(const qel::Picture &p, uint8_t alpha = 0xFF) {
  Frame out(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t *c = &p.rgb[i * 3];
    out[i] = uint32_t(alpha) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
  }
  return out;
}
Frame from_picture(int w, int h) { return rgba(qel::builtin_picture("from", w, h)); }
Frame to_picture(int w, int h) { return rgba(qel::builtin_picture("to", w, h)); }

// What the plugin writes on stderr while `run` runs.
template <typename F>
std::string stderr_of(F run) {
  std::fflush(stderr);
  char name[] = "/tmp/qel_frei0r_stderr_XXXXXX";
  const int file = mkstemp(name);
  const int saved = dup(2);
  dup2(file, 2);
  run();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(name);
  return text.str();
}

size_t lines(const std::string &s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

const char *const kPlugins[] = {"lrscroll", "tbscroll", "percentdot", "randomdot", "maskfade"};

class EveryPlugin : public ::testing::TestWithParam<const char *> {};
INSTANTIATE_TEST_SUITE_P(Frei0r, EveryPlugin, ::testing::ValuesIn(kPlugins));

// 37 x 23: neither side a multiple of 8 (hosts do not always keep to
// frei0r's rule), and the rows of a slice as MLT cuts them.
TEST_P(EveryPlugin, RendersAnyFrameOfAnySizeFromItsInputsAlone) {
  const Plugin &plugin = loaded(GetParam());
  for (auto [w, h] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{640, 7}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Instance in(plugin, w, h);
    const Frame from = from_picture(w, h), to = to_picture(w, h);
    EXPECT_EQ(in.at(0, from, to), from);
    EXPECT_EQ(in.at(1, from, to), to);
    // Out of order and repeated: the same frame each time, never drawn
    // from the previous output.
    const Frame middle = in.at(0.5, from, to);
    in.at(0.9, from, to);
    EXPECT_EQ(in.at(0.5, from, to), middle);
    // Moving video: new inputs on every call, nothing kept from the last.
    const Instance fresh(plugin, w, h);
    EXPECT_EQ(in.at(0.5, to, from), fresh.at(0.5, to, from));
    if (w * h > 1) {
      EXPECT_NE(middle, from);
    }
    for (uint32_t pixel : middle) ASSERT_EQ(pixel >> 24, 0xFFu) << "opaque inputs give an opaque output";
  }
}

TEST_P(EveryPlugin, ProgressNeverSetFollowsTheFirstSecondOfTime) {
  const Plugin &plugin = loaded(GetParam());
  const Frame from = from_picture(40, 30), to = to_picture(40, 30);
  const Instance timed(plugin, 40, 30), set(plugin, 40, 30);
  EXPECT_EQ(timed.at(0, from, to, 0.4, false), set.at(0.4, from, to));
  EXPECT_EQ(timed.at(0, from, to, 7.0, false), to);
}

TEST_P(EveryPlugin, InstancesOnManyThreadsGiveTheFramesOfOne) {
  const Plugin &plugin = loaded(GetParam());
  const Frame from = from_picture(64, 48), to = to_picture(64, 48);
  std::vector<Frame> expected;
  {
    const Instance one(plugin, 64, 48);
    for (int i = 0; i <= 8; ++i) expected.push_back(one.at(i / 8.0, from, to));
  }
  // One instance shared by all threads (MLT's slices) and one per thread
  // (MLT's real_time=-N): each thread renders every frame, each from a
  // different start.
  const Instance shared(plugin, 64, 48);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      const Instance own(plugin, 64, 48);
      for (int n = 0; n < 9; ++n) {
        const int i = (n + k) % 9;
        Frame out(from.size());
        plugin.update2(shared.self, i / 8.0, from.data(), to.data(), nullptr, out.data());  // time drives it
        if (out != expected[static_cast<size_t>(i)]) ++wrong[static_cast<size_t>(k)];
        if (own.at(i / 8.0, from, to) != expected[static_cast<size_t>(i)]) ++wrong[static_cast<size_t>(k)];
      }
    });
  for (auto &t : threads) t.join();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(wrong[static_cast<size_t>(k)], 0) << "thread " << k;
}

// A host may render into one of its inputs (frei0r allows it): with the
// output the buffer of FROM or of TO, every frame is the one a separate
// output gets. MaskFade also with its key showing, which takes another path.
TEST_P(EveryPlugin, AnOutputThatIsAnInputGivesTheSameFrames) {
  const Plugin &plugin = loaded(GetParam());
  const Instance in(plugin, 37, 23);
  Frame from = from_picture(37, 23), to = to_picture(37, 23);
  for (const bool keyed : {false, true}) {
    if (keyed && std::string(GetParam()) != "maskfade") continue;
    if (keyed) to[100] = 0xFFFF00FFu;  // the default key, FF00FF
    for (int i = 0; i <= 10; ++i) {
      const double t = i / 10.0;
      SCOPED_TRACE("t = " + std::to_string(t) + (keyed ? ", keyed" : ""));
      const Frame want = in.at(t, from, to);
      Frame over_from = from, over_to = to;
      plugin.update2(in.self, 0, over_from.data(), to.data(), nullptr, over_from.data());
      plugin.update2(in.self, 0, from.data(), over_to.data(), nullptr, over_to.data());
      EXPECT_EQ(over_from, want);
      EXPECT_EQ(over_to, want);
    }
  }
}

// The wipes and dissolves move whole pixels, so a pixel's alpha goes with
// it; MaskFade blends colour only and makes its output opaque.
TEST_P(EveryPlugin, TransparentInputs) {
  const Plugin &plugin = loaded(GetParam());
  const Instance in(plugin, 33, 17);
  const Frame from = rgba(qel::builtin_picture("from", 33, 17), 0x40), to = rgba(qel::builtin_picture("to", 33, 17), 0xC0);
  const Frame middle = in.at(0.5, from, to);
  const bool mask_fade = std::string(GetParam()) == "maskfade";
  for (size_t i = 0; i < middle.size(); ++i) {
    if (mask_fade) {
      ASSERT_EQ(middle[i] >> 24, 0xFFu);
    } else {
      ASSERT_TRUE(middle[i] == from[i] || middle[i] == to[i]) << "pixel " << i;
    }
  }
}

struct BadValue {
  const char *plugin, *param, *text;  // text null: `number` is the value
  double number;
};

// A mask file of thousands of progressive scans, which once stalled the
// first frame for seconds: written once, where the test can name it.
const char *scan_bomb_mask() {
  static const std::string path = [] {
    std::string p = std::filesystem::temp_directory_path() / ("qel-frei0r-scans-" + std::to_string(getpid()) + ".jpg");
    std::ofstream(p, std::ios::binary) << hostile::repeated_scans(1024, 1024, 200 * 1024);
    return p;
  }();
  return path.c_str();
}

// Each bad value gives the default's frame, says so once on stderr however
// many frames follow (a number even while it changes), and never crashes.
TEST(Frei0rParameters, BadValuesFallBackToTheDefaultWithOneLine) {
  const BadValue cases[] = {
      {"maskfade", "mask", scan_bomb_mask(), 0},   // refused at its 101st scan
      {"lrscroll", "pattern", "zigzag", 0},        {"tbscroll", "band", nullptr, 7.5},
      {"lrscroll", "band", nullptr, NAN},          {"randomdot", "tile", nullptr, -0.5},
      {"randomdot", "stride", "4", 0},             // divides the 64 positions of a tile of 8
      {"randomdot", "stride", "12", 0},            // not a prime
      {"randomdot", "stride", "often", 0},         {"randomdot", "stride", "99999999999999999999", 0},
      {"maskfade", "mask", "/nonexistent/mask.png", 0},
      {"maskfade", "mask", QEL_FREI0R_DIR, 0},     // a folder, not a picture
      {"maskfade", "spread", nullptr, 3.0},
  };
  for (const BadValue &c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + c.param);
    const Plugin &plugin = loaded(c.plugin);
    const Frame from = from_picture(45, 31), to = to_picture(45, 31);
    const Instance plain(plugin, 45, 31), bad(plugin, 45, 31);
    const Frame expected = plain.at(0.6, from, to);
    const std::string said = stderr_of([&] {
      for (int frame = 0; frame < 3; ++frame) {
        // A number changes from frame to frame, as an animated one does.
        c.text ? bad.set(c.param, c.text) : bad.set(c.param, c.number + 10 * frame);
        EXPECT_EQ(bad.at(0.6, from, to), expected);
      }
    });
    EXPECT_EQ(lines(said), 1u) << said;
    EXPECT_NE(said.find(std::string("qel-") + c.plugin), std::string::npos) << said;
    // In the host's words: its parameter names, no command-line flags.
    EXPECT_EQ(said.find("--"), std::string::npos) << said;
    if (c.text) {
      EXPECT_NE(said.find(c.text), std::string::npos) << "names the value given: " << said;
    }
  }
  std::remove(scan_bomb_mask());
}

// Values set change the frame, and read back as they were set.
TEST(Frei0rParameters, ValuesChangeTheFrameAndReadBack) {
  const Plugin &wipe = loaded("lrscroll");
  const Frame from = from_picture(60, 20), to = to_picture(60, 20);
  const Instance a(wipe, 60, 20), b(wipe, 60, 20);
  b.set("pattern", "cascade");
  b.set("band", 0.5);
  EXPECT_NE(a.at(0.3, from, to), b.at(0.3, from, to));
  char *pattern = nullptr;
  double band = 0;
  wipe.get(b.self, &pattern, wipe.index("pattern"));
  wipe.get(b.self, &band, wipe.index("band"));
  EXPECT_STREQ(pattern, "cascade");
  EXPECT_EQ(band, 0.5);

  // A null text (a char * of 0) is the empty text: the default, as for a typing error.
  const Instance unset(wipe, 60, 20);
  unset.set("pattern", nullptr);
  EXPECT_EQ(unset.at(0.3, from, to), a.at(0.3, from, to));
}

// A mask file is read and scaled to the frame: a picture whose every pixel
// starts together is a plain cross-fade, as spread 0 gives.
TEST(Frei0rParameters, AMaskFileIsReadAndScaledToTheFrame) {
  const Plugin &fade = loaded("maskfade");
  const Frame from = from_picture(60, 20), to = to_picture(60, 20);
  const std::string flat = std::string(::testing::TempDir()) + "/flat_mask.png";
  qel::Picture grey(3, 2);  // R = G = B
  std::fill(grey.rgb.begin(), grey.rgb.end(), 0x80);
  tools_test::write_png(flat, grey);
  const Instance file(fade, 60, 20), crossfade(fade, 60, 20);
  file.set("mask", flat.c_str());
  file.set("spread", 0.0);
  crossfade.set("mask", "radial");
  crossfade.set("spread", 0.0);
  EXPECT_EQ(file.at(0.5, from, to), crossfade.at(0.5, from, to));
  std::remove(flat.c_str());
}

// The key is compared on the colour bytes whatever the alpha byte holds,
// and with keying off nothing is keyed, not even a transparent pixel of the
// key's colour (which the library, comparing whole pixels, would match).
TEST(Frei0rParameters, KeyingKeepsFromWhereToShowsTheKeyColour) {
  const Plugin &fade = loaded("maskfade");
  const int w = 48, h = 32;
  const Frame from = from_picture(w, h);
  const Frame to = rgba(qel::builtin_picture("to", w, h, true, 0x00FF00));  // discs of green, opaque
  Frame clear = to;  // the same with the discs transparent
  for (uint32_t &pixel : clear)
    if ((pixel & 0xFFFFFF) == 0x00FF00) pixel = 0x0000FF00;
  const Instance keyed(fade, w, h), plain(fade, w, h);
  keyed.set("keying", 1.0);
  const f0r_param_color_t green{0, 1, 0};
  for (const Instance *in : {&keyed, &plain}) fade.set(in->self, const_cast<f0r_param_color_t *>(&green), fade.index("key"));
  const Frame k = keyed.at(1, from, to), p = plain.at(1, from, clear);
  size_t kept = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    const bool key = (to[i] & 0xFFFFFF) == 0x00FF00;
    kept += key;
    EXPECT_EQ(k[i], key ? (from[i] | 0xFF000000u) : to[i]) << i;
    EXPECT_EQ(p[i], to[i]) << i;
  }
  EXPECT_GT(kept, 20u);
}

// A plugin's frame at progress t is the host library's frame at t of the
// same pictures and settings in its own frame layout (what qel-render
// renders): the RGBA description, the key on the colour bytes and the alpha
// passes change nothing else.
TEST(Frei0rFrames, EqualTheHostLibrarysFrameOfTheSamePictures) {
  qel::Module module;
  ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok());
  const int w = 61, h = 35;
  // The key is no palindrome of R and B, so a key in the wrong byte order
  // shows.
  const qel::Picture from = qel::builtin_picture("from", w, h), to = qel::builtin_picture("to", w, h, true, 0x20C0F0);
  struct Case {
    const char *plugin, *effect;
    int option, block_size;
  };
  int stride13 = 0;
  ASSERT_TRUE(qel::stride_option(13, 8, stride13).ok());
  const Case cases[] = {{"lrscroll", "LRScroll", 2, 6},   {"tbscroll", "TBScroll", 1, 0}, {"percentdot", "PercentDot", 0, 0},
                        {"randomdot", "RandomDot", stride13, 0}, {"maskfade", "MaskFade", 512 - 256, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plugin);
    const Plugin &plugin = loaded(c.plugin);
    const Instance in(plugin, w, h);
    const std::string name = c.plugin;
    if (name == "lrscroll") {
      in.set("pattern", "cascade");
      in.set("band", 6.0 / w);
    } else if (name == "tbscroll") {
      in.set("pattern", "blinds-reverse");
    } else if (name == "randomdot") {
      in.set("stride", "13");
    } else if (name == "maskfade") {
      in.set("mask", "radial");
      in.set("spread", 0.5);
      in.set("keying", 1.0);
      const f0r_param_color_t sky{0x20 / 255.0f, 0xC0 / 255.0f, 0xF0 / 255.0f};
      plugin.set(in.self, const_cast<f0r_param_color_t *>(&sky), plugin.index("key"));
    }
    qel::Settings s;
    s.effect = module.find(c.effect);
    s.option = c.option;
    s.block_size = c.block_size;
    s.key_rgb = 0x20C0F0;
    const qel::GreyPicture mask = qel::builtin_mask("radial", w, h);
    qel::Transition library;
    ASSERT_TRUE(library.prepare(module, s, from, to, &mask).ok());
    for (double t : {0.2, 0.5, 0.85}) {
      qel::FrameBuffer expected;
      ASSERT_TRUE(library.frame_at(t, expected).ok());
      const Frame got = in.at(t, rgba(from), rgba(to));
      qel::Picture shown(w, h);
      for (size_t i = 0; i < got.size(); ++i)
        for (int ch = 0; ch < 3; ++ch) shown.rgb[i * 3 + ch] = static_cast<uint8_t>(got[i] >> (8 * ch));
      EXPECT_EQ(shown.rgb, qel::from_frame(expected).rgb) << "t " << t;
    }
  }
}

}  // namespace
