// sink_video.cpp - MP4 and WebM through an ffmpeg program: raw frames on its
// standard input, the file it writes checked afterwards.
//
// 4:2:0 video needs even sizes; an odd width or height is padded by one
// column or row repeating the edge pixels (a black edge would flash at the
// border of every frame), with a note. 32-bit frames go to ffmpeg as the
// effect drew them (bgr0), with no conversion: ffmpeg makes the same video
// of them as of their R, G, B. Other depths go as R, G, B: ffmpeg's own
// expansion of 5-6-5 differs from the host's rule, and from bgr24 it makes
// a slightly different video than from rgb24. What ffmpeg says on stderr is kept,
// and its last line goes into the one line that reports a failure.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "output_file.h"
#include "frame_rate.h"
#include "program_path.h"
#include "sink.h"
#include "video_check.h"

extern char **environ;

namespace render {

namespace {

class VideoSink final : public FrameSink {
 public:
  VideoSink(const SinkSettings &s, Format f)
      : s_(s), format_(f), width_(s.width + s.width % 2), height_(s.height + s.height % 2),
        drawn_bytes_(!padded() && s.depth == 32 ? 4 : 0) {}

  bool takes_drawn() const override { return drawn_bytes_ != 0; }
  ~VideoSink() override { stop(); }

  Status open(const std::string &path, const std::string &ffmpeg, std::vector<std::string> &notes) {
    if (padded())
      notes.push_back(std::string(format_name(format_)) + " needs even sizes: " + std::to_string(s_.width) + "x" +
                      std::to_string(s_.height) + " is padded to " + std::to_string(width_) + "x" +
                      std::to_string(height_) + " by repeating the edge pixels");
    if (Status st = file_.create(path); !st) return st;
    if (!file_.streamed())
      if (Status st = file_.close(); !st) return st;
    if (file_.streamed() && format_ == Format::mp4)
      notes.push_back("MP4 to a stream is written fragmented (playable as it arrives), since a stream cannot seek");
    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return Status::error("cannot start ffmpeg: " + std::string(std::strerror(errno)));
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return Status::error("cannot start ffmpeg: " + std::string(std::strerror(errno)));
    }
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt",
                                     drawn_bytes_ ? "bgr0" : "rgb24",
                                     "-s", std::to_string(width_) + "x" + std::to_string(height_),
                                     "-framerate", show::frame_rate_text(s_.fps), "-i", "pipe:0"};
    // The sound's inputs follow the frames'; their graph and codec go with
    // the output's options.
    const std::vector<std::string> audio = audio_args(format_, s_);
    const auto graph = std::find(audio.begin(), audio.end(), "-filter_complex");
    args.insert(args.end(), audio.begin(), graph);
    for (const std::string &a : video_encoder_args(format_, s_.quality, file_.streamed())) args.push_back(a);
    args.insert(args.end(), graph, audio.end());
    args.push_back(file_.streamed() ? "pipe:1" : file_.temp_path());
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (file_.streamed()) posix_spawn_file_actions_adddup2(&actions, file_.stream_fd(), 1);
    int rc = posix_spawn(&pid_, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);
    if (rc != 0) {
      ::close(in[1]);
      ::close(err[0]);
      pid_ = -1;
      return Status::error("cannot run " + ffmpeg + ": " + std::strerror(rc));
    }
    pipe_ = in[1];
    // ffmpeg's messages are read as they come, so that it never blocks on a full pipe.
    messages_ = std::thread([this, fd = err[0]] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) said_.append(buffer, static_cast<size_t>(n));
      ::close(fd);
    });
    if (padded()) padded_.resize(static_cast<size_t>(width_) * height_ * 3);
    return {};
  }

  Status add(const Frame &frame) override {
    // An even-sized frame goes to ffmpeg as it is; a padded one is made
    // once, however many times it is held.
    const uint8_t *rgb = frame.drawn ? frame.drawn->bytes.data() : frame.rgb;
    if (padded()) {
      pad(frame.rgb);
      rgb = padded_.data();
    }
    int copies = 1;
    if (frame.index == 0) copies += static_cast<int>(std::lround(s_.first_hold_ms * s_.fps / 1000.0));
    if (frame.last) copies += static_cast<int>(std::lround(s_.last_hold_ms * s_.fps / 1000.0));
    for (int i = 0; i < copies; ++i)
      if (Status st = send(rgb); !st) return st;
    ++frames_;
    return {};
  }

  Status finish() override {
    const int status = stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed("failed");
    // Its exit status alone does not prove the file: read it back. A stream
    // cannot be read back (what went there is gone), and ffmpeg's MP4 muxer
    // ends with status 0 on a stream that broke: anything it said at the
    // error level is taken as the failure it is.
    if (file_.streamed() && said_.find_first_not_of("\r\n \t") != std::string::npos) return failed("failed");
    if (!file_.streamed()) {
      if (Status st = check_video_file(format_, file_.temp_path()); !st) return failed("wrote " + st.message());
      if (Status st = file_.size_on_disk(bytes_); !st) return st;
    }
    return file_.commit();
  }

  Written written() const override { return {frames_, 1, bytes_}; }

 private:
  bool padded() const { return width_ != s_.width || height_ != s_.height; }

  void pad(const uint8_t *rgb) {
    const size_t row = static_cast<size_t>(s_.width) * 3, wide = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
      const uint8_t *src = rgb + static_cast<size_t>(std::min(y, s_.height - 1)) * row;
      uint8_t *dst = &padded_[static_cast<size_t>(y) * wide];
      std::memcpy(dst, src, row);
      if (width_ != s_.width) std::memcpy(dst + row, src + row - 3, 3);
    }
  }

  Status send(const uint8_t *p) {
    size_t size = static_cast<size_t>(width_) * height_ * (drawn_bytes_ ? drawn_bytes_ : 3);
    while (size > 0) {
      ssize_t n = ::write(pipe_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        stop();
        return failed("stopped reading frames");
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return {};
  }

  // One line: what went wrong, with the last thing ffmpeg said.
  Status failed(const std::string &what) {
    stop();
    if (file_.reader_closed()) return file_.reader_closed_error();
    std::string last;
    size_t end = said_.find_last_not_of("\r\n \t");
    if (end != std::string::npos) {
      size_t start = said_.find_last_of('\n', end);
      last = said_.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    }
    return Status::error("cannot write " + file_.final_path() + ": ffmpeg " + what + (last.empty() ? "" : " (" + last + ")"));
  }

  int stop() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (messages_.joinable()) messages_.join();
    return status_;
  }

  SinkSettings s_;
  Format format_;
  int width_, height_;
  int drawn_bytes_;  // bytes per pixel of the frames taken as drawn; 0: R, G, B
  OutputFile file_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  int status_ = -1;
  int frames_ = 0;
  std::vector<uint8_t> padded_;
  std::thread messages_;
  std::string said_;
  uint64_t bytes_ = 0;
};

}  // namespace

std::vector<std::string> audio_args(Format format, const SinkSettings &s) {
  if (s.audio.empty() && s.audio_track.empty()) return {};
  // Inputs after the frames (input 0): each clip's sound, then the track.
  std::vector<std::string> inputs, args;
  std::string graph, mix;
  const double total = s.planned_frames / s.fps;
  char chain[512];
  auto common = "asetpts=PTS-STARTPTS,aformat=sample_rates=48000:channel_layouts=stereo";
  int n = 0;
  for (const AudioPart &p : s.audio) {
    inputs.insert(inputs.end(), {"-i", p.path});
    const long long delay = std::llround(p.start * 1000);
    int used = std::snprintf(chain, sizeof chain, "[%d:a]atrim=0:%.6f,%s", n + 1, p.seconds, common);
    if (p.fade_in > 0) used += std::snprintf(chain + used, sizeof chain - used, ",afade=t=in:st=0:d=%.6f", p.fade_in);
    if (p.fade_out > 0)
      used += std::snprintf(chain + used, sizeof chain - used, ",afade=t=out:st=%.6f:d=%.6f", p.seconds - p.fade_out, p.fade_out);
    std::snprintf(chain + used, sizeof chain - used, ",adelay=delays=%lld:all=1[a%d];", delay, n);
    graph += chain;
    mix += "[a" + std::to_string(n++) + "]";
  }
  if (!s.audio_track.empty()) {
    inputs.insert(inputs.end(), {"-i", s.audio_track});
    const double fade = std::min(1.0, total);
    std::snprintf(chain, sizeof chain, "[%d:a]atrim=0:%.6f,%s,afade=t=out:st=%.6f:d=%.6f[a%d];", n + 1, total, common,
                  total - fade, fade, n);
    graph += chain;
    mix += "[a" + std::to_string(n++) + "]";
  }
  std::snprintf(chain, sizeof chain, "%samix=inputs=%d:normalize=0:duration=longest,apad=whole_dur=%.6f,atrim=0:%.6f[aout]",
                mix.c_str(), n, total, total);
  graph += chain;
  args = inputs;
  for (const std::string &a : {std::string("-filter_complex"), graph, std::string("-map"), std::string("0:v"),
                               std::string("-map"), std::string("[aout]")})
    args.push_back(a);
  if (format == Format::mp4) args.insert(args.end(), {"-c:a", "aac", "-b:a", "160k"});
  else args.insert(args.end(), {"-c:a", "libopus", "-b:a", "128k"});
  return args;
}

std::vector<std::string> video_encoder_args(Format format, std::optional<int> quality, bool streamed) {
  // BT.709 by its matrix into limited range, and the file says so, so that
  // players neither guess BT.601 nor stretch the levels.
  std::vector<std::string> args = {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "yuv420p",
                                   "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                   "-color_range", "tv"};
  // --quality 0 ... 100 onto each encoder's constant-quality scale, where
  // lower is better: x264's CRF 51 ... 0, VP9's 63 ... 0. Unset: CRF 20
  // (x264) and 32 (VP9), about quality 61 and 49.
  auto crf = [&](int top, int unset) {
    return std::to_string(quality ? static_cast<int>(std::lround((100 - *quality) * top / 100.0)) : unset);
  };
  if (format == Format::mp4) {
    for (const char *a : {"-c:v", "libx264", "-crf"}) args.push_back(a);
    args.push_back(crf(51, 20));
    // +faststart moves the index to the front afterwards, which takes
    // seeking; a stream gets an MP4 in fragments that each carry their own.
    const char *flags = streamed ? "frag_keyframe+empty_moov+default_base_moof" : "+faststart";
    for (const char *a : {"-movflags", flags, "-f", "mp4"}) args.push_back(a);
  } else {
    // VP9 at its good deadline with a faster speed step, rows encoded in
    // parallel and the frame cut into tile columns: about twice x264's time
    // instead of four times, for a fraction of a dB.
    for (const char *a : {"-c:v", "libvpx-vp9", "-crf"}) args.push_back(a);
    args.push_back(crf(63, 32));
    for (const char *a : {"-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1", "-tile-columns", "2",
                          "-f", "webm"})
      args.push_back(a);
  }
  return args;
}

Status open_video_sink(Format format, const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                       std::vector<std::string> &notes) {
  const std::string ffmpeg = find_on_path("ffmpeg");
  if (ffmpeg.empty())
    return Status::error(std::string("writing ") + format_name(format) +
                         " needs the ffmpeg program on PATH (Debian package ffmpeg: apt-get install ffmpeg)");
  auto sink = std::make_unique<VideoSink>(s, format);
  if (Status st = sink->open(path, ffmpeg, notes); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
