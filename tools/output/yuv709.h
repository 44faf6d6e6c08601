// yuv709.h - R, G, B frames into BT.709 limited-range Y'CbCr 4:2:0, the
// form video files carry (luma 16 ... 235, chroma 16 ... 240; each chroma
// sample the mean of the 2 x 2 pixels it covers, an odd edge repeated).
#pragma once

#include <cstdint>
#include <vector>

namespace render {

// Planes Y (w x h), then Cb and Cr ((w + 1) / 2 x (h + 1) / 2 each), packed.
void rgb_to_yuv420_709(const uint8_t *rgb, int width, int height, std::vector<uint8_t> &out);

}  // namespace render
