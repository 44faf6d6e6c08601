// engine.cpp - planning a show's changes and drawing its frames.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include "qel/catalog.h"

namespace show {

struct Engine::Change {
  qel::ViewTransition transition;
  qel::GreyPicture mask;
  int frames = 0;
};

Engine::Engine() = default;
Engine::~Engine() = default;

Status transition_time(const qel::Module &module, const qel::Settings &settings, int width, int height,
                       const qel::GreyPicture *mask, double &time) {
  // A plan with a very long frame learns it without meeting the frame limit.
  qel::Settings probe = settings;
  probe.elapsed = 1e9;
  probe.ease = qel::Ease::linear;
  qel::ViewTransition t;
  if (Status st = t.prepare(module, probe, width, height, mask); !st) return st;
  time = t.initialised().totalSteps / static_cast<double>(t.initialised().rate);
  return {};
}

Status frame_limit(std::optional<double> transition, double fps, double time, double elapsed, int frames, int limit) {
  char said[200];
  if (transition)
    std::snprintf(said, sizeof said, "a %g s transition at %g frames/s would take %d frames", *transition, fps, frames);
  else
    std::snprintf(said, sizeof said, "%g time units (--duration) at %g per frame (--elapsed) would take %d frames", time,
                  elapsed, frames);
  return Status::error(std::string(said) + ", above the limit of " + std::to_string(limit) +
                       (transition ? "; shorten --transition or lower --fps" : "; shorten --duration or raise --elapsed") +
                       ", or lift the limit with --max-frames");
}

Status Engine::prepare(const qel::Module &module, const ShowInput &in, std::vector<std::string> &notes) {
  if (in.pictures.size() < 2) return Status::error("a show needs two pictures or clips or more");
  if (in.holds.size() != in.pictures.size() || in.changes.size() + 1 != in.pictures.size())
    return Status::error("a show needs one hold per picture and one change between each pair");
  if (!in.clips.empty() && in.clips.size() != in.pictures.size())
    return Status::error("a show needs one clip entry per item");
  if (!in.loaders.empty() && in.loaders.size() != in.pictures.size())
    return Status::error("a show needs one loader entry per item");
  clips_ = in.clips;
  clips_.resize(in.pictures.size());
  loaders_ = in.loaders;
  loaders_.resize(in.pictures.size());
  width_ = in.width, height_ = in.height, depth_ = in.depth;
  // Each drawing thread holds a frame in the frame layout and as R, G, B.
  const size_t frame_bytes = static_cast<size_t>(width_) * height_;
  jobs_ = jobs_within(in.jobs, frame_bytes * (static_cast<size_t>(depth_) / 8 + 3));
  if (jobs_ < in.jobs)
    notes.push_back("drawing " + std::to_string(jobs_) + " frames at a time, not " + std::to_string(in.jobs) +
                    ": at " + std::to_string(width_) + "x" + std::to_string(height_) + " more would hold over " +
                    std::to_string(kThreadBuffers >> 20) + " MiB of frames");
  frames_.clear(), held_.clear(), changes_.clear(), effects_.clear();
  for (size_t i = 0; i < in.pictures.size(); ++i) {
    const qel::Picture &p = in.pictures[i];
    if (loaders_[i] && !clips_[i]) {  // read when it comes due
      frames_.emplace_back();
      held_.emplace_back();
      continue;
    }
    const bool drawn = !clips_[i] && !p.rgb.empty();
    if (drawn && (p.width != width_ || p.height != height_)) return Status::error("the show's pictures differ in size");
    frames_.push_back(drawn ? qel::to_frame(p, in.depth) : qel::FrameBuffer{});
    held_.emplace_back(drawn ? p.rgb.size() : 0);
    if (drawn) qel::frame_to_rgb(frames_.back(), held_.back().data());
  }
  std::vector<double> transitions;
  for (size_t i = 0; i < in.changes.size(); ++i) {
    const ChangeSpec &spec = in.changes[i];
    const std::string where = i < in.where.size() ? in.where[i] + ": " : "";
    auto change = std::make_unique<Change>();
    qel::Settings s;
    if (Status st = resolve_settings(module, spec, in.depth, "", s); !st) return Status::error(where + st.message());
    const std::string &name = module.effects()[static_cast<size_t>(s.effect)];
    const bool fade = qel::effect_kind(name) == qel::EffectKind::mask_fade;
    if (Status st = qel::check_band_size(module, s, width_, height_); !st) return Status::error(where + st.message());
    if (fade) {
      if (Status st = load_change_mask(spec.mask.empty() ? qel::find_parameter(qel::EffectKind::mask_fade, "mask")->default_value.word : spec.mask, width_, height_, change->mask,
                                       notes, in.limits); !st)
        return Status::error(where + st.message());
      // A photo may hold any colour: the key is one the overlay never shows,
      // unless the user asked for one.
      // A clip's colours are not known ahead: a colour photos and videos
      // rarely hold exactly.
      // A picture a range leaves out is never drawn: its key does not
      // matter. One read when due is read now for its colours, then let go.
      if (spec.key.empty() && clips_[i + 1]) {
        s.key_rgb = 0xFE01FD;
      } else if (spec.key.empty() && (loaders_[i + 1] || !in.pictures[i + 1].rgb.empty())) {
        qel::Picture loaded;
        if (loaders_[i + 1])
          if (Status st = loaders_[i + 1](loaded); !st) return Status::error(where + st.message());
        if (!unused_key(loaders_[i + 1] ? loaded : in.pictures[i + 1], in.depth, s.key_rgb))
          notes.push_back(where + "every colour occurs in the picture; MaskFade keys out " + std::to_string(s.key_rgb));
      }
    }
    const qel::GreyPicture *mask = fade ? &change->mask : nullptr;
    double time = 0;
    if (Status st = transition_time(module, s, width_, height_, mask, time); !st) return Status::error(where + st.message());
    change->frames = spec.transition ? transition_frames(*spec.transition, in.fps)
                                     : std::max(1, static_cast<int>(std::ceil(time / in.elapsed - 1e-4)));
    if (change->frames > in.max_frames)
      return Status::error(where + frame_limit(spec.transition, in.fps, time, in.elapsed, change->frames, in.max_frames).message());
    const double seconds = spec.transition ? *spec.transition : change->frames / in.fps;
    s.elapsed = time / change->frames;
    s.max_frames = change->frames + 1;
    if (Status st = change->transition.prepare(module, s, width_, height_, mask); !st)
      return Status::error(where + st.message());
    effects_.push_back(name);
    changes_.push_back(std::move(change));
    transitions.push_back(seconds);
  }
  std::vector<double> lengths;
  for (size_t i = 0; i < in.pictures.size(); ++i)
    lengths.push_back(clips_[i] && !clips_[i]->still()
                          ? clips_[i]->seconds()
                          : in.holds[i] + (i > 0 ? transitions[i - 1] : 0) + (i < transitions.size() ? transitions[i] : 0));
  if (Status st = lay_out_items(lengths, transitions, in.fps, segments_); !st) return st;
  // A moving still's move spans every frame it is on screen.
  std::vector<int> shown(clips_.size(), 0);
  for (const Segment &seg : segments_) {
    shown[static_cast<size_t>(seg.index)] += seg.frames;
    if (seg.change) shown[static_cast<size_t>(seg.index) + 1] += seg.frames;
  }
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i] && clips_[i]->still()) clips_[i]->set_frames(shown[i]);
  // Checked before a frame is drawn: a clip's length counts as much as a
  // change's.
  if (total_frames() > in.max_show_frames) {
    char said[200];
    std::snprintf(said, sizeof said, "the show would take %d frames (%.6g s at %g frames/s), above the limit of %d",
                  total_frames(), total_frames() / in.fps, in.fps, in.max_show_frames);
    segments_.clear();
    return Status::error(std::string(said) + "; shorten it or lift the limit with --max-frames");
  }
  return {};
}

struct Engine::Item {
  const qel::FrameBuffer *frame = nullptr;  // the frame now shown, in the frame layout
  const uint8_t *rgb = nullptr;             // and as R, G, B
  qel::FrameBuffer own;                     // a clip's current frame
  std::vector<uint8_t> own_rgb;
  FrameSource *clip = nullptr;
  int first_frame = 0;                      // the show's frame on which the item starts
  int played = 0;                           // a clip's frames taken so far
};

// A picture read when due, now: in the frame layout and back as R, G, B.
Status Engine::bring(size_t i, std::vector<Item> &items) {
  if (!loaders_[i] || clips_[i] || !frames_[i].bytes.empty()) return {};
  qel::Picture p;
  if (Status st = loaders_[i](p); !st) return st;
  if (p.width != width_ || p.height != height_) return Status::error("the show's pictures differ in size");
  frames_[i] = qel::to_frame(p, depth_);
  held_[i].resize(p.rgb.size());
  qel::frame_to_rgb(frames_[i], held_[i].data());
  items[i].frame = &frames_[i], items[i].rgb = held_[i].data();
  return {};
}

// The show has passed the item: a picture read when due, and a clip's
// decoder and frames, are let go.
void Engine::let_go(size_t i, std::vector<Item> &items) {
  if (clips_[i]) {
    clips_[i]->release();
    items[i].own = qel::FrameBuffer{};
    std::vector<uint8_t>().swap(items[i].own_rgb);
  } else if (loaders_[i]) {
    frames_[i] = qel::FrameBuffer{};
    std::vector<uint8_t>().swap(held_[i]);
    items[i].frame = nullptr, items[i].rgb = nullptr;
  }
}

// A clip (or a moving still) moves on to the frame it shows at the show's
// `frame` (passing over those a range of frames starts after); a picture
// stays. `in_change`: a change reads the frame in the frame layout.
Status Engine::advance(Item &item, int frame, bool in_change) {
  if (!item.clip) return {};
  const int behind = frame - item.first_frame - item.played;
  if (behind > 0)
    if (Status st = item.clip->skip(behind); !st) return st;
  item.played = frame - item.first_frame + 1;
  const qel::Picture *p = nullptr;
  if (Status st = item.clip->next(p); !st) return st;
  // The frame layout only where a change reads it, or where it changes the
  // colours (5-6-5); 24 and 32 bits hold R, G, B as they are, so a frame
  // shown alone is the source's own.
  if (in_change || depth_ == 16) item.own = qel::to_frame(*p, depth_);
  if (depth_ == 16) {
    item.own_rgb.resize(p->rgb.size());
    qel::frame_to_rgb(item.own, item.own_rgb.data());
    item.rgb = item.own_rgb.data();
  } else {
    item.rgb = p->rgb.data();  // the source's until its next frame
  }
  item.frame = &item.own;
  return {};
}

Status Engine::render(FrameRange range, const FrameFn &emit) {
  const int first = std::clamp(range.first, 0, total_frames()), end = std::clamp(range.end, first, total_frames());
  const std::vector<FrameRange> spans = item_frames();
  std::vector<Item> items(frames_.size());
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].clip = clips_[i].get();
    items[i].first_frame = spans[i].first;
    if (!items[i].clip && !loaders_[i]) items[i].frame = &frames_[i], items[i].rgb = held_[i].data();
    // A picture that the range shows must have been given (or be read when due).
    if (!items[i].clip && !loaders_[i] && spans[i].first < end && spans[i].end > first && frames_[i].bytes.empty())
      return Status::error("item " + std::to_string(i + 1) + " of the show is drawn but was not read");
  }
  auto give = [&](int frame, const uint8_t *rgb) { return emit(rgb, frame + 1 == end); };
  size_t passed = 0;  // items before this one are let go
  // Between two pictures a change's frames are drawn `jobs_` at a time, each
  // by its own thread (frame_at builds each afresh from the two pictures),
  // and handed on in order; a clip's frames come one after another.
  // Each thread's buffers are made when it first draws: a show whose
  // changes all touch a clip, drawn one frame at a time, holds one pair.
  const size_t frame_bytes = static_cast<size_t>(width_) * height_ * 3;
  std::vector<qel::FrameBuffer> drawn(static_cast<size_t>(jobs_));
  std::vector<std::vector<uint8_t>> rgb(static_cast<size_t>(jobs_));
  std::vector<Status> status(static_cast<size_t>(jobs_));
  for (const Segment &seg : segments_) {
    // The segment's own frames that the range holds, counted from its start.
    const int lo = std::max(first, seg.first_frame) - seg.first_frame;
    const int hi = std::min(end, seg.first_frame + seg.frames) - seg.first_frame;
    if (lo >= hi) continue;
    const size_t index = static_cast<size_t>(seg.index);
    for (; passed < index; ++passed) let_go(passed, items);
    if (Status st = bring(index, items); !st) return st;
    if (seg.change)
      if (Status st = bring(index + 1, items); !st) return st;
    Item &a = items[index];
    if (!seg.change) {
      for (int f = lo; f < hi; ++f) {
        if (Status st = advance(a, seg.first_frame + f, false); !st) return st;
        if (Status st = give(seg.first_frame + f, a.rgb); !st) return st;
      }
      continue;
    }
    Item &b = items[static_cast<size_t>(seg.index) + 1];
    const Change &c = *changes_[static_cast<size_t>(seg.index)];
    // Memory running out in a drawing thread is raised again here, once
    // the threads are joined: an exception would end the program there.
    std::vector<char> out_of_memory(static_cast<size_t>(jobs_), 0);
    auto draw = [&](size_t slot, int frame) noexcept {
      try {
        qel::FrameBuffer &out = drawn[slot];
        if (out.bytes.empty()) out = *a.frame;
        rgb[slot].resize(frame_bytes);
        // The segment's frames sit evenly on the change's own planned frames.
        const double t = static_cast<double>(frame + 1) / seg.frames;
        const qel::FrameBuffer &from = *a.frame, &to = *b.frame;
        status[slot] = c.transition.frame_at(t, {from.bytes.data(), from.pitch}, {to.bytes.data(), to.pitch},
                                             {out.bytes.data(), out.pitch});
        if (status[slot]) qel::frame_to_rgb(out, rgb[slot].data());
      } catch (const std::bad_alloc &) {
        out_of_memory[slot] = 1;
      }
    };
    const int batch = a.clip || b.clip ? 1 : jobs_;
    for (int k = lo; k < hi; k += batch) {
      const int n = std::min(batch, hi - k);
      if (Status st = advance(a, seg.first_frame + k, true); !st) return st;
      if (Status st = advance(b, seg.first_frame + k, true); !st) return st;
      std::vector<std::thread> threads;
      for (int j = 1; j < n; ++j) {
        // A thread the system cannot start (its memory or thread limit) is
        // drawn here instead: an exception here would end the program.
        try {
          threads.reserve(static_cast<size_t>(n));
          threads.emplace_back(draw, static_cast<size_t>(j), k + j);
        } catch (const std::exception &) {
          draw(static_cast<size_t>(j), k + j);
        }
      }
      draw(0, k);
      for (std::thread &t : threads) t.join();
      if (std::find(out_of_memory.begin(), out_of_memory.end(), 1) != out_of_memory.end()) throw std::bad_alloc();
      for (int j = 0; j < n; ++j) {
        if (!status[static_cast<size_t>(j)]) return status[static_cast<size_t>(j)];
        if (Status st = give(seg.first_frame + k + j, rgb[static_cast<size_t>(j)].data()); !st) return st;
      }
    }
  }
  return {};
}

std::vector<FrameRange> Engine::item_frames() const {
  // Each item starts with the change into it (or its lone segment, first).
  std::vector<FrameRange> spans(clips_.size(), FrameRange{-1, 0});
  for (const Segment &seg : segments_) {
    const size_t i = static_cast<size_t>(seg.index);
    if (spans[i].first < 0) spans[i].first = seg.first_frame;
    spans[i].end = seg.first_frame + seg.frames;
    if (seg.change) spans[i + 1].first = seg.first_frame;
  }
  for (FrameRange &r : spans) r.first = std::max(r.first, 0);
  return spans;
}

std::vector<AudioPart> Engine::audio_plan(double fps) const {
  std::vector<AudioPart> parts;
  const std::vector<FrameRange> spans = item_frames();
  std::vector<int> change_frames(clips_.size(), 0);
  for (const Segment &seg : segments_)
    if (seg.change) change_frames[static_cast<size_t>(seg.index)] = seg.frames;
  for (size_t i = 0; i < clips_.size(); ++i) {
    if (!clips_[i] || clips_[i]->audio().empty()) continue;
    AudioPart p;
    p.path = clips_[i]->audio();
    p.start = spans[i].first / fps;
    p.seconds = spans[i].frames() / fps;
    p.fade_in = i > 0 ? change_frames[i - 1] / fps : 0;
    p.fade_out = i + 1 < clips_.size() ? change_frames[i] / fps : 0;
    parts.push_back(p);
  }
  return parts;
}

}  // namespace show
