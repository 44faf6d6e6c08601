// show_run.cpp - a show from the command line into a sink.
#include "show_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "choice.h"
#include "fitting.h"
#include "folder.h"
#include "interrupt.h"
#include "qel/catalog.h"
#include "make_show.h"
#include "render.h"
#include "report.h"
#include "show_defaults.h"
#include "source.h"

namespace render {

// Turns command-line options into a ShowRequest and plays it through make_show. A request starts
// either from a show file, folders and paths, or from two pictures already in memory; both then
// take their shared settings from common_request and end in play, which reports progress, notes
// and the summary. The exit code is set to 2 on entry, so each refusal before play counts as bad
// input, and play replaces it with the show's own result. The fitting helpers at the top also
// serve callers outside this path.
bool is_show(const Options &o) {
  if (o.pictures.size() >= 3 || !o.show.empty() || !o.audio.empty() || !o.sort.empty()) return true;
  if (!o.frames.empty() || !o.segment.empty() || !o.join.empty()) return true;
  if (!o.motion.empty() && o.motion != "none") return true;  // two moving pictures: a show of two
  // Even a single path makes a show when it is a folder or a clip, since either can stand for more
  // than one picture.
  for (const std::string &p : o.pictures)
    if (show::is_folder(p) || show::is_clip(p)) return true;
  return false;
}

Status fit_options(const Options &o, qel::Fit &fit, uint32_t &background) {
  // Both results get their defaults before any parsing, so an option left out means contain on
  // background 0.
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
  qel::Fit fit;
  uint32_t background;
  if (Status st = fit_options(o, fit, background); !st) return st;
  const show::Fitting fitting{fit, w, h, background, o.no_scale};
  std::vector<std::string> said;
  Status st = fitting.admit(role, target, p.width, p.height, said);
  // Shown before the status is looked at, so whatever admit had to say appears even when it
  // refuses the picture; the pixels are changed only after it agrees.
  notes(o, said);
  if (st) fitting.fit_in_place(p);
  return st;
}

namespace {

// The settings the command line gives every change, where they fit its effect.
show::ChangeSpec command_line_change(const Options &o) {
  show::ChangeSpec c;
  c.pattern = o.pattern, c.mask = o.mask, c.key = o.key;
  // Linear is not copied, so the spec keeps the ease it was constructed with.
  if (o.ease != "linear") c.ease = o.ease;
  c.block_size = o.block_size, c.duration = o.duration, c.option = o.option;
  c.stride = o.stride, c.spread = o.spread, c.transition = o.transition;
  return c;
}

Status motion_options(const Options &o, qel::Move &move) {
  if (!o.motion.empty() && !qel::parse_move_kind(o.motion, move.kind))
    return Status::error("unknown --motion '" + o.motion + "'; use none, in, out, pan or auto");
  if (o.zoom) move.zoom = *o.zoom;
  if (!o.motion_ease.empty() && !qel::parse_ease(o.motion_ease, move.ease))
    return Status::error("unknown --motion-ease '" + o.motion_ease + "'; use " +
                         qel::join_names(qel::ease_names(), ", ", "or"));
  // Only a note, as the options are harmless without a motion. It is held back for a show file,
  // where this command-line motion need not be the last word.
  if ((o.zoom || !o.motion_ease.empty()) && move.kind == qel::MoveKind::none && o.show.empty())
    note(o, "--zoom and --motion-ease move nothing without --motion in, out, pan or auto");
  return {};
}

// The request's settings that come from the command line alike for a show
// and for the two-picture form.
Status common_request(const Options &o, show::ShowRequest &r) {
  if (!o.seed.empty()) {
    uint64_t seed = 0;
    if (Status st = show::parse_seed(o.seed, seed); !st) return st;
    r.seed = seed;
  }
  if (Status st = fit_options(o, r.fit, r.background); !st) return st;
  if (Status st = motion_options(o, r.motion); !st) return st;
  r.defaults = command_line_change(o);
  r.effects = o.effect;
  r.elapsed = o.elapsed;
  r.depth = o.depth;
  // One option sets both limits; without it each falls back to its own default.
  r.max_frames = o.max_frames.value_or(show::kDefaultMaxFrames);
  r.max_show_frames = o.max_frames.value_or(show::kDefaultMaxShowFrames);
  r.jobs = o.jobs.value_or(show::default_jobs());
  r.no_scale = o.no_scale;
  r.output = o.output;
  r.format = o.format;
  r.quality = o.quality;
  if (o.max_pixels) r.limits.max_pixels = *o.max_pixels;
  r.lossless = o.lossless;
  if (o.lossless && o.quality) return Status::error("--lossless and --quality both set the video's quality; give one");
  // Each test counts as 0 or 1, so --frames with --join adds up to 2 and is refused, while one
  // alone or none passes. This also means that at most one of --frames and --segment is left to
  // parse below.
  if (!o.frames.empty() + !o.segment.empty() + !o.join.empty() > 1)
    return Status::error("--frames, --segment and --join each ask for one thing (a part, a part, the join); give one");
  if (!o.frames.empty() || !o.segment.empty()) {
    show::PartRequest part;
    if (Status st = o.frames.empty() ? show::parse_segment(o.segment, part) : show::parse_frames(o.frames, part); !st)
      return st;
    r.part = part;
  }
  r.join = o.join;
  return {};
}

// Makes the show with progress on a terminal; the summary after it, and
// the effect each change played where the user did not name one.
Status play(const qel::Module &module, const Options &o, show::ShowRequest &r, bool say_effects, int &code) {
  const auto start = std::chrono::steady_clock::now();
  const bool progress = !o.quiet && ::isatty(2);
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  double drawn_at = -1;
  // These callbacks refer to local variables of this function, so the request must not be played
  // again after it returns unless they are replaced.
  r.progress = [&](int done, int total) {
    // Redraws at most about ten times a second, but always for the last frame, so the line ends on
    // the full count.
    if (progress && (seconds() - drawn_at > 0.1 || done == total)) {
      drawn_at = seconds();
      std::fprintf(stderr, "\rframe %d of %d  %.1f s ", done, total, drawn_at);
    }
  };
  r.interrupted = [] { return g_interrupted != 0; };
  show::ShowResult result;
  const Status st = show::make_show(module, r, result);
  // drawn_at is still negative if nothing was drawn, and then there is no line to end.
  if (progress && drawn_at >= 0) std::fputc('\n', stderr);
  notes(o, result.notes);
  // Notes and the exit code are handed over before the status is tested, so a failed show still
  // delivers both.
  code = result.exit_code;
  if (!st) return st;
  for (const std::string &w : result.warnings) warning(w);
  std::string effects;
  for (size_t i = 0; i < result.effects.size(); ++i) effects += (i ? ", " : "") + result.effects[i];
  if (say_effects) note(o, "changes: " + effects);
  Outcome out;
  out.transition_frames = result.frames;
  out.written = result.written;
  out.seconds = seconds();
  print_summary(o, o.output, result.format, out, result.width, result.height, o.depth);
  return {};
}

}  // namespace

Status run_show(const qel::Module &module, const Options &o, int &code) {
  code = 2;
  if (!o.show.empty() && !o.sort.empty())
    return Status::error("--sort orders a folder's pictures; a show file plays its lines in order");
  if (!o.show.empty() && !o.pictures.empty())
    return Status::error("give the show's pictures in --show " + o.show + " or on the command line, not both");
  if (o.duration && o.transition)
    return Status::error("--duration (time units) and --transition (seconds) both set a change's length; give one");
  show::ShowRequest r;
  if (!o.show.empty()) {
    if (Status st = show::read_show_file(o.show, r.lines); !st) return st;
    r.show_file = o.show;
  } else {
    // A folder stands for its pictures and clips, in order.
    show::FolderOrder order = show::FolderOrder::name;
    if (!o.sort.empty() && !show::parse_folder_order(o.sort, order))
      return Status::error("unknown --sort '" + o.sort + "'; use name or date");
    bool folder = false;
    for (const std::string &p : o.pictures) {
      // A plain path stands for itself; a folder has this list filled by folder_items, and both
      // then go through the same loop into show lines.
      std::vector<std::string> paths = {p};
      if (show::is_folder(p)) {
        std::vector<std::string> said;
        const Status listed = show::folder_items(p, order, paths, said);
        notes(o, said);
        if (!listed) return listed;
        // Only a lone folder must hold two items by itself; beside other paths, a folder with one
        // picture is accepted here.
        if (o.pictures.size() == 1 && paths.size() < 2)
          return Status::error(p + " holds " + (paths.empty() ? "no pictures or clips" : "one picture") +
                               "; a show needs two pictures or more");
        folder = true;
      }
      for (const std::string &path : paths) {
        show::ShowLine line;
        line.path = path;
        r.lines.push_back(line);
      }
    }
    // Can be tested only now, once every path has been looked at.
    if (!o.sort.empty() && !folder) return Status::error("--sort orders a folder's pictures; give a folder");
  }
  if (Status st = common_request(o, r); !st) return st;
  // Size and rate are copied only when the user gave them; otherwise the request keeps its own
  // initial values.
  if (o.size_given) r.width = o.width, r.height = o.height;
  if (o.fps_given) r.fps = o.fps;
  r.hold = o.hold.value_or(show::kDefaultHold);
  r.sheet_frames = o.sheet.value_or(0);
  r.audio = o.audio;
  r.at = o.at;
  return play(module, o, r, true, code);
}

Status run_pair_show(const qel::Module &module, const Options &o, const qel::Picture &from, const qel::Picture &to,
                     bool sparse_changes, int &code) {
  code = 2;
  show::ShowRequest r;
  if (Status st = common_request(o, r); !st) return st;
  // An explicit --hold applies to both pictures; without it, the time before and the time after
  // have separate defaults.
  const double holds[2] = {o.hold.value_or(show::kPairHoldBefore), o.hold.value_or(show::kPairHoldAfter)};
  const qel::Picture *pictures[2] = {&from, &to};
  for (int i = 0; i < 2; ++i) {
    show::ShowLine line;
    // Falls back to the words FROM and TO when the command line has no path for that picture.
    line.path = i < static_cast<int>(o.pictures.size()) ? o.pictures[static_cast<size_t>(i)] : i == 0 ? "FROM" : "TO";
    // Copies the pixels, so the show line owns its picture and does not depend on the caller's.
    line.picture = std::make_shared<const qel::Picture>(*pictures[i]);
    line.hold = holds[i];
    r.lines.push_back(std::move(line));
  }
  r.fps = o.fps;
  r.own_length = true;  // the effect's own time at --elapsed units per frame, unless --transition
  r.sparse_changes = sparse_changes;
  // True for exactly one effect given by name. An empty choice, "random" or a list with a comma
  // leaves open what was played, so play then reports it.
  const bool named = !o.effect.empty() && o.effect.find(',') == std::string::npos && o.effect != "random";
  return play(module, o, r, !named, code);
}

}  // namespace render
