// sink_gif.cpp - animated GIF through giflib.
//
// Palette: a fixed 6 x 7 x 6 colour cube (252 entries) with 8 x 8 ordered
// dithering, which keeps gradients free of bands at a cost far below
// per-frame quantisation. Because the dither depends only on the pixel's
// position, a pixel whose colour did not change maps to the same index, so
// each frame stores only the rectangle that changed, with unchanged pixels
// transparent (index 255), and nothing is approximated between frames: the
// last frame shows exactly the palette form of the last picture.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>

#include "output_file.h"
#include "sink.h"

namespace render {

namespace {

constexpr int kLevelsR = 6, kLevelsG = 7, kLevelsB = 6;
constexpr int kTransparent = 255;

const uint8_t kBayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

int dither_level(int value, int levels, double threshold) {
  int q = static_cast<int>(value * (levels - 1) / 255.0 + threshold);
  return std::min(q, levels - 1);
}

// giflib's output function: through the checked file, counting bytes.
struct GifOutput {
  OutputFile file;
  uint64_t bytes = 0;
};

int write_bytes(GifFileType *gif, const GifByteType *data, int n) {
  auto *out = static_cast<GifOutput *>(gif->UserData);
  if (!out->file.write(data, static_cast<size_t>(n))) return 0;
  out->bytes += static_cast<uint64_t>(n);
  return n;
}

class GifSink final : public FrameSink {
 public:
  GifSink(const SinkSettings &s) : s_(s) { s_.fps = std::min(s_.fps, kGifFastestFps); }
  ~GifSink() override {
    if (gif_) {
      int error = 0;
      EGifCloseFile(gif_, &error);
    }
  }

  Status open(const std::string &path) {
    if (Status st = out_.file.create(path); !st) return st;
    int error = 0;
    gif_ = EGifOpen(&out_, write_bytes, &error);
    if (!gif_) return Status::error(std::string("cannot start the GIF encoder: ") + GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    previous_.assign(static_cast<size_t>(s_.width) * s_.height, -1);
    return {};
  }

  Status add(const Frame &frame) override {
    if (frame.index == 0)
      if (Status st = start(); !st) return st;
    // Each frame is written when the next arrives, so that the last one can
    // be given the closing hold.
    if (!pending_.empty())
      if (Status st = emit(false); !st) return st;
    quantise(frame.rgb);
    return {};
  }

  Status finish() override {
    if (!pending_.empty())
      if (Status st = emit(true); !st) return st;
    int error = 0;
    int ok = EGifCloseFile(gif_, &error);  // writes the trailer through write_bytes
    gif_ = nullptr;
    if (ok == GIF_ERROR) {
      if (Status st = out_.file.close(); !st) return st;
      return Status::error(std::string("GIF encoding failed: ") + GifErrorString(error));
    }
    return out_.file.commit();
  }

  Written written() const override { return {index_, 1, out_.bytes}; }

 private:
  // The screen and the looping block, with the first frame: the first bytes
  // go out only once rendering has begun, so that a stream that fails on
  // them fails as a write (status 1), not as an output that cannot be opened.
  Status start() {
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    if (!map) return Status::error("out of memory");
    for (int i = 0; i < 256; ++i) {
      int r = i / (kLevelsG * kLevelsB), g = (i / kLevelsB) % kLevelsG, b = i % kLevelsB;
      if (i >= kLevelsR * kLevelsG * kLevelsB) r = g = b = 0;
      map->Colors[i].Red = static_cast<GifByteType>(r * 255 / (kLevelsR - 1));
      map->Colors[i].Green = static_cast<GifByteType>(g * 255 / (kLevelsG - 1));
      map->Colors[i].Blue = static_cast<GifByteType>(b * 255 / (kLevelsB - 1));
    }
    int ok = EGifPutScreenDesc(gif_, s_.width, s_.height, 8, 0, map);
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) return fail();
    // Loop forever (the NETSCAPE2.0 application block).
    static const GifByteType app[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, app) == GIF_ERROR || EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return fail();
    return {};
  }

  // The file's own error (a full disk) says more than giflib's "write failed".
  Status fail() {
    if (Status st = out_.file.close(); !st) return st;
    return Status::error(std::string("GIF encoding failed: ") + GifErrorString(gif_->Error));
  }

  void quantise(const uint8_t *rgb) {
    pending_.resize(static_cast<size_t>(s_.width) * s_.height);
    for (int y = 0; y < s_.height; ++y)
      for (int x = 0; x < s_.width; ++x) {
        const uint8_t *p = rgb + (static_cast<size_t>(y) * s_.width + x) * 3;
        double t = (kBayer8[y & 7][x & 7] + 0.5) / 64.0;
        int r = dither_level(p[0], kLevelsR, t), g = dither_level(p[1], kLevelsG, t), b = dither_level(p[2], kLevelsB, t);
        pending_[static_cast<size_t>(y) * s_.width + x] = static_cast<uint8_t>((r * kLevelsG + g) * kLevelsB + b);
      }
  }

  Status emit(bool last) {
    // Delay in hundredths of a second, rounded on the running total so the
    // cadence holds over the whole animation.
    int64_t start = frame_start_ms(s_, index_), stop = frame_start_ms(s_, index_ + 1);
    if (last) stop = start + std::llround(1000.0 / s_.fps) + s_.last_hold_ms;
    int64_t delay = (stop + 5) / 10 - (start + 5) / 10;
    int x0 = s_.width, y0 = s_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < s_.height; ++y)
      for (int x = 0; x < s_.width; ++x) {
        size_t i = static_cast<size_t>(y) * s_.width + x;
        if (previous_[i] != pending_[i]) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one transparent pixel keeps the timing
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(std::max<int64_t>(delay, kGifShortestDelay));
    gcb.TransparentColor = kTransparent;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) return fail();
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (EGifPutImageDesc(gif_, x0, y0, w, h, false, nullptr) == GIF_ERROR) return fail();
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        size_t i = static_cast<size_t>(y) * s_.width + x;
        bool changed = previous_[i] != pending_[i];
        line[static_cast<size_t>(x - x0)] = changed ? pending_[i] : static_cast<GifPixelType>(kTransparent);
        if (changed) previous_[i] = pending_[i];
      }
      if (EGifPutLine(gif_, line.data(), w) == GIF_ERROR) return fail();
    }
    ++index_;
    return {};
  }

  SinkSettings s_;
  GifOutput out_;
  GifFileType *gif_ = nullptr;
  std::vector<int> previous_;  // index shown at each pixel so far, -1 none
  std::vector<uint8_t> pending_;
  int index_ = 0;
};

}  // namespace

Status open_gif_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                     std::vector<std::string> &) {
  auto sink = std::make_unique<GifSink>(s);
  if (Status st = sink->open(path); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
