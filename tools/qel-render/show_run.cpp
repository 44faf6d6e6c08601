// show_run.cpp - a show from the command line into a sink.
#include "show_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <memory>

#include "choice.h"
#include "engine.h"
#include "fitted.h"
#include "images.h"
#include "interrupt.h"
#include "render.h"
#include "report.h"
#include "show_file.h"
#include "frame_rate.h"
#include "source.h"
#include "sink.h"

namespace render {

bool is_show(const Options &o) {
  if (o.pictures.size() >= 3 || !o.show.empty() || !o.audio.empty()) return true;
  for (const std::string &p : o.pictures)
    if (show::is_clip(p)) return true;
  return false;
}

Status fit_options(const Options &o, qel::Fit &fit, uint32_t &background) {
  fit = qel::Fit::contain;
  if (!o.fit.empty() && !qel::parse_fit(o.fit, fit))
    return Status::error("unknown --fit '" + o.fit + "'; use contain, cover or stretch");
  background = 0;
  if (!o.background.empty()) {
    if (Status st = show::parse_colour("--background", o.background, background); !st) return st;
  }
  return {};
}

Status fit_picture(const Options &o, const std::string &role, const std::string &target, qel::Picture &p, int w, int h) {
  if (p.width == w && p.height == h) return {};
  if (o.no_scale)
    return Status::error(role + " is " + size_text(p.width, p.height) + " but " + target + " is " + size_text(w, h) + " (--no-scale)");
  qel::Fit fit;
  uint32_t background;
  if (Status st = fit_options(o, fit, background); !st) return st;
  note(o, role + " is " + size_text(p.width, p.height) + "; fitted to " + size_text(w, h) + " (" + qel::fit_name(fit) + ")");
  p = imageio::fitted(p, fit, w, h, background);
  return {};
}

namespace {

// The settings the command line gives every change, where they fit its effect.
show::ChangeSpec command_line_change(const Options &o) {
  show::ChangeSpec c;
  c.pattern = o.pattern, c.mask = o.mask, c.key = o.key;
  if (o.ease != "linear") c.ease = o.ease;
  c.block_size = o.block_size, c.duration = o.duration, c.option = o.option;
  c.stride = o.stride, c.spread = o.spread, c.transition = o.transition;
  return c;
}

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

}  // namespace

Status run_show(const qel::Module &module, const Options &o, int &code) {
  code = 2;
  const auto start = std::chrono::steady_clock::now();
  if (o.output.empty()) return Status::error("no output given (-o OUT)");
  if (o.at) return Status::error("--at writes one frame of a transition between two pictures, not of a show");
  if (!o.show.empty() && !o.pictures.empty())
    return Status::error("give the show's pictures in --show " + o.show + " or on the command line, not both");
  if (o.duration && o.transition)
    return Status::error("--duration (time units) and --transition (seconds) both set a change's length; give one");
  Format format;
  if (Status st = format_for(o.output, {o.sheet.has_value(), false}, format); !st) return st;

  std::vector<show::ShowLine> lines;
  if (!o.show.empty()) {
    if (Status st = show::read_show_file(o.show, lines); !st) return st;
    if (lines.size() < 2) return Status::error(o.show + " names one picture; a show needs two or more");
  } else {
    for (const std::string &p : o.pictures) lines.push_back({0, p, std::nullopt, {}, false});
  }
  std::vector<std::string> inputs;
  for (const show::ShowLine &l : lines) inputs.push_back(l.path);
  if (format != Format::png_sequence)
    if (Status st = output_spares_inputs(format, o.output, 1, inputs); !st) return st;

  uint64_t seed = 0;
  if (!o.seed.empty())
    if (Status st = show::parse_seed(o.seed, seed); !st) return st;
  show::EffectChoice choice;
  if (Status st = choice.init(module, o.effect, o.seed.empty() ? std::nullopt : std::optional<uint64_t>(seed)); !st)
    return st;
  qel::Fit fit;
  uint32_t background;
  if (Status st = fit_options(o, fit, background); !st) return st;

  // Clips are probed first: the first item gives the size (unless --size
  // does) and the first clip the frame rate (unless --fps does).
  std::vector<show::ClipInfo> clips(lines.size());
  std::vector<bool> is_clip(lines.size());
  double clip_fps = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    is_clip[i] = show::is_clip(lines[i].path);
    if (!is_clip[i]) continue;
    const std::string at = lines[i].line ? o.show + " line " + std::to_string(lines[i].line) + ": " : "";
    if (Status st = show::probe_clip(lines[i].path, clips[i]); !st) return Status::error(at + st.message());
    if (clip_fps == 0 && !clips[i].webp) clip_fps = clips[i].fps;  // a WebP's frames have no steady rate
  }
  const double fps_wanted = o.fps_given || clip_fps <= 0 ? o.fps : show::exact_frame_rate(std::min(clip_fps, 120.0));
  const double fps = format == Format::gif ? std::min(fps_wanted, kGifFastestFps) : fps_wanted;

  // The pictures, upright, and the clips, each brought to the output's size.
  show::ShowInput in;
  std::vector<std::string> said;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string at = lines[i].line ? o.show + " line " + std::to_string(lines[i].line) + ": " : "";
    qel::Picture p;
    if (is_clip[i]) {
      if (i == 0) in.width = o.size_given ? o.width : clips[i].width, in.height = o.size_given ? o.height : clips[i].height;
      if (o.no_scale && (clips[i].width != in.width || clips[i].height != in.height))
        return Status::error(at + file_name(lines[i].path) + " is " + size_text(clips[i].width, clips[i].height) +
                             " but the show is " + size_text(in.width, in.height) + " (--no-scale)");
      std::unique_ptr<show::FrameSource> clip;
      if (Status st = show::open_clip(lines[i].path, clips[i], fps, fit, in.width, in.height, background, clip); !st)
        return Status::error(at + st.message());
      in.clips.resize(lines.size());
      in.clips[i] = std::move(clip);
      in.pictures.emplace_back();
      in.holds.push_back(0);
      continue;
    }
    Status st = imageio::load_picture(lines[i].path, file_name(lines[i].path), p, said);
    notes(o, said);
    said.clear();
    if (!st) return Status::error(at + st.message());
    if (i == 0) in.width = o.size_given ? o.width : p.width, in.height = o.size_given ? o.height : p.height;
    const std::string target = i == 0 ? "the output" : file_name(lines[0].path);
    if (Status fitted = fit_picture(o, file_name(lines[i].path), target, p, in.width, in.height); !fitted)
      return Status::error(at + fitted.message());
    in.pictures.push_back(std::move(p));
    in.holds.push_back(lines[i].hold.value_or(o.hold.value_or(2.0)));
  }
  if (!in.clips.empty()) in.clips.resize(lines.size());
  const show::ChangeSpec defaults = command_line_change(o);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    show::ChangeSpec c = defaults;
    if (lines[i].next.duration && lines[i].next.transition)
      return Status::error(o.show + " line " + std::to_string(lines[i].line) +
                           ": duration (time units) and transition (seconds) both set the change's length; give one");
    if (lines[i].next.duration) c.transition.reset();
    c.merge(lines[i].next);
    choice.choose(module, static_cast<int>(i), c);
    keep_fitting(c.effect, c, lines[i].next);
    if (qel::effect_kind(c.effect) == qel::EffectKind::stride_dissolve) choice.choose_stride(c);
    if (!c.transition && !c.duration) c.transition = 1.0;
    in.changes.push_back(c);
    in.where.push_back(lines[i].line ? o.show + " line " + std::to_string(lines[i].line)
                                     : "the change from " + file_name(lines[i].path) + " to " + file_name(lines[i + 1].path));
  }
  in.fps = fps;
  in.elapsed = o.elapsed;
  in.depth = o.depth;
  in.max_frames = o.max_frames.value_or(10000);
  in.jobs = o.jobs.value_or(static_cast<int>(std::max(1u, std::min(std::thread::hardware_concurrency(), 16u))));
  show::Engine engine;
  std::vector<std::string> engine_notes;
  Status prepared = engine.prepare(module, in, engine_notes);
  notes(o, engine_notes);
  if (!prepared) return prepared;
  const int total = engine.total_frames();
  if (format == Format::png_sequence)
    if (Status st = output_spares_inputs(format, o.output, total, inputs); !st) return st;

  SinkSettings ss;
  ss.width = in.width;
  ss.height = in.height;
  ss.fps = in.fps;
  ss.first_hold_ms = ss.last_hold_ms = 0;  // the show's own holds are frames
  ss.sheet_frames = o.sheet.value_or(0);
  ss.planned_frames = total;
  ss.quality = o.quality;
  if (is_video(format)) {
    ss.audio = engine.audio_plan(fps);
    ss.audio_track = o.audio;
  } else if (!o.audio.empty()) {
    return Status::error("--audio needs a video output (.mp4 or .webm), not " + std::string(format_name(format)));
  }
  std::unique_ptr<FrameSink> sink;
  std::vector<std::string> sink_notes;
  Status opened = open_sink(format, o.output, ss, sink, sink_notes);
  notes(o, sink_notes);
  if (!opened) return opened;

  code = 1;
  const bool progress = !o.quiet && ::isatty(2);
  int index = 0;
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  double drawn_at = -1;
  Status st = engine.render([&](const uint8_t *rgb, bool last) -> Status {
    if (g_interrupted) return Status::error("interrupted; no output written");
    if (Status added = sink->add({index, rgb, last}); !added) return added;
    ++index;
    if (progress && (seconds() - drawn_at > 0.1 || last)) {
      drawn_at = seconds();
      std::fprintf(stderr, "\rframe %d of %d  %.1f s ", index, total, drawn_at);
    }
    return {};
  });
  if (progress) std::fputc('\n', stderr);
  if (st) st = sink->finish();
  if (!st) return g_interrupted ? Status::error("interrupted; no output written") : st;
  for (const std::string &w : sink->warnings()) warning(w);
  if (!o.quiet) {
    std::string effects;
    for (size_t i = 0; i < engine.effects().size(); ++i) effects += (i ? ", " : "") + engine.effects()[i];
    note(o, "changes: " + effects);
  }
  Outcome out;
  out.transition_frames = total;
  out.written = sink->written();
  out.seconds = seconds();
  print_summary(o, o.output, format, out, ss.width, ss.height, o.depth);
  code = 0;
  return {};
}

}  // namespace render
