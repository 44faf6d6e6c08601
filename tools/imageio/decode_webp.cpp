// decode_webp.cpp - WebP through libwebp; of an animation, the first frame.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decode.h"

namespace imageio {

Status decode_webp(const uint8_t *data, size_t size, Decoded &out) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return Status::error(kTruncated);
  if (Status st = check_size(features.width, features.height); !st) return st;
  out.width = features.width;
  out.height = features.height;
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  if (!features.has_animation) {
    if (!WebPDecodeRGBAInto(data, size, out.rgba.data(), out.rgba.size(), out.width * 4))
      return Status::error(kTruncated);
    return {};
  }
  WebPData whole = {data, size};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Status::error("this libwebp does not match its headers");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  WebPAnimDecoder *decoder = WebPAnimDecoderNew(&whole, &options);
  if (!decoder) return Status::error(kTruncated);
  WebPAnimInfo info;
  uint8_t *pixels = nullptr;
  int timestamp = 0;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info) && info.canvas_width == static_cast<uint32_t>(out.width) &&
            info.canvas_height == static_cast<uint32_t>(out.height) && WebPAnimDecoderGetNext(decoder, &pixels, &timestamp);
  if (ok) {
    std::memcpy(out.rgba.data(), pixels, out.rgba.size());
    out.animated = info.frame_count > 1;
  }
  WebPAnimDecoderDelete(decoder);
  return ok ? Status() : Status::error(kTruncated);
}

}  // namespace imageio
