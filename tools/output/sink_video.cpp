// sink_video.cpp - MP4 and WebM through an ffmpeg program: frames on its
// standard input as the encoders take them, the file it writes checked
// afterwards.
//
// 4:2:0 video needs even sizes; an odd width or height is padded by one
// column or row repeating the edge pixels (a black edge would flash at the
// border of every frame), with a note. Each frame is made BT.709 limited
// range Y'CbCr 4:2:0 here, by the project's rows (yuv709.h, the same bytes
// as a Y4M output's), so that ffmpeg converts nothing and hands the planes
// straight to the encoder; where a frame repeats the one before (a show's
// holds, the still parts of a change) only what changed is converted
// again. The planes go down the pipe on a thread of their own
// (PipeWriter), so that the next frames are made while ffmpeg reads. A
// WebM file is encoded one key frame's group at a time (see open()). What
// ffmpeg says on stderr is kept, and its last line goes into the one line
// that reports a failure.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "child_process.h"
#include "frame_rate.h"
#include "local_input.h"
#include "output_file.h"
#include "pipe_writer.h"
#include "sink.h"
#include "video_check.h"
#include "video_join.h"
#include "yuv709.h"

namespace render {

namespace {

// One ffmpeg encoding frames from its standard input, and the thread that
// writes them there.
struct Encoder {
  ChildProcess ffmpeg;  // killed unless finished: a run that failed wants no file
  std::unique_ptr<PipeWriter> writer;  // after ffmpeg: gone before it

  Status start(const std::vector<std::string> &args, const ChildProcess::Streams &streams, const std::string &what,
               size_t frame_bytes) {
    if (Status st = ffmpeg.start(args, streams, what); !st) return st;
    writer = std::make_unique<PipeWriter>(ffmpeg.input(), frame_bytes);
    return {};
  }
  // Every frame handed on and the pipe closed: the encoder flushes on its own.
  bool end_input() {
    const bool ok = writer->finish();
    ffmpeg.close_input();
    return ok;
  }
  // A run that ends unfinished kills ffmpeg before the writer's thread is
  // joined (it may be in a write nobody will read), and closes the pipe
  // only after.
  ~Encoder() {
    ffmpeg.kill();
    writer.reset();
  }
};

class VideoSink final : public FrameSink {
 public:
  VideoSink(const SinkSettings &s, Format f)
      : s_(s), format_(f), width_(s.width + s.width % 2), height_(s.height + s.height % 2) {}
  ~VideoSink() override {
    encoder_.reset();
    flushing_.reset();
    for (const JoinPart &g : groups_) std::remove(g.path.c_str());
    if (!group_folder_.empty()) ::rmdir(group_folder_.c_str());
  }

  Status open(const std::string &path, std::vector<std::string> &notes) {
    if (padded())
      notes.push_back(std::string(format_name(format_)) + " needs even sizes: " + std::to_string(s_.width) + "x" +
                      std::to_string(s_.height) + " is padded to " + std::to_string(width_) + "x" +
                      std::to_string(height_) + " by repeating the edge pixels");
    if (Status st = file_.create(path); !st) return st;
    if (!file_.streamed())
      if (Status st = file_.close(); !st) return st;
    if (file_.streamed() && format_ == Format::mp4)
      notes.push_back("MP4 to a stream is written fragmented (playable as it arrives), since a stream cannot seek");
    // VP9 carries the frames before a key frame into how it encodes the
    // frames after (where its golden frames fall, and so their quality), so
    // a file's WebM is encoded one key frame's group at a time, each by an
    // encoder of its own, and the groups are then copied into one file with
    // the sound: a part cut on a key frame then holds the very frames the
    // whole show does. A stream cannot wait for the copy: it gets one
    // encoder throughout.
    if (format_ == Format::webm && s_.keyframe_interval > 0 && !file_.streamed()) {
      group_folder_ = file_.temp_path() + "-groups";
      if (::mkdir(group_folder_.c_str(), 0700) != 0) {
        const int error = errno;
        group_folder_.clear();
        return Status::error("cannot write " + file_.final_path() + ": cannot make a folder beside it (" +
                             std::strerror(error) + ")");
      }
    }
    if (padded()) padded_.resize(static_cast<size_t>(width_) * height_ * 3);
    return start_encoder();
  }

  Status add(const Frame &frame) override {
    if (grouped() && frames_ > 0 && frames_ % s_.keyframe_interval == 0)
      if (Status st = next_group(); !st) return st;
    // An odd-sized frame is padded first; only what changed since the frame
    // before is converted again.
    const uint8_t *rgb = frame.rgb;
    if (padded()) {
      pad(frame.rgb);
      rgb = padded_.data();
    }
    yuv_.convert(rgb, width_, height_);
    uint8_t *slot = encoder_->writer->take();
    if (!slot) return stopped_reading();
    std::memcpy(slot, yuv_.planes().data(), yuv_.planes().size());
    encoder_->writer->give();
    ++frames_;
    return {};
  }

  Status finish() override {
    if (!encoder_->end_input()) return stopped_reading();
    if (flushing_)
      if (Status st = flushing_->ffmpeg.finish(); !st) return st;
    if (Status st = encoder_->ffmpeg.finish(); !st) return blamed(st);
    if (grouped())
      if (Status st = concat_video(format_, groups_, s_, file_.temp_path(), "cannot write " + file_.final_path()); !st)
        return st;
    // Its exit status alone does not prove the file: read it back. A stream
    // cannot be read back (what went there is gone), and ffmpeg's MP4 muxer
    // ends with status 0 on a stream that broke: anything it said at the
    // error level is taken as the failure it is.
    if (file_.streamed() && !encoder_->ffmpeg.last_words().empty()) return blamed(encoder_->ffmpeg.failure());
    if (!file_.streamed()) {
      if (!grouped())
        if (Status st = check_video_file(format_, file_.temp_path()); !st)
          return encoder_->ffmpeg.failure("wrote " + st.message());
      if (Status st = file_.size_on_disk(bytes_); !st) return st;
    }
    return file_.commit();
  }

  Written written() const override { return {frames_, 1, bytes_}; }

 private:
  bool padded() const { return width_ != s_.width || height_ != s_.height; }
  bool grouped() const { return !group_folder_.empty(); }

  // The whole video's ffmpeg, or the next group's (video alone, into the
  // group folder).
  Status start_encoder() {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                     "-s", std::to_string(width_) + "x" + std::to_string(height_),
                                     "-framerate", show::frame_rate_text(s_.fps), "-i", "pipe:0"};
    // The sound's inputs follow the frames'; their graph and codec go with
    // the output's options. The groups' sound is laid when they are copied.
    const std::vector<std::string> audio = grouped() ? std::vector<std::string>{} : audio_args(format_, s_);
    const auto graph = std::find(audio.begin(), audio.end(), "-filter_complex");
    args.insert(args.end(), audio.begin(), graph);
    for (const std::string &a : video_encoder_args(format_, s_.quality, file_.streamed(), s_.lossless,
                                                                  s_.keyframe_interval)) args.push_back(a);
    if (!s_.part_tag.empty() && !grouped()) args.insert(args.end(), {"-metadata", "comment=" + s_.part_tag});
    args.insert(args.end(), graph, audio.end());
    if (grouped()) {
      char name[32];
      std::snprintf(name, sizeof name, "/%06zu.webm", groups_.size());
      groups_.push_back({group_folder_ + name, 0});
      args.push_back(groups_.back().path);
    } else {
      args.push_back(file_.streamed() ? "pipe:1" : file_.temp_path());
    }
    ChildProcess::Streams streams;
    streams.input = ChildProcess::Pipe;
    if (file_.streamed()) streams.output = ChildProcess::Descriptor, streams.output_fd = file_.stream_fd();
    encoder_ = std::make_unique<Encoder>();
    const size_t planes = static_cast<size_t>(width_) * height_ * 3 / 2;  // even sizes
    return encoder_->start(args, streams, "cannot write " + file_.final_path(), planes);
  }

  // The group ends: its encoder flushes its last frames while the next
  // group's starts (two at most: the one before is waited for first).
  Status next_group() {
    if (!encoder_->end_input()) return stopped_reading();
    if (flushing_)
      if (Status st = flushing_->ffmpeg.finish(); !st) return st;
    flushing_ = std::move(encoder_);
    return start_encoder();
  }

  // A reader that closed the stream (| head) stopped the run, not ffmpeg.
  Status blamed(const Status &st) const { return file_.reader_closed() ? file_.reader_closed_error() : st; }

  void pad(const uint8_t *rgb) {
    const size_t row = static_cast<size_t>(s_.width) * 3, wide = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
      const uint8_t *src = rgb + static_cast<size_t>(std::min(y, s_.height - 1)) * row;
      uint8_t *dst = &padded_[static_cast<size_t>(y) * wide];
      std::memcpy(dst, src, row);
      if (width_ != s_.width) std::memcpy(dst + row, src + row - 3, 3);
    }
  }

  // ffmpeg stopped reading: it has ended or is ending, with its reason.
  Status stopped_reading() {
    (void)encoder_->writer->finish();
    (void)encoder_->ffmpeg.finish();
    return blamed(encoder_->ffmpeg.failure("stopped reading frames"));
  }

  SinkSettings s_;
  Format format_;
  int width_, height_;
  OutputFile file_;
  std::unique_ptr<Encoder> encoder_;   // the frames' encoder now
  std::unique_ptr<Encoder> flushing_;  // the group before, finishing its last frames
  std::string group_folder_;           // WebM to a file: its groups, each a file
  std::vector<JoinPart> groups_;
  int frames_ = 0;
  std::vector<uint8_t> padded_;
  Yuv420Frames yuv_;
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
    for (const std::string &a : local_input(p.path)) inputs.push_back(a);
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
    for (const std::string &a : local_input(s.audio_track)) inputs.push_back(a);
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

std::vector<std::string> video_encoder_args(Format format, std::optional<int> quality, bool streamed, bool lossless,
                                            int keyframe_interval) {
  // The frames come as BT.709 limited range 4:2:0, and the file says so,
  // so that players neither guess BT.601 nor stretch the levels.
  std::vector<std::string> args = {"-pix_fmt",        "yuv420p",   "-colorspace", "bt709", "-color_primaries",
                                   "bt709",           "-color_trc", "bt709",      "-color_range", "tv"};
  // --quality 0 ... 100 onto each encoder's constant-quality scale, where
  // lower is better: x264's CRF 51 ... 0, VP9's 63 ... 0. Unset: CRF 20
  // (x264) and 32 (VP9), about quality 61 and 49.
  auto crf = [&](int top, int unset) {
    return std::to_string(quality ? static_cast<int>(std::lround((100 - *quality) * top / 100.0)) : unset);
  };
  if (format == Format::mp4) {
    // Lossless: a constant quantiser of 0 (the frames decode to the very
    // 4:2:0 planes they were encoded from).
    for (const char *a : {"-c:v", "libx264", lossless ? "-qp" : "-crf"}) args.push_back(a);
    args.push_back(lossless ? "0" : crf(51, 20));
    // +faststart moves the index to the front afterwards, which takes
    // seeking; a stream gets an MP4 in fragments that each carry their own.
    // Key frames at fixed frames (none placed by scene cuts), and each
    // frame's quantiser from its own group rather than from the frames that
    // will refer to it (x264's macroblock tree): a group then encodes the
    // same whether the frames after it follow in this file or in another.
    if (keyframe_interval > 0)
      for (const std::string &a : {std::string("-g"), std::to_string(keyframe_interval), std::string("-keyint_min"),
                                   std::to_string(keyframe_interval), std::string("-sc_threshold"), std::string("0"),
                                   std::string("-x264-params"), std::string("mbtree=0")})
        args.push_back(a);
    const char *flags = streamed ? "frag_keyframe+empty_moov+default_base_moof" : "+faststart";
    for (const char *a : {"-movflags", flags, "-f", "mp4"}) args.push_back(a);
  } else {
    // VP9 at its good deadline with a faster speed step, rows encoded in
    // parallel and the frame cut into tile columns: about 1.5 times x264's
    // time instead of four times, for a fraction of a dB. Speed step 4 is
    // the good deadline's fastest here: step 5 took 13 % more processor
    // time on a 1080p show (for 6 % fewer bytes at the same PSNR), and
    // higher steps are step 5 at this deadline; the realtime deadline is
    // five times faster but needs 70 % more bytes for 0.6 dB less.
    for (const char *a : {"-c:v", "libvpx-vp9", lossless ? "-lossless" : "-crf"}) args.push_back(a);
    args.push_back(lossless ? "1" : crf(63, 32));
    // Key frames at fixed frames, where parts are cut.
    if (keyframe_interval > 0)
      for (const std::string &a : {std::string("-g"), std::to_string(keyframe_interval), std::string("-keyint_min"),
                                   std::to_string(keyframe_interval)})
        args.push_back(a);
    for (const char *a : {"-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1", "-tile-columns", "2",
                          "-f", "webm"})
      args.push_back(a);
  }
  return args;
}

Status open_video_sink(Format format, const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                       std::vector<std::string> &notes) {
  if (find_on_path("ffmpeg").empty())
    return Status::error(std::string("writing ") + format_name(format) +
                         " needs the ffmpeg program on PATH (Debian package ffmpeg: apt-get install ffmpeg)");
  auto sink = std::make_unique<VideoSink>(s, format);
  if (Status st = sink->open(path, notes); !st) return st;
  out = std::move(sink);
  return {};
}

}  // namespace render
