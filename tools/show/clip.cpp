// clip.cpp - clips as frame sources: videos and animated GIFs through the
// ffmpeg program (raw frames at the show's rate on its standard output),
// animated WebP through libwebp's animation decoder (Debian's ffmpeg does
// not read it), sampled at the show's rate.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "child_process.h"
#include "decode.h"
#include "images.h"
#include "frame_rate.h"
#include "local_input.h"
#include "source.h"

namespace show {

namespace {

// The canvas pixels an animated WebP's frames may cover together, per byte
// of the file.
constexpr long long kCanvasPerByte = 1024;

// The longest a clip may play for its size: a minute, and a second more
// for each 100 bytes. Real clips hold far more than 100 bytes a second
// (a still screen recorded at a few kilobits holds hundreds); a header that
// declares hours over a few bytes would have the show draw every frame.
constexpr double kClipFloorSeconds = 60, kClipBytesPerSecond = 100;

Status within_length_budget(const std::string &path, double seconds, uint64_t bytes) {
  const double budget = kClipFloorSeconds + static_cast<double>(bytes) / kClipBytesPerSecond;
  if (seconds <= budget) return {};
  char said[200];
  std::snprintf(said, sizeof said, " plays for %.6g s in %llu bytes, longer than a file of that size is played for (%.6g s)",
                seconds, static_cast<unsigned long long>(bytes), budget);
  return Status::error(path + said);
}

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

  // The decoder starts when the clip comes due: a show of many clips runs
  // one ffmpeg for each clip playing, not one for each it names.
  void open(double fps) { fps_ = fps; }

  Status start() {
    started_ = true;
    // Frames upright (ffmpeg applies a rotation tag), of the probed size.
    render::ChildProcess::Streams streams;
    streams.output = render::ChildProcess::Pipe;
    // The first video stream, the one the probe measured, whichever the
    // file calls its default.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"};
    for (const std::string &a : render::local_input(path_)) args.push_back(a);
    for (const char *a : {"-map", "0:v:0", "-an", "-vf"}) args.push_back(a);
    for (const std::string &a : {"fps=" + frame_rate_text(fps_), std::string("-f"), std::string("rawvideo"),
                                 std::string("-pix_fmt"), std::string("rgb24"), std::string("pipe:1")})
      args.push_back(a);
    if (Status st = ffmpeg_.start(args, streams, "cannot read the clip " + path_); !st) return st;
    raw_ = qel::Picture(info_.width, info_.height);
    return {};
  }

  Status next(const qel::Picture *&frame) override {
    if (!started_)
      if (Status st = start(); !st) return st;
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
    if (!started_ && frames > 0)
      if (Status st = start(); !st) return st;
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
  void release() override {
    ffmpeg_.stop();
    raw_ = qel::Picture{}, fitted_ = qel::Picture{};
    ended_ = true;
  }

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
  double fps_ = 30;
  render::ChildProcess ffmpeg_;  // killed when the show ends before the clip
  bool started_ = false, ended_ = false, got_one_ = false;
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
  ~WebpClip() override { release(); }

  // Read through once to check it and learn its length, then let go until
  // it comes due: a show holds the canvases of the clips playing only.
  Status open(const std::string &path, double fps, const Fitting &fitting) {
    path_ = path, fitting_ = fitting, fps_ = fps;
    const Status st = load();
    release();
    return st;
  }

  void release() override {
    if (decoder_) WebPAnimDecoderDelete(decoder_);
    decoder_ = nullptr, pixels_ = nullptr;
    std::vector<uint8_t>().swap(bytes_);
    current_ = qel::Picture{};
    fitted_current_ = false;
  }

  // Frames are chosen by the show's time alone: passing over some only
  // moves that time on.
  Status skip(int frames) override {
    shown_ += frames;
    return {};
  }

  Status next(const qel::Picture *&frame) override {
    if (!decoder_)
      if (Status st = load(); !st) return st;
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
  // The file read and its first frame decoded.
  Status load() {
    const std::string &path = path_;
    failed_ = false;  // shown_ counts on: frames skipped before it came due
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
    if (!advance()) return Status::error(path + " " + imageio::kTruncated);
    // The clip lasts its frames' durations together (each up to 4.6 hours:
    // summed in 64 bits).
    long long end_ms = end_ms_;
    WebPDemuxer *demux = WebPDemux(&data);
    if (demux) {
      WebPIterator it;
      long long ms = 0;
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

  std::string path_;
  std::vector<uint8_t> bytes_;
  WebPAnimDecoder *decoder_ = nullptr;
  const uint8_t *pixels_ = nullptr;  // the decoder's canvas, valid until its next frame
  int canvas_w_ = 0, canvas_h_ = 0, end_ms_ = 0;
  long long total_ms_ = 0;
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


// What ffprobe prints for a clip's streams is a few lines, and for its
// packets a line each (fewer than the file's bytes); more than this is not
// read.
constexpr size_t kProbeText = 1 << 20;

// Runs ffprobe on `path` as a local file, handing each line it prints to
// `line` (false stops it). `role` names the file in messages.
Status ffprobe_lines(const std::string &path, const std::vector<std::string> &options,
                     const std::function<bool(const std::string &)> &line, const std::string &role = "the clip") {
  std::vector<std::string> args = {"ffprobe", "-v", "error"};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string &a : render::local_input(path)) args.push_back(a);
  return render::run_reading(args, "cannot read " + role + " " + path, [&](int fd) -> Status {
    char buffer[4096];
    std::string partial;
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] != '\n') {
          partial += buffer[i];
          if (partial.size() > kProbeText)
            return Status::error(path + " is not a file ffmpeg can read (ffprobe describes it at a length no clip has)");
          continue;
        }
        if (!line(partial)) return {};
        partial.clear();
      }
    }
    if (!partial.empty()) line(partial);
    return {};
  });
}

// The size, rotation, rate and sound of the clip, from its first video
// stream (the one the decoder reads).
Status probe_streams(const std::string &path, ClipInfo &out) {
  std::string type, codec, stream_codec;
  int videos = 0, rotation = 0;
  double average = 0, real = 0;
  const Status probed = ffprobe_lines(
      path,
      {"-show_entries", "stream=codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate:stream_side_data=rotation",
       "-of", "default=noprint_wrappers=1"},
      [&](const std::string &line) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return true;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Each stream's entries come together; a later video stream is not the one decoded.
        const bool first_video = type == "video" && videos == 1;
        if (key == "codec_name") stream_codec = value;  // printed before the stream's type
        else if (key == "codec_type") {
          type = value;
          out.has_audio |= value == "audio";
          videos += value == "video";
          if (type == "video" && videos == 1) codec = stream_codec;
        } else if (key == "width" && first_video) out.width = std::atoi(value.c_str());
        else if (key == "height" && first_video) out.height = std::atoi(value.c_str());
        else if (key == "avg_frame_rate" && first_video) average = fraction(value);
        else if (key == "r_frame_rate" && first_video) real = fraction(value);
        else if (key == "rotation" && first_video) rotation = std::atoi(value.c_str());
        return true;
      });
  if (!probed) return probed;
  // A phone's portrait video is stored sideways with a rotation tag, which
  // ffmpeg applies as it decodes: the frames come upright, sides swapped.
  if (std::abs(rotation) % 180 == 90) std::swap(out.width, out.height);
  if (videos == 0 || out.width <= 0 || out.height <= 0) return Status::error(path + " is not a clip ffmpeg can read");
  out.fps = average > 0 ? average : real;
  // A steady rate is one every frame keeps: a video's whose mean is its
  // rate. An animated GIF's delays vary, and its mean is no rate to play
  // a show at.
  out.steady_fps = codec != "gif" && average > 0 && std::fabs(average - real) <= 1e-3 * real ? average : 0;
  return {};
}

// How long the first video stream's packets reach, from the first to the
// end of the last: what the file holds, whatever its header declares.
Status packets_length(const std::string &path, double &seconds) {
  double first = INFINITY, end = -INFINITY;
  // One line a packet, "pts_time=0.54|dts_time=0.5|duration_time=0.04":
  // a packet of a stream without presentation times (MPEG-PS) has its
  // decoding time.
  const Status probed = ffprobe_lines(
      path,
      {"-select_streams", "v:0", "-show_entries", "packet=pts_time,dts_time,duration_time", "-of", "compact=p=0"},
      [&](const std::string &line) {
        double pts = NAN, dts = NAN, duration = 0;
        for (size_t at = 0; at < line.size();) {
          const size_t bar = std::min(line.find('|', at), line.size());
          const std::string field = line.substr(at, bar - at);
          const size_t eq = field.find('=');
          if (eq != std::string::npos) {
            char *stop = nullptr;
            const double v = std::strtod(field.c_str() + eq + 1, &stop);
            const bool number = stop != field.c_str() + eq + 1 && std::isfinite(v);  // not N/A
            const std::string key = field.substr(0, eq);
            if (number && key == "pts_time") pts = v;
            else if (number && key == "dts_time") dts = v;
            else if (number && key == "duration_time" && v > 0) duration = v;
          }
          at = bar + 1;
        }
        const double time = std::isfinite(pts) ? pts : dts;
        if (std::isfinite(time)) first = std::min(first, time), end = std::max(end, time + duration);
        return true;
      });
  if (!probed) return probed;
  seconds = end > first ? end - first : 0;
  return {};
}

// A file ffprobe reads as a video: a stream of video in a container, not
// a still image (BMP, TGA, TIFF, which its image demuxers also read).
bool is_video_file(const std::string &path) {
  bool video = false;
  std::string format;
  const Status probed = ffprobe_lines(
      path, {"-show_entries", "format=format_name:stream=codec_type", "-of", "default=noprint_wrappers=1"},
      [&](const std::string &line) {
        if (line == "codec_type=video") video = true;
        if (line.rfind("format_name=", 0) == 0) format = line.substr(12);
        return true;
      });
  const bool image = format == "image2" || (format.size() > 5 && format.compare(format.size() - 5, 5, "_pipe") == 0);
  return probed && video && !image;
}

bool is_webp_file(const std::string &path) {
  uint8_t head[12];
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const ssize_t got = fd >= 0 ? ::read(fd, head, sizeof head) : -1;
  if (fd >= 0) ::close(fd);
  return got > 0 && imageio::picture_format(head, static_cast<size_t>(got)) == imageio::PictureFormat::webp;
}

}  // namespace

bool is_clip(const std::string &path) {
  // Known by content: a picture's signature, an animation's records, else
  // whatever ffprobe reads as video (an .mpg, a .ts, a file of any name).
  std::string head(12, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const ssize_t got = regular ? ::read(fd, head.data(), head.size()) : -1;
  if (fd >= 0) ::close(fd);
  if (!regular) {
    // A name that is no file here (a URL) or no regular file (a FIFO) is
    // taken by its extension, so that its refusal says what it is.
    const std::string ext = extension(path);
    for (const char *video : {"mp4", "webm", "mkv", "mov", "m4v", "avi", "mpg", "mpeg", "ts"})
      if (ext == video) return true;
    return false;
  }
  head.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
  const imageio::PictureFormat format =
      imageio::picture_format(reinterpret_cast<const uint8_t *>(head.data()), head.size());
  if (format == imageio::PictureFormat::png || format == imageio::PictureFormat::jpeg) return false;
  const bool gif = format == imageio::PictureFormat::gif, webp = format == imageio::PictureFormat::webp;
  if (gif || webp) {
    std::vector<uint8_t> bytes;
    if (!imageio::read_file(path, "the clip", bytes)) return false;
    // A WebP says so in its header: nothing of a canvas is decoded to ask.
    if (webp) {
      WebPBitstreamFeatures features;
      return WebPGetFeatures(bytes.data(), bytes.size(), &features) == VP8_STATUS_OK && features.has_animation;
    }
    return imageio::gif_is_animated(bytes.data(), bytes.size());
  }
  return is_video_file(path);
}

Status load_item_picture(const std::string &path, const std::string &role, qel::Picture &out,
                         std::vector<std::string> &notes, const imageio::Limits &limits) {
  const Status st = imageio::load_picture(path, role, out, notes, limits);
  const std::string tail = imageio::kNotAPicture;
  const std::string &m = st.message();
  if (st || m.size() < tail.size() || m.compare(m.size() - tail.size(), tail.size(), tail) != 0) return st;
  return Status::error(m.substr(0, m.size() - tail.size()) +
                       "is neither a picture that can be read (PNG, JPEG, WebP or GIF) nor a clip ffmpeg can read");
}

Status probe_clip(const std::string &path, ClipInfo &out, const imageio::Limits &limits) {
  out = ClipInfo{};
  if (is_webp_file(path)) {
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
    if (Status st = imageio::check_size(out.width, out.height, limits); !st) return Status::error(path + " " + st.message());
    if (Status st = within_length_budget(path, out.seconds, bytes.size()); !st) return st;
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
  if (Status st = render::check_local_file(path, "the clip"); !st) return st;
  if (Status st = probe_streams(path, out); !st) return st;
  if (Status st = imageio::check_size(out.width, out.height, limits); !st) return Status::error(path + " " + st.message());
  // The header's duration is what the file says, not what it holds: the
  // clip lasts as long as its video packets reach, and no longer than a
  // file of its size is played for.
  if (Status st = packets_length(path, out.seconds); !st) return st;
  if (!(out.seconds > 0)) return Status::error(path + ": ffmpeg finds no frames of the clip with a time");
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return Status::error("cannot read the clip " + path + ": " + std::strerror(errno));
  return within_length_budget(path, out.seconds, static_cast<uint64_t>(info.st_size));
}

Status check_sound_track(const std::string &path) {
  if (Status st = render::check_local_file(path, "the audio track"); !st) return st;
  bool sound = false;
  const Status probed = ffprobe_lines(
      path, {"-select_streams", "a", "-show_entries", "stream=codec_type", "-of", "csv=p=0"},
      [&](const std::string &line) {
        sound |= line == "audio";
        return !sound;
      },
      "the audio track");
  if (!probed) return probed;
  if (!sound) return Status::error("the audio track " + path + " holds no sound");
  return {};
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
  clip->open(fps);
  out = std::move(clip);
  return {};
}

}  // namespace show
