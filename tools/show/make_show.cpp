// make_show.cpp - a show from files to an output file.
#include "make_show.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "choice.h"
#include "engine.h"
#include "fitted.h"
#include "frame_queue.h"
#include "frame_rate.h"
#include "images.h"
#include "output_guard.h"
#include "show_defaults.h"
#include "source.h"

namespace show {

using namespace render;

namespace {

// Drops the command line's settings that the change's effect does not take:
// --pattern for a show that also dissolves applies to its wipes.
void keep_fitting(const std::string &effect, show::ChangeSpec &c, const show::ChangeSpec &line) {
  const qel::EffectKind kind = qel::effect_kind(effect);
  const bool wipe = kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe;
  const bool fade = kind == qel::EffectKind::mask_fade;
  if (!wipe && line.pattern.empty()) c.pattern.clear();
  if (kind != qel::EffectKind::stride_dissolve && !line.stride) c.stride.reset();
  if (!fade && !line.spread) c.spread.reset();
  if (!fade && line.mask.empty()) c.mask.clear();
  if (!fade && line.key.empty()) c.key.clear();
}

std::string file_name(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}


std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// A picture or clip of another size than the show's: fitted with a note, or
// refused under no_scale.
Status fits_size(const std::string &name, const std::string &target, int pw, int ph, int w, int h, qel::Fit fit,
                 bool no_scale, std::vector<std::string> &notes) {
  if (pw == w && ph == h) return {};
  if (no_scale)
    return Status::error(name + " is " + size_text(pw, ph) + " but " + target + " is " + size_text(w, h) + " (--no-scale)");
  notes.push_back(name + " is " + size_text(pw, ph) + "; fitted to " + size_text(w, h) + " (" + qel::fit_name(fit) + ")");
  return {};
}

}  // namespace

Status fit_picture(const std::string &name, const std::string &target, qel::Picture &p, int w, int h, qel::Fit fit,
                   uint32_t background, bool no_scale, std::vector<std::string> &notes) {
  if (Status st = fits_size(name, target, p.width, p.height, w, h, fit, no_scale, notes); !st) return st;
  if (p.width != w || p.height != h) p = imageio::fitted(p, fit, w, h, background);
  return {};
}

Status make_show(const qel::Module &module, const ShowRequest &o, ShowResult &result) {
  result = ShowResult{};
  const std::vector<ShowLine> &lines = o.lines;
  if (o.output.empty()) return Status::error("no output given (-o OUT)");
  if (lines.size() < 2) return Status::error((o.show_file.empty() ? std::string("a show") : o.show_file + " names one picture; a show") + " needs two pictures or more");
  Format format;
  if (Status st = format_for(o.output, {o.sheet_frames > 0, false, o.format}, format); !st) return st;
  result.format = format;
  if (Status st = check_quality(format, o.quality.has_value()); !st) return st;
  // Every file the show reads, the show file itself and each mask a line
  // names included, is spared by the output.
  std::vector<std::string> inputs;
  auto mask_file = [&](const std::string &mask) {
    if (!mask.empty() && !is_builtin_mask(mask)) inputs.push_back(mask);
  };
  for (const ShowLine &l : lines) {
    if (!l.picture) inputs.push_back(l.path);
    mask_file(l.next.mask);
  }
  mask_file(o.defaults.mask);
  if (!o.show_file.empty()) inputs.push_back(o.show_file);
  if (!o.audio.empty()) inputs.push_back(o.audio);
  if (format != Format::png_sequence)
    if (Status st = output_spares_inputs(format, o.output, 1, inputs); !st) return st;
  if (!o.audio.empty() && !is_video(format))
    return Status::error("--audio needs a video output (.mp4 or .webm), not " + std::string(format_name(format)));
  if (!o.audio.empty())
    if (Status st = check_sound_track(o.audio); !st) return st;
  EffectChoice choice;
  if (Status st = choice.init(module, o.effects, o.seed); !st) return st;
  auto where = [&](size_t i) { return lines[i].line ? o.show_file + " line " + std::to_string(lines[i].line) + ": " : std::string(); };

  // Clips are probed first: the first item gives the size (unless one is
  // asked for) and the first video clip the frame rate (unless one is).
  std::vector<ClipInfo> clips(lines.size());
  std::vector<bool> is_clip_item(lines.size());
  double clip_fps = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    is_clip_item[i] = !lines[i].picture && is_clip(lines[i].path);
    if (!is_clip_item[i]) continue;
    if (Status st = probe_clip(lines[i].path, clips[i], o.limits); !st) return Status::error(where(i) + st.message());
    // Only a video's constant rate: a GIF's or WebP's mean of varying delays
    // (4.9 for a GIF of 10 frames/s and one long frame) plays every change choppy.
    if (clip_fps == 0) clip_fps = clips[i].steady_fps;
  }
  const double wanted = o.fps ? exact_frame_rate(*o.fps) : clip_fps > 0 ? exact_frame_rate(std::min(clip_fps, 120.0)) : 30.0;
  const double fps = format == Format::gif ? std::min(wanted, kGifFastestFps) : wanted;

  // The pictures, upright, and the clips, each brought to the show's size.
  ShowInput in;
  in.width = o.width, in.height = o.height;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string name = file_name(lines[i].path);
    const int w = is_clip_item[i] ? clips[i].width : 0, h = is_clip_item[i] ? clips[i].height : 0;
    qel::Picture p;
    if (lines[i].picture) {
      p = *lines[i].picture;
    } else if (!is_clip_item[i]) {
      if (Status st = imageio::load_picture(lines[i].path, "picture", p, result.notes, o.limits); !st) return Status::error(where(i) + st.message());
    }
    const int pw = is_clip_item[i] ? w : p.width, ph = is_clip_item[i] ? h : p.height;
    if (in.width == 0) in.width = pw, in.height = ph;
    const std::string target = i == 0 ? "the output" : file_name(lines[0].path);
    if (Status st = fits_size(name, target, pw, ph, in.width, in.height, o.fit, o.no_scale, result.notes); !st)
      return Status::error(where(i) + st.message());
    if (is_clip_item[i]) {
      std::unique_ptr<FrameSource> clip;
      if (Status st = open_clip(lines[i].path, clips[i], fps, o.fit, in.width, in.height, o.background, clip); !st)
        return Status::error(where(i) + st.message());
      in.clips.resize(lines.size());
      in.clips[i] = std::move(clip);
      in.pictures.emplace_back();
      in.holds.push_back(0);
      continue;
    }
    if (pw != in.width || ph != in.height) p = imageio::fitted(p, o.fit, in.width, in.height, o.background);
    in.pictures.push_back(std::move(p));
    in.holds.push_back(lines[i].hold.value_or(o.hold));
  }
  if (!in.clips.empty()) in.clips.resize(lines.size());
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    ChangeSpec c = o.defaults;
    if (lines[i].next.duration && lines[i].next.transition)
      return Status::error(where(i) + "duration (time units) and transition (seconds) both set the change's length; give one");
    if (lines[i].next.duration) c.transition.reset();
    c.merge(lines[i].next);
    choice.choose(module, static_cast<int>(i), c);
    keep_fitting(c.effect, c, lines[i].next);
    if (qel::effect_kind(c.effect) == qel::EffectKind::stride_dissolve) choice.choose_stride(c);
    if (!c.transition && !c.duration) c.transition = kDefaultTransition;
    in.changes.push_back(c);
    in.where.push_back(lines[i].line ? o.show_file + " line " + std::to_string(lines[i].line)
                                     : "the change from " + file_name(lines[i].path) + " to " + file_name(lines[i + 1].path));
  }
  in.fps = fps;
  in.elapsed = o.elapsed;
  in.depth = o.depth;
  in.limits = o.limits;
  in.max_frames = o.max_frames;
  in.max_show_frames = o.max_show_frames;
  in.jobs = o.jobs;
  Engine engine;
  if (Status st = engine.prepare(module, in, result.notes); !st) return st;
  const int total = engine.total_frames();
  if (format == Format::png_sequence)
    if (Status st = output_spares_inputs(format, o.output, total, inputs); !st) return st;

  SinkSettings ss;
  ss.width = in.width;
  ss.height = in.height;
  ss.fps = fps;
  ss.depth = 0;  // a show composes its frames (clips, pictures, changes) as R, G, B
  ss.first_hold_ms = ss.last_hold_ms = 0;  // the show's own holds are frames
  ss.sheet_frames = o.sheet_frames;
  ss.planned_frames = total;
  ss.quality = o.quality;
  if (is_video(format)) {
    ss.audio = engine.audio_plan(fps);
    ss.audio_track = o.audio;
  }
  std::unique_ptr<FrameSink> sink;
  if (Status st = open_sink(format, o.output, ss, sink, result.notes); !st) return st;

  result.exit_code = 1;
  // A sink that encodes frames in any order (PNG sequences, sheets) does so
  // on the show's threads.
  std::unique_ptr<FrameQueue> queue;
  const size_t frame_bytes = static_cast<size_t>(in.width) * in.height * 3;
  if (sink->any_order() && o.jobs > 1) queue = std::make_unique<FrameQueue>(*sink, o.jobs, frame_bytes);
  int index = 0;
  Status st = engine.render([&](const uint8_t *rgb, bool last) -> Status {
    if (o.interrupted && o.interrupted()) return Status::error("interrupted; no output written");
    if (queue) {
      uint8_t *slot = queue->take();
      if (!slot) return queue->finish();  // an encoding thread failed
      std::memcpy(slot, rgb, frame_bytes);
      queue->give(index, last);
    } else if (Status added = sink->add({index, rgb, last}); !added) {
      return added;
    }
    ++index;
    if (o.progress) o.progress(index, total);
    return {};
  });
  if (queue) {
    const Status encoded = queue->finish();
    if (st) st = encoded;
  }
  if (st) st = sink->finish();
  if (!st) return o.interrupted && o.interrupted() ? Status::error("interrupted; no output written") : st;
  result.warnings = sink->warnings();
  result.effects = engine.effects();
  result.frames = total;
  result.width = in.width, result.height = in.height;
  result.written = sink->written();
  result.exit_code = 0;
  return {};
}

}  // namespace show
