// pixel_rows_test.cpp - the wide pixel rows against the plain ones, and the
// frame conversions built on them.
#include "pixel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "qel/picture.h"

namespace {

// Every row of the wide set gives the plain row's bytes and writes nothing
// past its end, for every length of tail and for inputs that hold every
// pixel value (all 65536 of 5-6-5, every byte in every channel).
TEST(PixelRows, WideRowsMatchThePlainRowsByteForByte) {
  std::vector<const qel::PixelRows *> sets;
  for (const qel::WidePixelRows &w : qel::wide_pixel_rows()) {
    if (w.runs_here)
      sets.push_back(w.rows);
    else
      std::printf("note: this CPU cannot run the %s rows; not tested here\n", w.rows->name);
  }
  if (sets.empty()) GTEST_SKIP() << "no wide rows on this build or CPU";
  const qel::PixelRows &plain = qel::plain_pixel_rows();
  constexpr int64_t kAll = 65536 + 61;  // every 5-6-5 value, then a tail
  std::vector<uint8_t> in(kAll * 4 + 1);
  std::mt19937 random(7);
  for (auto &b : in) b = static_cast<uint8_t>(random());
  for (int64_t v = 0; v < 65536; ++v) {
    in[2 * v] = static_cast<uint8_t>(v);
    in[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  }
  constexpr uint8_t kGuard = 0xA7;
  for (const qel::PixelRows *wide : sets) {
    for (int depth : {16, 24, 32}) {
      const int d = qel::depth_index(depth), bytes = depth / 8;
      const struct {
        const char *direction;
        qel::PixelRow wide_row, plain_row;
        int in_bytes, out_bytes;
      } rows[] = {{"from", wide->rgb_from[d], plain.rgb_from[d], bytes, 3},
                  {"to", wide->rgb_to[d], plain.rgb_to[d], 3, bytes}};
      for (const auto &r : rows) {
        // Short rows, rows of a few groups and the long one, from odd
        // offsets and into outputs of every alignment.
        std::vector<int64_t> lengths;
        for (int64_t n = 0; n <= 70; ++n) lengths.push_back(n);
        for (int64_t n = 128; n <= 300; n += 43) lengths.push_back(n);
        lengths.push_back(kAll * 4 / r.in_bytes - 1);
        for (int64_t n : lengths) {
          const uint8_t *from = in.data() + (n <= 300 ? n % 3 : 1);
          const size_t at = static_cast<size_t>(n % 64);
          std::vector<uint8_t> got(n * r.out_bytes + 80, kGuard), want(got.size(), kGuard);
          r.wide_row(from, got.data() + at, n);
          r.plain_row(from, want.data() + at, n);
          ASSERT_EQ(got, want) << wide->name << ", " << depth << " bits, " << r.direction << ", " << n << " pixels";
        }
      }
    }
  }
}

// The choice of bytes from FROM and TO (and the streaming copy) of every
// wide set gives the plain row's bytes for any mark, not only 0 and 0xFF,
// writes nothing outside the row, and works in place (out == FROM, as a
// host drawing over FROM has it): every length up to a few groups and a
// long one, from every alignment of the output.
TEST(PixelRows, WideChoicesMatchThePlainChoiceByteForByte) {
  std::vector<const qel::PixelRows *> sets;
  for (const qel::WidePixelRows &w : qel::wide_pixel_rows())
    if (w.runs_here) sets.push_back(w.rows);
  if (sets.empty()) GTEST_SKIP() << "no wide rows on this build or CPU";
  const qel::PixelRows &plain = qel::plain_pixel_rows();
  constexpr size_t kLong = 5000;
  std::mt19937 random(11);
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(random());
    return v;
  };
  const std::vector<uint8_t> from = bytes(kLong + 64), to = bytes(kLong + 64), mark = bytes(kLong + 64);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  lengths.push_back(kLong);
  constexpr uint8_t kGuard = 0x5C;
  for (const qel::PixelRows *wide : sets)
    for (const size_t n : lengths)
      for (const size_t at : {size_t{0}, size_t{1}, size_t{31}, size_t{33}, size_t{63}}) {
        const size_t in_at = (n + at) % 7;  // the inputs at other alignments than the output
        std::vector<uint8_t> want(n + 128, kGuard);
        plain.choose(want.data() + at, from.data() + in_at, to.data() + in_at, mark.data(), n);
        for (const auto row : {wide->choose, wide->choose_streaming}) {
          std::vector<uint8_t> got(want.size(), kGuard);
          row(got.data() + at, from.data() + in_at, to.data() + in_at, mark.data(), n);
          wide->end_streaming();
          ASSERT_EQ(got, want) << wide->name << ", " << n << " bytes at " << at;
          // In place: the output is FROM itself.
          std::vector<uint8_t> in_place(want.size(), kGuard);
          std::copy(from.begin() + in_at, from.begin() + in_at + n, in_place.begin() + at);
          row(in_place.data() + at, in_place.data() + at, to.data() + in_at, mark.data(), n);
          wide->end_streaming();
          ASSERT_EQ(in_place, want) << wide->name << " in place, " << n << " bytes at " << at;
        }
        std::vector<uint8_t> copied(want.size(), kGuard), expected(want.size(), kGuard);
        std::copy(to.begin() + in_at, to.begin() + in_at + n, expected.begin() + at);
        wide->copy_streaming(copied.data() + at, to.data() + in_at, n);
        wide->end_streaming();
        ASSERT_EQ(copied, expected) << wide->name << " copy, " << n << " bytes at " << at;
      }
}

// A frame's padded rows: each pixel by the host rule, padding 0, and back.
TEST(PixelRows, FramesWithPaddedRowsConvertPixelByPixel) {
  for (int width : {1, 5, 17, 33}) {
    qel::Picture p(width, 3);
    std::mt19937 random(width);
    for (auto &b : p.rgb) b = static_cast<uint8_t>(random());
    for (int depth : {16, 24, 32}) {
      const qel::FrameBuffer f = qel::to_frame(p, depth);
      ASSERT_EQ(f.pitch % 4, 0);
      std::vector<uint8_t> back(p.rgb.size());
      qel::frame_to_rgb(f, back.data());
      for (int y = 0; y < p.height; ++y) {
        const uint8_t *row = f.row(y);
        for (int x = 0; x < width; ++x) {
          const uint8_t *c = p.at(x, y), *b = back.data() + (static_cast<size_t>(y) * width + x) * 3;
          if (depth == 16) {
            const uint16_t v = qel::rgb_to_565(c[0], c[1], c[2]);
            ASSERT_EQ(row[2 * x] | row[2 * x + 1] << 8, v);
            uint8_t e[3];
            qel::rgb_from_565(v, e);
            ASSERT_EQ(std::vector<uint8_t>(b, b + 3), std::vector<uint8_t>(e, e + 3));
          } else {
            const int n = depth / 8;
            ASSERT_EQ(row[n * x], c[2]);
            ASSERT_EQ(row[n * x + 1], c[1]);
            ASSERT_EQ(row[n * x + 2], c[0]);
            if (n == 4) {
              ASSERT_EQ(row[4 * x + 3], 0);
            }
            ASSERT_EQ(std::vector<uint8_t>(b, b + 3), std::vector<uint8_t>(c, c + 3));
          }
        }
        for (int i = width * depth / 8; i < f.pitch; ++i) ASSERT_EQ(row[i], 0) << "padding";
      }
    }
  }
}

}  // namespace
