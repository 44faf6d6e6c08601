// make_show.cpp - a show from files to an output file, stage by stage:
// the output checked, the items probed, decoded and fitted, the stills'
// moves laid, the changes
// planned, the engine prepared, its frames encoded.
#include "make_show.h"

#include "choice.h"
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
  return {};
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
  Fitting fitting;
  if (Status st = decode_items(o, items, in.fps, in, fitting, result.notes); !st) return st;
  if (Status st = move_items(o, choice, fitting, in); !st) return st;
  if (Status st = plan_changes(module, o, choice, in); !st) return st;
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
  if (result.format == Format::png_sequence)
    if (Status st = output_spares_inputs(result.format, o.output, total, inputs); !st) return st;
  return encode_show(engine, o, in, result.format, {0, total}, result);
}

}  // namespace show
