// decode_webp.cpp - WebP through libwebp; of an animation, the first frame.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decode.h"

namespace imageio {

namespace {

// A lossy picture codes every 16 x 16 macroblock's modes in its first
// partition with probabilities fixed for still frames (block size 145/256,
// chroma mode 142/256, ...): at least three bits a block. One bit a block is
// the floor checked here, so a header whose size the data cannot hold is
// refused before anything of that size is allocated. A lossless picture has
// no such floor (a plain colour codes in no bits a pixel).
bool can_hold(const WebPBitstreamFeatures &f, size_t size) {
  if (f.format != 1) return true;
  const unsigned long long blocks =
      static_cast<unsigned long long>((f.width + 15) / 16) * static_cast<unsigned long long>((f.height + 15) / 16);
  return blocks / 8 <= size;
}

// A still bitstream (or one frame's) at its own size. libwebp allocates the
// rows (not touched before they are decoded), and they are copied out only
// once the whole picture has decoded.
Status decode_still(const uint8_t *data, size_t size, const Limits &limits, Decoded &out) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Status::error("this libwebp does not match its headers");
  if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return Status::error(kTruncated);
  if (Status st = check_size(config.input.width, config.input.height, limits); !st) return st;
  if (!can_hold(config.input, size)) return Status::error(kTruncated);
  config.output.colorspace = MODE_RGBA;
  config.options.use_threads = 0;
  const VP8StatusCode decoded = WebPDecode(data, size, &config);
  if (decoded == VP8_STATUS_OK) {
    const WebPRGBABuffer &rgba = config.output.u.RGBA;
    out.width = config.output.width;
    out.height = config.output.height;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
      std::memcpy(&out.rgba[static_cast<size_t>(y) * out.width * 4], rgba.rgba + static_cast<size_t>(y) * rgba.stride,
                  static_cast<size_t>(out.width) * 4);
  }
  WebPFreeDecBuffer(&config.output);
  if (decoded == VP8_STATUS_OUT_OF_MEMORY) return Status::error("is too large for the memory available");
  return decoded == VP8_STATUS_OK ? Status() : Status::error(kTruncated);
}

// An animation's first frame as it is shown: on a transparent canvas, the
// frame at its offset (a first frame is never blended with anything).
Status decode_first_frame(const uint8_t *data, size_t size, const Limits &limits, Decoded &out) {
  WebPData whole = {data, size};
  WebPDemuxer *demux = WebPDemux(&whole);
  if (!demux) return Status::error(kTruncated);
  const long long cw = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH), ch = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
  WebPIterator frame;
  Status st = check_size(cw, ch, limits);
  if (st && !WebPDemuxGetFrame(demux, 1, &frame)) st = Status::error(kTruncated);
  if (st) {
    Decoded piece;
    st = decode_still(frame.fragment.bytes, frame.fragment.size, limits, piece);
    if (st && (piece.width != frame.width || piece.height != frame.height || frame.x_offset + piece.width > cw ||
               frame.y_offset + piece.height > ch))
      st = Status::error(kTruncated);
    if (st) {
      out.width = static_cast<int>(cw);
      out.height = static_cast<int>(ch);
      out.rgba.assign(static_cast<size_t>(cw) * ch * 4, 0);
      for (int y = 0; y < piece.height; ++y)
        std::memcpy(&out.rgba[(static_cast<size_t>(frame.y_offset + y) * out.width + frame.x_offset) * 4],
                    &piece.rgba[static_cast<size_t>(y) * piece.width * 4], static_cast<size_t>(piece.width) * 4);
      out.animated = frames > 1;
    }
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  return st;
}

}  // namespace

Status decode_webp(const uint8_t *data, size_t size, Decoded &out, const Limits &limits) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return Status::error(kTruncated);
  if (Status st = check_size(features.width, features.height, limits); !st) return st;
  return features.has_animation ? decode_first_frame(data, size, limits, out) : decode_still(data, size, limits, out);
}

}  // namespace imageio
