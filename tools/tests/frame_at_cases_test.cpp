// frame_at_cases_test.cpp - the shared table of frames at t that every host
// of this project (this library and the gallery's own JavaScript host) must
// give: tools/tests/frame_at_cases.json.
//
// The table is regenerated here and compared with the committed file, so a
// change to the plan or to frame_at shows as a changed line. After a change
// that is meant:   QEL_WRITE_CASES=1 ./qel_tools_tests --gtest_filter='SharedCases.*'
//
// The pictures are integer formulas, written out in the file, so that any
// host can make them byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qel/module.h"
#include "qel/transition.h"

namespace {

constexpr int kWidth = 64, kHeight = 40;
constexpr uint32_t kKey = 0xFF00FF;

const char *const kFromRule = "R = (5x + 3y) mod 256, G = (2x + 7y + 40) mod 256, B = (x*x + y) mod 256";
const char *const kToRule =
    "R = (255 - 4x) mod 256, G = (x*y) mod 256, B = (3x + 11y + 90) mod 256; with key holes: the key colour "
    "(R 255, G 0, B 255) wherever (x div 8 + y div 8) mod 3 = 0";
const char *const kMaskRule = "(37x + 91y + ((x*y) mod 64)) mod 256";

qel::Picture from_picture() {
  qel::Picture p(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t *px = p.at(x, y);
      px[0] = static_cast<uint8_t>(5 * x + 3 * y), px[1] = static_cast<uint8_t>(2 * x + 7 * y + 40);
      px[2] = static_cast<uint8_t>(x * x + y);
    }
  return p;
}

qel::Picture to_picture(bool key_holes) {
  qel::Picture p(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t *px = p.at(x, y);
      px[0] = static_cast<uint8_t>(255 - 4 * x), px[1] = static_cast<uint8_t>(x * y);
      px[2] = static_cast<uint8_t>(3 * x + 11 * y + 90);
      if (key_holes && (x / 8 + y / 8) % 3 == 0) px[0] = 255, px[1] = 0, px[2] = 255;
    }
  return p;
}

qel::GreyPicture mask_picture() {
  qel::GreyPicture m(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) m.at(x, y) = static_cast<uint8_t>(37 * x + 91 * y + (x * y) % 64);
  return m;
}

uint32_t fnv1a(const std::vector<uint8_t> &bytes) {
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

struct SharedCase {
  const char *effect;
  int option, block_size, duration;
  int spread;  // MaskFade only: option = spread - 256
  qel::Ease ease;
  double elapsed;
};

const SharedCase kCases[] = {
    {"LRScroll", 0, 0, 0, 0, qel::Ease::linear, 1.0},      // blinds
    {"LRScroll", 3, 8, 0, 0, qel::Ease::in_out, 0.7},      // cascade reverse
    {"TBScroll", 1, 5, 0, 0, qel::Ease::in, 1.0},          // blinds reverse
    {"TBScroll", 2, 0, 30, 0, qel::Ease::out, 1.0},        // cascade
    {"PercentDot", 0, 0, 0, 0, qel::Ease::linear, 0.1},    // a call lands a hair below a whole step
    {"PercentDot", 0, 0, 0, 0, qel::Ease::out, 1.0},
    {"RandomDot", 4, 8, 30, 0, qel::Ease::linear, 0.6},    // stride 7
    {"RandomDot", 0, 1, 0, 0, qel::Ease::linear, 1.0},     // one position per tile
    {"MaskFade", 0, 0, 0, 256, qel::Ease::linear, 1.0},
    {"MaskFade", 0, 0, 0, 1, qel::Ease::linear, 0.37},     // the upper threshold wraps from 256 on
    {"MaskFade", 0, 0, 90, 700, qel::Ease::in_out, 1.3},
    {"MaskFade", 0, 0, 0, 40, qel::Ease::out, 0.25},
};

std::string number(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%.17g", v);
  return s;
}

std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08x", v);
  return s;
}

std::string rgb_digest(const qel::FrameBuffer &f) {
  std::vector<uint8_t> rgb(static_cast<size_t>(f.width) * f.height * 3);
  qel::frame_to_rgb(f, rgb.data());
  return hex(fnv1a(rgb));
}

std::string generate(const qel::Module &module) {
  const qel::Picture from = from_picture(), to = to_picture(false), keyed = to_picture(true);
  const qel::GreyPicture mask = mask_picture();
  std::ostringstream o;
  o << "{\n"
    << "  \"about\": \"Frames at time t that every host of QEL_EffectDLL must give. Written by "
       "tools/tests/frame_at_cases_test.cpp (QEL_WRITE_CASES=1); do not edit by hand.\",\n"
    << "  \"digest\": \"FNV-1a 32-bit (offset 0x811c9dc5, prime 16777619) over the frame's R, G, B bytes, "
       "row after row, pixel after pixel\",\n"
    << "  \"pictures\": {\n"
    << "    \"width\": " << kWidth << ", \"height\": " << kHeight << ",\n"
    << "    \"from\": \"" << kFromRule << "\",\n"
    << "    \"to\": \"" << kToRule << "\",\n"
    << "    \"mask\": \"" << kMaskRule << "\",\n"
    << "    \"from_digest\": \"" << hex(fnv1a(from.rgb)) << "\", \"to_digest\": \"" << hex(fnv1a(to.rgb))
    << "\", \"keyed_to_digest\": \"" << hex(fnv1a(keyed.rgb)) << "\", \"mask_digest\": \"" << hex(fnv1a(mask.grey))
    << "\"\n  },\n  \"cases\": [\n";
  for (size_t n = 0; n < std::size(kCases); ++n) {
    const SharedCase &c = kCases[n];
    const bool fade = std::string(c.effect) == "MaskFade";
    qel::Settings s;
    s.effect = module.find(c.effect);
    s.option = fade ? c.spread - 256 : c.option;
    s.block_size = c.block_size, s.duration = c.duration, s.depth = 32;
    s.key_rgb = kKey, s.ease = c.ease, s.elapsed = c.elapsed;
    qel::Transition t;
    const qel::Status st = t.prepare(module, s, from, fade ? keyed : to, &mask);
    EXPECT_TRUE(st.ok()) << c.effect << ": " << st.message();
    if (!st.ok()) continue;
    const int calls = t.planned_frames();
    o << "    {\"effect\": \"" << c.effect << "\", \"settings\": {";
    if (fade)
      o << "\"spread\": " << c.spread << ", \"key\": \"0x" << hex(kKey).substr(2) << "\", \"key_holes\": true, ";
    else
      o << "\"option\": " << c.option << ", \"block_size\": " << c.block_size << ", ";
    o << "\"duration\": " << c.duration << ", \"ease\": \"" << qel::ease_name(c.ease)
      << "\", \"elapsed\": " << number(c.elapsed) << "},\n"
      << "     \"width\": " << kWidth << ", \"height\": " << kHeight << ", \"depth\": 32, \"calls\": " << calls
      << ",\n     \"frames\": [";
    const double ts[] = {0.0, static_cast<double>(calls / 3) / calls, 0.37, 0.5,
                         static_cast<double>(calls - 1) / calls, 1.0};
    for (size_t i = 0; i < std::size(ts); ++i) {
      qel::FrameBuffer f;
      EXPECT_TRUE(t.frame_at(ts[i], f).ok());
      o << (i ? ", " : "") << "{\"t\": " << number(ts[i]) << ", \"rgb\": \"" << rgb_digest(f) << "\"}";
    }
    o << "]}" << (n + 1 < std::size(kCases) ? "," : "") << "\n";
  }
  o << "  ]\n}\n";
  return o.str();
}

TEST(SharedCases, TheCommittedTableIsWhatThisHostGives) {
  qel::Module module;
  ASSERT_TRUE(module.open(QEL_MODULE_PATH).ok());
  const std::string now = generate(module);
  const char *write = std::getenv("QEL_WRITE_CASES");
  if (write && std::string(write) == "1") {
    std::ofstream(QEL_CASES_PATH) << now;
    GTEST_SKIP() << "wrote " << QEL_CASES_PATH;
  }
  std::ifstream in(QEL_CASES_PATH);
  ASSERT_TRUE(in) << "cannot read " << QEL_CASES_PATH;
  std::stringstream committed;
  committed << in.rdbuf();
  auto lines = [](const std::string &text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) out.push_back(line);
    return out;
  };
  const std::vector<std::string> was = lines(committed.str()), is = lines(now);
  for (size_t i = 0; i < std::max(was.size(), is.size()); ++i)
    ASSERT_EQ(i < was.size() ? was[i] : "", i < is.size() ? is[i] : "")
        << QEL_CASES_PATH << " line " << i + 1 << " differs; if the change is meant, rewrite it with QEL_WRITE_CASES=1";
}

}  // namespace
