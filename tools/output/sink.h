// sink.h - where rendered frames go. One FrameSink per output format, each
// in its own file (sink_*.cpp); open_sink picks one by format.
//
// A sink writes under temporary names (OutputFile) and puts its files in
// place only in finish(), once every byte is written: a failed or
// interrupted run leaves no file and never destroys an existing one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "qel/picture.h"
#include "qel/status.h"
#include "audio_part.h"

namespace render {

using qel::Status;

// Browsers and most viewers show a GIF delay of 0 or 1 hundredths as about
// 10, so GIF frames are never closer than 2 hundredths: at most 50 a second.
constexpr int kGifShortestDelay = 2;
constexpr double kGifFastestFps = 100.0 / kGifShortestDelay;

struct SinkSettings {
  int width = 0, height = 0;
  double fps = 30;
  int sheet_frames = 0;     // contact sheet: frames to show
  int planned_frames = 0;   // frames the transition will produce (FROM included)
  bool sparse_changes = false;  // frames change in scattered pixels (a hint for WebP)
  std::optional<int> quality;   // --quality 0 ... 100, mapped to each encoder's scale
  // MP4 and WebM: the clips' sound (cross-faded over the changes) and a
  // track laid under the whole show, cut to its length and faded out over
  // its last second.
  std::vector<AudioPart> audio;
  std::string audio_track;
  bool lossless = false;    // MP4: x264 at qp 0; WebM: VP9 lossless
  // A part of a show, to be joined (video alone): the frames it holds, said
  // in the file ("qel-part A:B/TOTAL") for the join's check.
  std::string part_tag;
  // A show's video: a key frame every this many frames, at these frames
  // only (0: where the encoder likes), so that parts cut on them encode as
  // the whole does.
  int keyframe_interval = 0;
};

// One frame: R, G, B rows packed, width * height * 3 bytes.
struct Frame {
  int index = 0;
  const uint8_t *rgb = nullptr;
  bool last = false;  // the transition's last frame
};

// What a sink put on disk, for the summary.
struct Written {
  int frames = 0;  // frames the output holds
  int files = 0;
  uint64_t bytes = 0;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // True when add() may be called from several threads at once, each frame
  // once, in any order; otherwise frames come one at a time, in order.
  virtual bool any_order() const { return false; }
  virtual Status add(const Frame &frame) = 0;
  // After the last frame: completes the output and puts it in place.
  virtual Status finish() = 0;
  virtual Written written() const = 0;
  // Things the user should hear of after a successful run even with --quiet
  // (frames of an earlier sequence left beside this one).
  virtual std::vector<std::string> warnings() const { return {}; }
};

// Creates the sink and its temporary file(s): an unwritable output fails
// here, before any frame is rendered. `notes` receives what the sink changed
// (padding, scaling).
Status open_sink(Format format, const std::string &path, const SinkSettings &settings, std::unique_ptr<FrameSink> &out,
                 std::vector<std::string> &notes);

// Each format's opener, in its own file.
Status open_webp_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                      std::vector<std::string> &notes);
Status open_gif_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                     std::vector<std::string> &notes);
Status open_png_sequence_sink(const std::string &pattern, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                              std::vector<std::string> &notes);
Status open_sheet_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                       std::vector<std::string> &notes);
Status open_y4m_sink(const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                     std::vector<std::string> &notes);
Status open_video_sink(Format format, const std::string &path, const SinkSettings &s, std::unique_ptr<FrameSink> &out,
                       std::vector<std::string> &notes);

// ffmpeg's arguments for the show's sound (inputs, mixing graph, codec:
// AAC in MP4, Opus in WebM), none when it has none.
std::vector<std::string> audio_args(Format format, const SinkSettings &s);
// ffmpeg's output arguments for MP4 or WebM: encoder, quality, BT.709.
std::vector<std::string> video_encoder_args(Format format, std::optional<int> quality, bool streamed = false,
                                            bool lossless = false, int keyframe_interval = 0);

// Milliseconds from the animation's start to frame i's start: a steady
// cadence (a hold is frames of its own).
int64_t frame_start_ms(const SinkSettings &s, int i);

// A contact sheet of tiles (R, G, B, w x h each), row-major, `columns` wide,
// with gaps; written as a PNG to `path`.
Status write_sheet(const std::string &path, int w, int h, int columns, const std::vector<std::vector<uint8_t>> &tiles,
                   uint64_t *bytes = nullptr);

}  // namespace render
