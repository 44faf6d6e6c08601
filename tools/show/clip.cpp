// clip.cpp - clips as frame sources: videos and animated GIFs through the
// ffmpeg program (raw frames at the show's rate on its standard output),
// animated WebP through libwebp's animation decoder (Debian's ffmpeg does
// not read it), sampled at the show's rate.
#include <errno.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "child_process.h"
#include "decode.h"
#include "images.h"
#include "frame_rate.h"
#include "source.h"

namespace show {

namespace {

// The canvas pixels an animated WebP's frames may cover together, per byte
// of the file.
constexpr long long kCanvasPerByte = 1024;

std::string extension(const std::string &path) {
  const size_t dot = path.rfind('.'), slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

class FfmpegClip final : public FrameSource {
 public:
  FfmpegClip(const std::string &path, const ClipInfo &info, const Fitting &fitting)
      : path_(path), info_(info), fitting_(fitting) {}

  Status open(double fps) {
    // Frames upright (ffmpeg applies a rotation tag), of the probed size.
    render::ChildProcess::Streams streams;
    streams.output = render::ChildProcess::Pipe;
    if (Status st = ffmpeg_.start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", path_, "-an", "-vf",
                                   "fps=" + frame_rate_text(fps), "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"},
                                  streams, "cannot read the clip " + path_);
        !st)
      return st;
    raw_ = qel::Picture(info_.width, info_.height);
    return {};
  }

  Status next(const qel::Picture *&frame) override {
    if (!ended_ && render::read_exactly(ffmpeg_.output(), raw_.rgb.data(), raw_.rgb.size())) {
      got_one_ = true, pending_fit_ = true;
    } else if (!ended_) {
      if (Status st = end_of_clip(); !st) return st;
    }
    // Past its end the clip holds its last frame (fitted once).
    if (pending_fit_) fitted_ = fitting_.fitted(raw_);
    pending_fit_ = false;
    frame = &fitted_;
    return {};
  }

  // The frames passed over are read and dropped unfitted: the clip's frame
  // at the show's rate is the one the whole show would reach.
  Status skip(int frames) override {
    for (int i = 0; i < frames && !ended_; ++i) {
      if (render::read_exactly(ffmpeg_.output(), raw_.rgb.data(), raw_.rgb.size())) {
        got_one_ = true, pending_fit_ = true;
        continue;
      }
      if (Status st = end_of_clip(); !st) return st;
    }
    return {};
  }

  double seconds() const override { return info_.seconds; }
  std::string audio() const override { return info_.has_audio ? path_ : ""; }

 private:
  // Its end: past it the last frame is shown again.
  Status end_of_clip() {
    ended_ = true;
    if (Status st = ffmpeg_.finish(); !st) return st;
    if (!got_one_) return ffmpeg_.failure("gave no frame");
    return {};
  }

  std::string path_;
  ClipInfo info_;
  Fitting fitting_;
  render::ChildProcess ffmpeg_;  // killed when the show ends before the clip
  bool ended_ = false, got_one_ = false;
  bool pending_fit_ = false;  // raw_ holds a frame not yet fitted
  qel::Picture raw_, fitted_;
};

// Decoded as it plays: each frame is shown from its timestamp to the next,
// and only a frame that some output frame shows is turned into R, G, B and
// fitted. What it holds is the decoder's canvas and one fitted frame,
// however many frames the file has; how many it may have is probe_clip's
// budget.
class WebpClip final : public FrameSource {
 public:
  WebpClip() = default;
  WebpClip(const WebpClip &) = delete;
  WebpClip &operator=(const WebpClip &) = delete;
  ~WebpClip() override {
    if (decoder_) WebPAnimDecoderDelete(decoder_);
  }

  Status open(const std::string &path, double fps, const Fitting &fitting) {
    if (Status st = imageio::read_file(path, "the clip", bytes_); !st) return st;
    const WebPData data = {bytes_.data(), bytes_.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return Status::error("this libwebp does not match its headers");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    decoder_ = WebPAnimDecoderNew(&data, &options);  // reads bytes_, which lives as long as it
    if (!decoder_) return Status::error(path + " " + imageio::kTruncated);
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder_, &info);
    canvas_w_ = static_cast<int>(info.canvas_width), canvas_h_ = static_cast<int>(info.canvas_height);
    fitting_ = fitting, fps_ = fps;
    if (!advance()) return Status::error(path + " " + imageio::kTruncated);
    // The clip lasts its frames' durations together.
    int end_ms = end_ms_;
    WebPDemuxer *demux = WebPDemux(&data);
    if (demux) {
      WebPIterator it;
      int ms = 0;
      if (WebPDemuxGetFrame(demux, 1, &it)) {
        do ms += it.duration;
        while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
      }
      WebPDemuxDelete(demux);
      end_ms = std::max(end_ms, ms);
    }
    total_ms_ = end_ms;
    return {};
  }

  // Frames are chosen by the show's time alone: passing over some only
  // moves that time on.
  Status skip(int frames) override {
    shown_ += frames;
    return {};
  }

  Status next(const qel::Picture *&frame) override {
    const double ms = shown_++ * 1000.0 / fps_;
    // A frame that fails to decode ends the clip on the last good one, as a
    // damaged later frame of a picture is passed over.
    while (end_ms_ <= ms && !failed_ && WebPAnimDecoderHasMoreFrames(decoder_)) advance();
    if (!fitted_current_) {
      qel::Picture p(canvas_w_, canvas_h_);
      // Over black, as every picture's alpha is.
      for (size_t i = 0, n = p.rgb.size() / 3; i < n; ++i)
        for (int c = 0; c < 3; ++c) p.rgb[i * 3 + c] = static_cast<uint8_t>(pixels_[i * 4 + c] * pixels_[i * 4 + 3] / 255);
      current_ = fitting_.fitted(p);
      fitted_current_ = true;
    }
    frame = &current_;
    return {};
  }
  double seconds() const override { return total_ms_ / 1000.0; }

 private:
  // The decoder's next frame; false at the end or on a damaged frame.
  bool advance() {
    uint8_t *pixels = nullptr;
    int end_ms = 0;
    if (!WebPAnimDecoderGetNext(decoder_, &pixels, &end_ms)) {
      failed_ = true;
      return false;
    }
    pixels_ = pixels, end_ms_ = end_ms;
    fitted_current_ = false;
    return true;
  }

  std::vector<uint8_t> bytes_;
  WebPAnimDecoder *decoder_ = nullptr;
  const uint8_t *pixels_ = nullptr;  // the decoder's canvas, valid until its next frame
  int canvas_w_ = 0, canvas_h_ = 0, end_ms_ = 0, total_ms_ = 0;
  bool failed_ = false, fitted_current_ = false;
  Fitting fitting_;
  qel::Picture current_;
  long long shown_ = 0;
  double fps_ = 30;
};

double fraction(const std::string &text) {
  const size_t slash = text.find('/');
  const double num = std::atof(text.substr(0, slash).c_str());
  const double den = slash == std::string::npos ? 1 : std::atof(text.substr(slash + 1).c_str());
  return den > 0 ? num / den : 0;
}

}  // namespace

bool is_clip(const std::string &path) {
  const std::string ext = extension(path);
  for (const char *video : {"mp4", "webm", "mkv", "mov", "m4v", "avi"})
    if (ext == video) return true;
  if (ext != "gif" && ext != "webp") return false;
  std::vector<uint8_t> bytes;
  if (!imageio::read_file(path, "the clip", bytes)) return false;
  // A WebP says so in its header: nothing of a canvas is decoded to ask.
  if (ext == "webp") {
    WebPBitstreamFeatures features;
    return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK &&
           features.has_animation;
  }
  return imageio::gif_is_animated(bytes.data(), bytes.size());
}

Status probe_clip(const std::string &path, ClipInfo &out, const imageio::Limits &limits) {
  out = ClipInfo{};
  if (extension(path) == "webp") {
    std::vector<uint8_t> bytes;
    if (Status st = imageio::read_file(path, "the clip", bytes); !st) return st;
    WebPData data = {bytes.data(), bytes.size()};
    WebPDemuxer *demux = WebPDemux(&data);
    if (!demux) return Status::error(path + " " + imageio::kTruncated);
    out.width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
    out.height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
    WebPIterator it;
    double ms = 0;
    int frames = 0;
    if (WebPDemuxGetFrame(demux, 1, &it)) {
      do ms += it.duration, ++frames;
      while (WebPDemuxNextFrame(&it));
      WebPDemuxReleaseIterator(&it);
    }
    WebPDemuxDelete(demux);
    out.seconds = ms / 1000.0;
    out.fps = ms > 0 ? frames * 1000.0 / ms : 0;
    out.webp = true;
    if (Status st = imageio::check_size(out.width, out.height, limits); !st) return st;
    // Each frame is composed, turned into R, G, B and fitted on the whole
    // canvas, however small the frame: a few bytes a frame can ask for a
    // canvas's work each. The frames together may cover kCanvasPerByte
    // pixels for each byte of the file (real animations hold far more than
    // a byte per thousand pixels of each frame), or twice the pixel limit
    // for a small file.
    const long long canvas = static_cast<long long>(out.width) * out.height;
    const long long budget = std::max(2 * limits.max_pixels, kCanvasPerByte * static_cast<long long>(bytes.size()));
    if (canvas > 0 && frames > budget / canvas)
      return Status::error(path + " has " + std::to_string(frames) + " frames of " + std::to_string(out.width) + "x" +
                           std::to_string(out.height) + " in " + std::to_string(bytes.size()) +
                           " bytes, more than such a file is read for (at most " + std::to_string(budget / canvas) +
                           " at that size)");
    return {};
  }
  // What ffprobe prints for these entries is a few lines; a file that makes
  // it print more than this is not read for it.
  constexpr size_t kProbeText = 1 << 20;
  std::string text;
  const Status probed = render::run_reading(
      {"ffprobe", "-v", "error", "-show_entries",
       "stream=codec_type,width,height,avg_frame_rate:stream_side_data=rotation:format=duration", "-of",
       "default=noprint_wrappers=1", path},
      "cannot read the clip " + path, [&](int fd) -> Status {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
          if (n > 0) text.append(buffer, static_cast<size_t>(n));
          if (text.size() > kProbeText) return Status::error(path + " is not a clip ffmpeg can read (ffprobe describes it at a length no clip has)");
        }
        return {};
      });
  if (!probed) return probed;
  std::istringstream lines(text);
  std::string line, type;
  bool video = false;
  int rotation = 0;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_type") type = value, out.has_audio |= value == "audio";
    else if (key == "width" && type == "video" && !video) out.width = std::atoi(value.c_str());
    else if (key == "height" && type == "video" && !video) out.height = std::atoi(value.c_str()), video = true;
    else if (key == "avg_frame_rate" && type == "video" && out.fps == 0) out.fps = fraction(value);
    else if (key == "duration") out.seconds = std::atof(value.c_str());
    else if (key == "rotation" && type == "video") rotation = std::atoi(value.c_str());
  }
  // A phone's portrait video is stored sideways with a rotation tag, which
  // ffmpeg applies as it decodes: the frames come upright, sides swapped.
  if (std::abs(rotation) % 180 == 90) std::swap(out.width, out.height);
  if (!video || out.width <= 0 || out.height <= 0)
    return Status::error(path + " is not a clip ffmpeg can read");
  if (!(out.seconds > 0)) return Status::error(path + ": ffmpeg cannot tell the clip's length");
  return imageio::check_size(out.width, out.height);
}

namespace {

class PlannedClip final : public FrameSource {
 public:
  PlannedClip(const std::string &path, const ClipInfo &info) : path_(path), info_(info) {}
  Status next(const qel::Picture *&) override { return Status::error("the clip " + path_ + " was not opened"); }
  double seconds() const override { return info_.seconds; }
  std::string audio() const override { return info_.has_audio && !info_.webp ? path_ : ""; }

 private:
  std::string path_;
  ClipInfo info_;
};

}  // namespace

std::unique_ptr<FrameSource> planned_clip(const std::string &path, const ClipInfo &info) {
  return std::make_unique<PlannedClip>(path, info);
}

Status open_clip(const std::string &path, const ClipInfo &info, double fps, const Fitting &fitting,
                 std::unique_ptr<FrameSource> &out) {
  if (info.webp) {
    auto clip = std::make_unique<WebpClip>();
    if (Status st = clip->open(path, fps, fitting); !st) return st;
    out = std::move(clip);
    return {};
  }
  auto clip = std::make_unique<FfmpegClip>(path, info, fitting);
  if (Status st = clip->open(fps); !st) return st;
  out = std::move(clip);
  return {};
}

}  // namespace show
