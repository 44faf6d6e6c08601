// engine.h - a show of pictures and clips played into frames: each item
// shown for its length, each change a transition of the library, drawn by
// the host's any-frame rule from the two sides' current frames.
//
//   show::ShowInput in;  in.pictures = {...};  in.holds = {...};  in.changes = {...};  (in.clips: the clips)
//   show::Engine e;
//   if (Status st = e.prepare(module, in, notes); !st) return st;
//   e.render({0, e.total_frames()}, [&](const uint8_t *rgb, bool last) { return writer.add({index++, rgb, last}); });
//
// A change of N frames shows t = 1/N, 2/N, ... 1: the host sets the time
// units per frame so that the library's clock ends on the change's last
// frame, which is the next picture; the ease shapes time inside it. Between
// clips both sides move: each frame of the change is the frame at t from the
// two clips' current frames (the host's per-frame form).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "change.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"
#include "show_defaults.h"
#include "source.h"
#include "timeline.h"

namespace show {

// A picture read when its item comes due, fitted to the show's size.
using PictureLoader = std::function<Status(qel::Picture &)>;

struct ShowInput {
  std::vector<qel::Picture> pictures;  // already fitted to one size (a clip's, a loaded one's: empty)
  // Empty, or one per item: where set, the picture is read when its item
  // comes due and let go once the show has passed it, so that a show holds
  // two items (the one playing and the next), however many it has.
  std::vector<PictureLoader> loaders;
  // Empty, or one per item: a moving still read when due (by its move, not
  // by a loader) has its picture's size here, its picture left empty.
  std::vector<std::pair<int, int>> still_sizes;
  std::vector<std::shared_ptr<FrameSource>> clips;  // empty, or one per item: null for a picture
                                                    // A picture left empty (0 x 0) is one that a
                                                    // range of frames does not show: planned, never drawn.
  std::vector<double> holds;           // seconds, one per picture (a clip plays its own length)
  std::vector<ChangeSpec> changes;     // one fewer; effect set; length in seconds (transition),
                                       // or else the library's time at `elapsed` units per frame
  double elapsed = 1;
  std::vector<std::string> where;      // per change, how a message names it ("change 2 (b.jpg to c.jpg)")
  int width = 0, height = 0;           // the show's size
  double fps = 30;
  int depth = 32;
  int max_frames = qel::kDefaultMaxFrames;  // per change
  int max_show_frames = kDefaultMaxShowFrames;  // the whole show
  int jobs = 1;                        // threads drawing a change's frames
  imageio::Limits limits;              // what a mask file may declare
};

// R, G, B rows of the whole frame; `last` on the range's final frame.
using FrameFn = std::function<Status(const uint8_t *rgb, bool last)>;

class Engine {
 public:
  Engine();
  ~Engine();
  // Checks and plans every change (an error names the change) before any
  // frame is drawn. `notes` receives what the user should know.
  Status prepare(const qel::Module &module, const ShowInput &in, std::vector<std::string> &notes);
  int total_frames() const { return show::total_frames(segments_); }
  // The effect name each change plays.
  const std::vector<std::string> &effects() const { return effects_; }
  // Each item's frames, [first, end): the change into it, its own frames
  // and the change out of it.
  std::vector<FrameRange> item_frames() const;
  // Frames [range.first, range.end) in order, each as the whole show draws
  // it. The frames before the range are not drawn, and only the items the
  // range shows are touched: a clip is moved on to the frame it shows at
  // the range's start (its frames before read and dropped unfitted).
  Status render(FrameRange range, const FrameFn &emit);

  // The sound of the show: each clip's own, from its first frame, faded in
  // over the change before it and out over the change after it.
  std::vector<AudioPart> audio_plan(double fps) const;

 private:
  struct Change;
  struct Item;
  Status advance(Item &item, int frame, bool in_change);
  Status bring(size_t item, std::vector<Item> &items);
  void let_go(size_t item, std::vector<Item> &items);
  int width_ = 0, height_ = 0, depth_ = 32, jobs_ = 1;
  std::vector<std::shared_ptr<FrameSource>> clips_;
  std::vector<PictureLoader> loaders_;
  std::vector<qel::FrameBuffer> frames_;  // each picture in the frame layout
  std::vector<std::vector<uint8_t>> held_;  // and back as R, G, B
  std::vector<std::unique_ptr<Change>> changes_;
  std::vector<std::string> effects_;
  std::vector<Segment> segments_;
};

// The transition's own time, totalSteps / rate in the library's time units.
Status transition_time(const qel::Module &module, const qel::Settings &settings, int width, int height,
                       const qel::GreyPicture *mask, double &time);

// The refusal of a transition over the frame limit, naming what sets the
// count: `transition` seconds at `fps` (given), or `time` units at
// `elapsed` per frame.
Status frame_limit(std::optional<double> transition, double fps, double time, double elapsed, int frames, int limit);

}  // namespace show
