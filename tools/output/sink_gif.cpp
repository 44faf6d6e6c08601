// sink_gif.cpp - animated GIF: the palette and its dithering by ffmpeg's
// palettegen and paletteuse, the file by giflib.
//
// Frames are spooled to a temporary file as they come (a run of identical
// frames once, with its length). At the end ffmpeg reads the spool twice:
// palettegen counts every colour of every frame into one 255-colour palette
// (one slot kept transparent), then paletteuse maps the frames onto it with
// error-diffusion dithering, re-dithering only the rectangle that changed
// from the frame before. giflib then writes each frame as the rectangle
// that changed, pixels that did not change transparent, with delays on the
// running total so that the cadence holds.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "child_process.h"
#include "output_file.h"
#include "sink.h"

namespace render {

namespace {

constexpr int kPaletteSide = 16;  // palettegen's palette: 16 x 16 entries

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
  explicit GifSink(const SinkSettings &s) : s_(s) {
    s_.fps = std::min(s_.fps, kGifFastestFps);
  }
  ~GifSink() override {
    if (gif_) {
      int error = 0;
      EGifCloseFile(gif_, &error);
    }
  }

  Status open(const std::string &path) {
    if (Status st = out_.file.create(path); !st) return st;
    if (Status st = spool_.create(path + ".frames"); !st) return st;
    if (Status st = palette_file_.create(path + ".palette"); !st) return st;
    last_.resize(static_cast<size_t>(s_.width) * s_.height * 3);
    return {};
  }

  Status add(const Frame &frame) override {
    // A hold's copies are one frame shown longer.
    if (!runs_.empty() && std::memcmp(last_.data(), frame.rgb, last_.size()) == 0) {
      ++runs_.back();
      return {};
    }
    std::memcpy(last_.data(), frame.rgb, last_.size());
    runs_.push_back(1);
    return spool_.write(frame.rgb, last_.size());
  }

  Status finish() override {
    if (runs_.empty()) return Status::error("no frames to write");
    if (Status st = spool_.close(); !st) return st;
    if (Status st = make_palette(); !st) return st;
    if (Status st = start_file(); !st) return st;
    const std::string size = std::to_string(s_.width) + "x" + std::to_string(s_.height);
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i", spool_.temp_path(),
        "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "16x16", "-i", palette_file_.temp_path(),
        "-lavfi", "[0:v][1:v]paletteuse=dither=sierra2_4a:diff_mode=rectangle",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"};
    Status st = run_reading(args, "cannot write " + out_.file.final_path(), [&](int fd) -> Status {
      std::vector<uint8_t> rgb(last_.size());
      for (size_t i = 0; i < runs_.size(); ++i) {
        if (!read_exactly(fd, rgb.data(), rgb.size())) return Status::error("cannot write " + out_.file.final_path() + ": ffmpeg's paletteuse ended early");
        index_frame(rgb.data());
        if (Status e = emit(runs_[i]); !e) return e;
      }
      return {};
    });
    if (!st) return st;
    int error = 0;
    const int ok = EGifCloseFile(gif_, &error);  // writes the trailer through write_bytes
    gif_ = nullptr;
    if (ok == GIF_ERROR) {
      if (Status closed = out_.file.close(); !closed) return closed;
      return Status::error(std::string("GIF encoding failed: ") + GifErrorString(error));
    }
    return out_.file.commit();
  }

  Written written() const override { return {frames_, 1, out_.bytes}; }

 private:
  Status make_palette() {
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(s_.width) + "x" + std::to_string(s_.height),
        "-i", spool_.temp_path(), "-vf", "palettegen=stats_mode=full", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"};
    palette_.resize(kPaletteSide * kPaletteSide * 4);
    Status st = run_reading(args, "cannot write " + out_.file.final_path(), [&](int fd) -> Status {
      if (!read_exactly(fd, palette_.data(), palette_.size()))
        return Status::error("cannot write " + out_.file.final_path() + ": ffmpeg's palettegen gave no palette");
      return {};
    });
    if (!st) return st;
    if (Status w = palette_file_.write(palette_.data(), palette_.size()); !w) return w;
    if (Status c = palette_file_.close(); !c) return c;
    for (int i = 0; i < kPaletteSide * kPaletteSide; ++i) {
      const uint8_t *p = &palette_[static_cast<size_t>(i) * 4];
      if (p[3] < 128) {
        if (transparent_ < 0) transparent_ = i;
        continue;
      }
      index_of_.emplace(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2], static_cast<uint8_t>(i));
    }
    return {};
  }

  Status start_file() {
    int error = 0;
    gif_ = EGifOpen(&out_, write_bytes, &error);
    if (!gif_) return Status::error(std::string("cannot start the GIF encoder: ") + GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    if (!map) return Status::error("out of memory");
    for (int i = 0; i < 256; ++i) {
      const uint8_t *p = &palette_[static_cast<size_t>(i) * 4];
      map->Colors[i].Red = p[0], map->Colors[i].Green = p[1], map->Colors[i].Blue = p[2];
    }
    const int ok = EGifPutScreenDesc(gif_, s_.width, s_.height, 8, 0, map);
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) return fail();
    // Loop forever (the NETSCAPE2.0 application block).
    static const GifByteType app[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, app) == GIF_ERROR || EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
      return fail();
    previous_.assign(static_cast<size_t>(s_.width) * s_.height, -1);
    pending_.resize(static_cast<size_t>(s_.width) * s_.height);
    return {};
  }

  // The file's own error (a full disk) says more than giflib's "write failed".
  Status fail() {
    if (Status st = out_.file.close(); !st) return st;
    return Status::error(std::string("GIF encoding failed: ") + GifErrorString(gif_->Error));
  }

  // paletteuse's colours are the palette's own: back to their indices.
  void index_frame(const uint8_t *rgb) {
    for (size_t i = 0; i < pending_.size(); ++i) {
      const uint8_t *p = rgb + i * 3;
      const auto found = index_of_.find(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      pending_[i] = found == index_of_.end() ? 0 : found->second;
    }
  }

  Status emit(int copies) {
    // Delay in hundredths of a second, rounded on the running total so the
    // cadence holds over the whole animation.
    const int64_t start = frame_start_ms(s_, shown_), stop = frame_start_ms(s_, shown_ + copies);
    shown_ += copies;
    const int64_t delay = (stop + 5) / 10 - (start + 5) / 10;
    int x0 = s_.width, y0 = s_.height, x1 = -1, y1 = -1;
    for (int y = 0; y < s_.height; ++y)
      for (int x = 0; x < s_.width; ++x) {
        const size_t i = static_cast<size_t>(y) * s_.width + x;
        if (previous_[i] != pending_[i]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: one pixel keeps the timing
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(std::max<int64_t>(delay, kGifShortestDelay));
    gcb.TransparentColor = transparent_ >= 0 ? transparent_ : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) return fail();
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (EGifPutImageDesc(gif_, x0, y0, w, h, false, nullptr) == GIF_ERROR) return fail();
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const size_t i = static_cast<size_t>(y) * s_.width + x;
        const bool changed = previous_[i] != pending_[i];
        line[static_cast<size_t>(x - x0)] =
            changed || transparent_ < 0 ? pending_[i] : static_cast<GifPixelType>(transparent_);
        previous_[i] = pending_[i];
      }
      if (EGifPutLine(gif_, line.data(), w) == GIF_ERROR) return fail();
    }
    ++frames_;
    return {};
  }

  SinkSettings s_;
  GifOutput out_;
  OutputFile spool_, palette_file_;  // never committed: removed with the sink
  std::vector<uint8_t> last_;        // the frame spooled last
  std::vector<int> runs_;            // frames each spooled frame stands for
  std::vector<uint8_t> palette_;     // 256 R, G, B, A
  std::unordered_map<uint32_t, uint8_t> index_of_;
  int transparent_ = -1;
  GifFileType *gif_ = nullptr;
  std::vector<int> previous_;  // index shown at each pixel so far, -1 none
  std::vector<uint8_t> pending_;
  int shown_ = 0, frames_ = 0;
};

}  // namespace

Status open_gif_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                     std::vector<std::string> &) {
  if (find_on_path("ffmpeg").empty())
    return Status::error("writing animated GIF needs the ffmpeg program on PATH for its palette (Debian package ffmpeg: "
                         "apt-get install ffmpeg)");
  auto sink = std::make_unique<GifSink>(s);
  if (Status st = sink->open(path); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
