// source.h - what a show's item plays: a still picture, or a clip's frames
// at the show's rate, each fitted to the show's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio_part.h"
#include "decode.h"
#include "fitting.h"
#include "qel/picture.h"
#include "qel/status.h"

namespace show {

using qel::Status;

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame, one per frame of the show; past its end the last again.
  virtual Status next(const qel::Picture *&frame) = 0;
  // Passes over `frames` frames, as that many next() calls would.
  virtual Status skip(int frames) {
    const qel::Picture *unused = nullptr;
    for (int i = 0; i < frames; ++i)
      if (Status st = next(unused); !st) return st;
    return {};
  }
  virtual double seconds() const = 0;
  // A still that moves: on screen for its hold and the changes on either
  // side, as a picture is, and told how many frames that makes.
  virtual bool still() const { return false; }
  virtual void set_frames(int frames) { (void)frames; }
  // The file whose sound the show keeps, or "" for none.
  virtual std::string audio() const { return ""; }
  // Done with: its decoder and buffers let go (the show has moved past it).
  virtual void release() {}
};

using render::AudioPart;

// What a clip is, learnt before any frame is decoded.
struct ClipInfo {
  int width = 0, height = 0;
  double seconds = 0, fps = 0;
  double steady_fps = 0;  // a video's constant rate; 0 for one that varies, a GIF's or a WebP's
  bool has_audio = false;
  bool webp = false;  // an animated WebP, which libwebp decodes
};

// True for a file that plays as a clip, known by its content: a GIF or
// WebP holding more than one frame, or any other file ffprobe reads as
// video (not a still image); a name that is no regular file, by its video
// extension.
bool is_clip(const std::string &path);
// A picture file as an item of a show (or FROM and TO); a file that is
// neither a picture nor a clip is refused naming both kinds.
Status load_item_picture(const std::string &path, const std::string &role, qel::Picture &out,
                         std::vector<std::string> &notes, const imageio::Limits &limits);
// The clip's size, length, frame rate and sound (ffprobe; libwebp for WebP).
Status probe_clip(const std::string &path, ClipInfo &out, const imageio::Limits &limits = {});
// Refuses a --audio track that is not a local file holding sound, before
// any frame is drawn (ffmpeg reads it only at the end).
Status check_sound_track(const std::string &path);
// A clip known by its probe alone, for a show's plan where its frames are
// not shown (a range of frames that leaves it out): it has a length and a
// sound, and no frames.
std::unique_ptr<FrameSource> planned_clip(const std::string &path, const ClipInfo &info);
// Its frames at `fps`, each through the fitting stage.
Status open_clip(const std::string &path, const ClipInfo &info, double fps, const Fitting &fitting,
                 std::unique_ptr<FrameSource> &out);

}  // namespace show
