// make_show.h - a whole show from files to an output file: pictures and
// clips read and fitted, each change's effect chosen, the engine's frames
// into the output's sink, the sound laid under a video. qel-render and the
// Python package both make their shows through this one call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "change.h"
#include "engine.h"
#include "formats.h"
#include "qel/fit.h"
#include "qel/motion.h"
#include "qel/module.h"
#include "show_defaults.h"
#include "parts.h"
#include "show_file.h"
#include "sink.h"

namespace show {

struct ShowRequest {
  std::vector<ShowLine> lines;   // one per picture or clip, with its hold and the change after it
  std::string show_file;         // names lines in messages ("show.txt line 3"); "" for a list
  ChangeSpec defaults;           // settings of every change, where its effect takes them
  std::string effects;           // "" (each in turn), "A,B,C" or "random"
  std::optional<uint64_t> seed;
  qel::Fit fit = qel::Fit::contain;
  qel::Move motion;              // every still's move, where its line gives none (kind none: still)
  std::optional<double> at;      // 0 ... 1: only the frame the show shows then, as a still picture
  uint32_t background = 0;       // 0xRRGGBB around a contained picture
  int width = 0, height = 0;     // 0: the first item's size
  std::optional<double> fps;     // unset: the first video clip's, or 30
  double hold = kDefaultHold;    // seconds, where a line gives none
  double elapsed = 1;            // time units per frame for a change given in time units
  bool sparse_changes = false;   // the frames change in scattered pixels (WebP encodes them losslessly)
  bool own_length = false;       // a change given no length takes its effect's own time at `elapsed`
                                 // units per frame, not kDefaultTransition seconds
  int depth = 32, max_frames = kDefaultMaxFrames, jobs = 1, sheet_frames = 0;
  int max_show_frames = kDefaultMaxShowFrames;  // the whole show's frames
  bool no_scale = false;
  std::string output;
  std::string format;            // the output's format where its name has no extension (--format)
  std::optional<int> quality;
  std::string audio;             // a track under the show
  imageio::Limits limits;        // what a picture or mask file may declare
  // A part of the show (frames A:B, or the K-th of N), its video alone, to
  // be joined; the show's plan alone (its frames, size, items' frames and,
  // for split > 0, its cut into that many parts); or the join of `join`'s
  // parts into `output` with the show's sound.
  std::optional<PartRequest> part;
  bool plan_only = false;
  int split = 0;
  std::vector<std::string> join;
  bool lossless = false;         // MP4: x264 at qp 0; WebM: VP9 lossless
  std::function<void(int done, int total)> progress;  // after each frame
  std::function<bool()> interrupted;                  // true ends the run with nothing written
};

struct ShowResult {
  int exit_code = 2;  // 0 done, 2 bad input, 1 a failure while writing
  std::vector<std::string> notes, warnings;
  std::vector<std::string> effects;  // each change's
  int frames = 0, width = 0, height = 0;  // frames written (a part's own, its lead-in included)
  int total_frames = 0;                   // the whole show's
  double fps = 0;
  std::vector<FrameRange> items;          // each item's frames in the show
  std::vector<double> clip_seconds;       // each item's length if a clip, else 0
  std::vector<FrameRange> parts;          // the plan's cut (split)
  int lead_in = 0;                        // frames a part encodes before its own
  int lead_length = 0;                    // the most a part after the first leads in by (0: none)
  render::Format format = render::Format::mp4;
  render::Written written;
};

Status make_show(const qel::Module &module, const ShowRequest &request, ShowResult &result);

}  // namespace show
