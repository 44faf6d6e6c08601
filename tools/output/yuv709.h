// yuv709.h - R, G, B frames into BT.709 limited-range Y'CbCr 4:2:0, the
// form video files carry (luma 16 ... 235, chroma 16 ... 240; each chroma
// sample the mean of the 2 x 2 pixels it covers, an odd edge repeated); and
// by the BT.601 matrix for a file that cannot say which (y4m), whose
// readers assume that one.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

enum class YuvMatrix {
  bt709,  // high definition: what MP4 and WebM are tagged with
  bt601,  // standard definition, and what a file without a matrix tag is read as
};

// Planes Y (w x h), then Cb and Cr ((w + 1) / 2 x (h + 1) / 2 each), packed.
void rgb_to_yuv420(const uint8_t *rgb, int width, int height, YuvMatrix matrix, std::vector<uint8_t> &out);
inline void rgb_to_yuv420_709(const uint8_t *rgb, int width, int height, std::vector<uint8_t> &out) {
  rgb_to_yuv420(rgb, width, height, YuvMatrix::bt709, out);
}

// The same planes for a run of frames, each converted where it differs from
// the frame before: only the pairs of rows (one chroma row and the luma rows
// it covers) whose R, G, B changed are worked out again. A show's holds and
// the still parts of its changes then cost a comparison, not a conversion.
class Yuv420Frames {
 public:
  explicit Yuv420Frames(YuvMatrix matrix = YuvMatrix::bt709) : matrix_(matrix) {}
  void convert(const uint8_t *rgb, int width, int height);
  // The planes of the frame converted last, as rgb_to_yuv420_709 packs them.
  const std::vector<uint8_t> &planes() const { return planes_; }

 private:
  YuvMatrix matrix_;
  int width_ = -1, height_ = -1;
  std::vector<uint8_t> planes_, previous_;
  std::vector<double> terms_;
};

}  // namespace render
