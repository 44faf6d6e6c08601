// make_show.cpp - a show from files to an output file, stage by stage:
// the output checked, the items probed, decoded and fitted, the stills'
// moves laid, the changes
// planned, the engine prepared, its frames encoded.
#include "make_show.h"

#include "choice.h"
#include "parts.h"
#include "qel/catalog.h"
#include "engine.h"
#include "output_guard.h"
#include "show_changes.h"
#include "show_encode.h"
#include "show_items.h"
#include "show_moves.h"

namespace show {

using namespace render;

namespace {

// The output's format, and what it must not overwrite: every file the show
// reads. A sequence, whose length only the plan gives, is checked later.
Status check_output(const ShowRequest &o, Format &format, std::vector<std::string> &inputs) {
  if (o.output.empty()) return Status::error("no output given (-o OUT)");
  if (o.lines.size() < 2)
    return Status::error((o.show_file.empty() ? std::string("a show") : o.show_file + " names one picture; a show") +
                         " needs two pictures or more");
  if (Status st = format_for(o.output, {o.sheet_frames > 0, o.at.has_value(), o.format}, format); !st) return st;
  if (Status st = check_quality(format, o.quality.has_value()); !st) return st;
  // Every file the show reads, the show file itself and each mask a line
  // names included, is spared by the output.
  auto mask_file = [&](const std::string &mask) {
    if (!mask.empty() && !is_builtin_mask(mask)) inputs.push_back(mask);
  };
  for (const ShowLine &l : o.lines) {
    if (!l.picture && !l.stand_in) inputs.push_back(l.path);
    mask_file(l.next.mask);
  }
  mask_file(o.defaults.mask);
  if (!o.show_file.empty()) inputs.push_back(o.show_file);
  if (!o.audio.empty()) inputs.push_back(o.audio);
  inputs.insert(inputs.end(), o.join.begin(), o.join.end());
  if (!o.join.empty() && o.part) return Status::error("--join joins parts; it renders none: give no --frames or --segment");
  if (format != Format::png_sequence)
    if (Status st = output_spares_inputs(format, o.output, 1, inputs); !st) return st;
  if (!o.audio.empty() && !is_video(format))
    return Status::error("--audio needs a video output (.mp4 or .webm), not " + std::string(format_name(format)));
  if (!o.audio.empty())
    if (Status st = check_sound_track(o.audio); !st) return st;
  return {};
}

// Parts rendered apart must draw what the whole draws: a draw from the
// clock differs in each.
Status check_draws(const ShowRequest &o, const EffectChoice &choice, const ShowInput &in) {
  if (!o.part || o.seed) return {};
  bool draws = choice.random() || o.motion.kind == qel::MoveKind::automatic;
  for (const ShowLine &l : o.lines) draws |= l.motion == qel::MoveKind::automatic;
  for (const ChangeSpec &c : in.changes)
    draws |= qel::effect_kind(c.effect) == qel::EffectKind::stride_dissolve && !c.stride && !c.option;
  if (!draws) return {};
  return Status::error("this show draws at random (-e random, RandomDot with no stride, --motion auto): give --seed N, the same "
                       "for every part, so that the parts draw as one show");
}

}  // namespace

Status make_show(const qel::Module &module, const ShowRequest &o, ShowResult &result) {
  result = ShowResult{};
  std::vector<std::string> inputs;
  if (Status st = check_output(o, result.format, inputs); !st) return st;
  EffectChoice choice;
  if (Status st = choice.init(module, o.effects, o.seed); !st) return st;
  // Clips are probed first: the first item gives the size (unless one is
  // asked for) and the first video clip the frame rate (unless one is).
  std::vector<ProbedItem> items;
  ShowInput in;
  if (Status st = probe_items(o, result.format, items, in.fps); !st) return st;
  // A part of the show, its plan and its join read only what they draw:
  // first nothing (the first item for the size, unless one is asked for),
  // then after planning the items a part shows.
  const bool sparse = o.part || o.plan_only || !o.join.empty();
  const std::vector<bool> none(o.lines.size(), false);
  Fitting fitting;
  if (Status st = decode_items(o, items, in.fps, in, fitting, result.notes, sparse ? &none : nullptr); !st) return st;
  if (Status st = move_items(o, choice, fitting, in); !st) return st;
  if (Status st = plan_changes(module, o, choice, in); !st) return st;
  if (Status st = check_draws(o, choice, in); !st) return st;
  in.elapsed = o.elapsed;
  in.depth = o.depth;
  in.limits = o.limits;
  in.max_frames = o.max_frames;
  in.max_show_frames = o.max_show_frames;
  in.jobs = o.jobs;
  Engine engine;
  if (Status st = engine.prepare(module, in, result.notes); !st) return st;
  const int total = engine.total_frames();
  if (o.at) return encode_frame_at(engine, *o.at, o, in, result.format, result);
  result.total_frames = total;
  result.fps = in.fps;
  result.width = in.width, result.height = in.height;
  result.items = engine.item_frames();
  result.effects = engine.effects();
  for (const ProbedItem &item : items) result.clip_seconds.push_back(item.clip ? item.info.seconds : 0);
  const int interval = keyframe_interval(in.fps);
  // The lead-in of each lossy MP4 part but the first, for the cut: y4m needs
  // none, and WebM encodes each key frame's group on its own anyway.
  const bool leads = result.format == Format::mp4 && !o.lossless;
  const int lead_length = leads ? lead_in_length(interval) : 0;
  result.lead_length = lead_length;
  if (o.plan_only) {
    if (o.split > 0) result.parts = split_frames(total, o.split, interval, lead_length);
    result.exit_code = 0;
    return {};
  }
  if (result.format == Format::png_sequence)
    if (Status st = output_spares_inputs(result.format, o.output, total, inputs); !st) return st;
  if (!o.join.empty()) {
    const SinkSettings ss = sink_settings(engine, o, in, result.format, total, false);
    if (Status st = join_parts(o.join, result.format, ss, o.output, result); !st) return st;
    result.frames = total;
    result.exit_code = 0;
    return {};
  }
  if (!o.part) return encode_show(engine, o, in, result.format, {0, total}, result);

  FrameRange range;
  if (Status st = part_range(*o.part, total, interval, lead_length, range); !st) return st;
  if (!is_joinable(result.format))
    return Status::error("a part of a show (--frames, --segment) is written as .mp4, .webm or .y4m, to be joined; not " +
                         std::string(format_name(result.format)));
  const int lead_in = leads ? lead_in_frames(range, interval, o.lossless) : 0;
  result.lead_in = lead_in;
  // Only the items the part shows are read, and the show planned again with
  // them (its changes as drawn the first time).
  std::vector<bool> shown(o.lines.size());
  for (size_t i = 0; i < shown.size(); ++i)
    shown[i] = result.items[i].first < range.end && result.items[i].end > range.first - lead_in;
  ShowInput part = in;
  part.pictures.clear(), part.clips.clear(), part.holds.clear();
  Fitting part_fitting;
  if (Status st = decode_items(o, items, in.fps, part, part_fitting, result.notes, &shown); !st) return st;
  // The moves draw as the first time: the same seed, the same order.
  EffectChoice again_choice;
  if (Status st = again_choice.init(module, o.effects, o.seed); !st) return st;
  if (Status st = move_items(o, again_choice, part_fitting, part); !st) return st;
  Engine drawn;
  std::vector<std::string> again;
  if (Status st = drawn.prepare(module, part, again); !st) return st;
  return encode_show(drawn, o, part, result.format, {range.first - lead_in, range.end}, result,
                     part_tag(range, total, lead_in));
}

}  // namespace show
