// yuv420.h - R, G, B frames into limited-range Y'CbCr 4:2:0, the form video
// files carry (luma 16 ... 235, chroma 16 ... 240; each chroma sample the
// mean of the 2 x 2 pixels it covers, an odd edge repeated), by the matrix
// the file's readers will assume.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

enum class YuvMatrix {
  bt601,  // standard definition, and what a file without a matrix tag is read as
  bt709,  // high definition
};

// Planes Y (w x h), then Cb and Cr ((w + 1) / 2 x (h + 1) / 2 each), packed.
void rgb_to_yuv420(const uint8_t *rgb, int width, int height, YuvMatrix matrix, std::vector<uint8_t> &out);

}  // namespace render
