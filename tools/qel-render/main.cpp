// qel-render - the reference host: renders a transition of QEL_EffectDLL
// between two pictures into an animation, a frame sequence, a contact
// sheet, a video, or one still frame.
//
//   qel-render [FROM TO] [-e EFFECT] [options] -o OUT
//   qel-render --list | --demo DIR | --version
//
// Every bad input ends the run with one line on stderr and exit status 2,
// before anything is written; a failure while writing ends it with status 1.
// No partial file is left.
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "change.h"
#include "choice.h"
#include "demo.h"
#include "engine.h"
#include "images.h"
#include "interrupt.h"
#include "luma.h"
#include "options.h"
#include "qel/catalog.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"
#include "render.h"
#include "report.h"
#include "show_run.h"

#ifndef QEL_VERSION
#error "QEL_VERSION comes from the build (the project's version)"
#endif

namespace {

using qel::Status;
using namespace render;

// The module makes a larger RandomDot tile this size without a word.

std::string fps_text(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", fps);
  return text;
}

// The module replaces some settings without a word; say so rather than let
// a value seem to have been used.
void note_overridden_settings(const Options &o, qel::EffectKind kind, const qel::Settings &s) {
  if (kind == qel::EffectKind::stride_dissolve && s.block_size > qel::kLargestDissolveTile)
    note(o, "RandomDot tiles are at most " + std::to_string(qel::kLargestDissolveTile) + " pixels; using " +
                std::to_string(qel::kLargestDissolveTile));
  if (kind == qel::EffectKind::ordered_dissolve && o.block_size && s.block_size != 4)
    note(o, "PercentDot always uses 4 x 4 tiles; --block-size " + std::to_string(s.block_size) + " has no effect");
  if (kind == qel::EffectKind::ordered_dissolve && o.duration && s.duration != 45)
    note(o, "PercentDot always lasts 45 time units; --duration " + std::to_string(s.duration) + " has no effect");
  if (kind == qel::EffectKind::mask_fade && o.block_size)
    note(o, "MaskFade has no block size; --block-size has no effect");
}

struct Failure {
  std::string message;
  int code = 2;
};

std::string effect_list(const qel::Module &m) {
  std::string s;
  for (size_t i = 0; i < m.effects().size(); ++i) s += (i ? ", " : "") + std::to_string(i) + " " + m.effects()[i];
  return s;
}

// The --list line of an effect: each option with what it takes and its
// default, from the host's catalog.
std::string effect_options(qel::EffectKind kind) {
  const qel::EffectInfo &info = qel::effect_info(kind);
  if (info.parameters.empty()) return "none: " + info.summary;
  std::string s;
  for (const qel::ParameterInfo &p : info.parameters) {
    s += (s.empty() ? "--" : "  --") + p.word + " " + p.takes + " (" + p.default_value.text();
    s += (p.limit.empty() ? "" : ", " + p.limit) + ")";
  }
  return s;
}

imageio::Limits limits_of(const Options &o) {
  imageio::Limits limits;
  if (o.max_pixels) limits.max_pixels = *o.max_pixels;
  return limits;
}

Status load_mask_option(const Options &o, const std::string &name_or_file, int w, int h, Job &job) {
  std::vector<std::string> said;
  Status st = show::load_change_mask(name_or_file, w, h, job.mask, said, limits_of(o));
  notes(o, said);
  return st;
}

// The effect of the two-picture form: -e's, or the first change's of a show
// of the two pictures.
Status first_change(const qel::Module &module, const Options &o, show::ChangeSpec &chosen) {
  const bool one = !o.effect.empty() && o.effect.find(',') == std::string::npos && o.effect != "random";
  if (one) {
    chosen.effect = o.effect;
    return {};
  }
  std::optional<uint64_t> seed;
  if (!o.seed.empty()) {
    uint64_t value = 0;
    if (Status st = show::parse_seed(o.seed, value); !st) return st;
    seed = value;
  }
  show::EffectChoice choice;
  if (Status st = choice.init(module, o.effect, seed); !st) return st;
  choice.choose(module, 0, chosen);
  return {};
}

// The record's settings from the options, with every refusal of a misfit:
// the same rule a show applies to each of its changes.
// `chosen` is the first change's choice, with a pattern or mask drawn for
// -e random.
std::optional<Failure> settings_from(const qel::Module &module, const Options &o, const show::ChangeSpec &chosen,
                                     int effect, qel::Settings &s) {
  show::ChangeSpec c;
  c.effect = std::to_string(effect);
  c.pattern = o.pattern.empty() ? chosen.pattern : o.pattern, c.mask = o.mask.empty() ? chosen.mask : o.mask;
  c.key = o.key, c.ease = o.ease;
  c.block_size = o.block_size, c.duration = o.duration, c.option = o.option, c.stride = o.stride, c.spread = o.spread;
  // A seed picks RandomDot's stride as it does for each change of a show.
  if (!o.seed.empty()) {
    uint64_t seed = 0;
    show::EffectChoice choice;
    if (Status st = show::parse_seed(o.seed, seed); !st) return Failure{st.message()};
    if (Status st = choice.init(module, "", seed); !st) return Failure{st.message()};
    if (qel::effect_kind(module.effects()[static_cast<size_t>(effect)]) == qel::EffectKind::stride_dissolve)
      choice.choose_stride(c);
  }
  if (Status st = show::resolve_settings(module, c, o.depth, "--", s); !st) return Failure{st.message()};
  s.elapsed = o.elapsed;
  if (o.max_frames) s.max_frames = *o.max_frames;
  return std::nullopt;
}

// --transition: the time units per frame that make the transition take
// T x fps frames, the library's clock ending on the last. Without it, the
// frame limit in the user's words.
std::optional<Failure> plan_length(const qel::Module &module, const Options &o, const Job &job, qel::Settings &s) {
  const qel::GreyPicture *mask = job.mask.grey.empty() ? nullptr : &job.mask;
  double time = 0;
  if (Status st = show::transition_time(module, s, job.from.width, job.from.height, mask, time); !st)
    return Failure{st.message()};
  // A GIF plays at most 50 frames a second: its frames are counted at that rate.
  const double fps = job.format == Format::gif ? std::min(o.fps, kGifFastestFps) : o.fps;
  const int frames = o.transition ? show::transition_frames(*o.transition, fps)
                                  : std::max(1, static_cast<int>(std::ceil(time / s.elapsed - 1e-4)));
  if (frames > s.max_frames)
    return Failure{show::frame_limit(o.transition, fps, time, s.elapsed, frames, s.max_frames).message()};
  if (o.transition) s.elapsed = time / frames;
  return std::nullopt;
}

int default_jobs() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(std::min(n, 256u));
}

Failure render_one(const qel::Module &module, const Options &o) {
  if (is_show(o)) {
    Failure f;
    if (Status st = run_show(module, o, f.code); !st) f.message = st.message();
    return f;
  }
  if (o.pictures.size() == 1 && o.effect.empty())
    return {"a show needs two pictures or more; got one, " + o.pictures[0]};
  // -e names the effect; without one (or with a list, or random) it is the
  // one a show of the two pictures plays: its first change's.
  show::ChangeSpec chosen;
  if (Status st = first_change(module, o, chosen); !st) return {st.message()};
  const int effect = module.find(chosen.effect);
  if (effect < 0) return {"unknown effect '" + o.effect + "'; the module offers " + effect_list(module)};
  const std::string &name = module.effects()[static_cast<size_t>(effect)];
  if (o.output.empty()) return {"no output given (-o OUT)"};
  if (o.luma) {
    qel::Settings s;
    if (auto f = settings_from(module, o, chosen, effect, s)) return *f;
    if (Status st = run_luma(module, o, s); !st) return {st.message()};
    return {"", 0};
  }
  Job job;
  if (Status st = format_for(o.output, {o.sheet.has_value(), o.at.has_value(), o.format}, job.format); !st) return {st.message()};
  if (Status st = check_quality(job.format, o.quality.has_value()); !st) return {st.message()};
  if (o.duration && o.transition)
    return {"--duration (time units) and --transition (seconds) both set the transition's length; give one"};
  if (auto f = settings_from(module, o, chosen, effect, job.settings)) return *f;
  const bool fade = qel::effect_kind(name) == qel::EffectKind::mask_fade;
  note_overridden_settings(o, qel::effect_kind(name), job.settings);

  if (o.pictures.size() != 0 && o.pictures.size() != 2)
    return {"give two pictures (FROM TO) or none for the built-in pair; got " + std::to_string(o.pictures.size())};
  job.inputs = o.pictures;
  if (fade && !o.mask.empty() && !show::is_builtin_mask(o.mask)) job.inputs.push_back(o.mask);
  // A single output that is one of the inputs is refused before any decoding
  // (a sequence, whose length the plan gives, just before rendering).
  if (job.format != Format::png_sequence)
    if (Status st = output_spares_inputs(job.format, o.output, 1, job.inputs); !st) return {st.message()};

  if (o.pictures.size() == 2) {
    std::vector<std::string> said;
    Status st = show::load_item_picture(o.pictures[0], "FROM", job.from, said, limits_of(o));
    if (st) st = show::load_item_picture(o.pictures[1], "TO", job.to, said, limits_of(o));
    notes(o, said);
    if (!st) return {st.message()};
    // --size is the output's size; without it, FROM's.
    const int w = o.size_given ? o.width : job.from.width, h = o.size_given ? o.height : job.from.height;
    const std::string target = o.size_given ? "the output" : "FROM";
    if (Status fitted = fit_picture(o, "FROM", target, job.from, w, h); !fitted) return {fitted.message()};
    if (Status fitted = fit_picture(o, "TO", target, job.to, w, h); !fitted) return {fitted.message()};
  } else {
    job.from = qel::builtin_picture("from", o.width, o.height);
    // A key given for the built-in overlay shows through discs of its colour.
    job.to = qel::builtin_picture("to", o.width, o.height, fade && !o.key.empty(), job.settings.key_rgb);
  }
  if (fade)
    if (Status st = load_mask_option(o, o.mask.empty() ? qel::find_parameter(qel::EffectKind::mask_fade, "mask")->default_value.word : o.mask,
                                     job.from.width, job.from.height, job);
        !st)
      return {st.message()};
  if (Status st = qel::check_band_size(module, job.settings, job.from.width, job.from.height, "--"); !st)
    return {st.message()};
  if (auto f = plan_length(module, o, job, job.settings)) return *f;
  job.quality = o.quality;

  if (job.format == Format::gif && o.fps > kGifFastestFps)
    note(o, "GIF frames are at least 20 ms apart (viewers slow shorter delays to about 100 ms); playing at 50 frames/s, "
            "not " + fps_text(o.fps));
  job.output = o.output;
  job.sheet_frames = o.sheet.value_or(0);
  job.fps = o.fps;
  job.quiet = o.quiet;
  job.jobs = o.jobs.value_or(default_jobs());
  // Animations are a show of the two pictures, their holds frames of its
  // timeline; a sequence or a sheet is the transition's own frames, one
  // per Effect call.
  if (!o.at && job.format != Format::png_sequence && job.format != Format::png_sheet) {
    Failure f;
    const qel::EffectKind kind = qel::effect_kind(name);
    const bool dissolve = kind == qel::EffectKind::ordered_dissolve || kind == qel::EffectKind::stride_dissolve;
    if (Status st = run_pair_show(module, o, job.from, job.to, dissolve, f.code); !st) f.message = st.message();
    return f;
  }
  const Outcome r = o.at ? run_still(module, job, *o.at) : run(module, job);
  notes(o, r.notes);
  if (!r.status) return {r.status.message(), r.exit_code};
  for (const std::string &w : r.warnings) warning(w);
  print_summary(o, o.output, job.format, r, job.from.width, job.from.height, o.depth);
  return {"", 0};
}

std::string absolute(const std::string &path) {
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  ::free(resolved);
  return out;
}

int fail(const std::string &message, int code) {
  std::fprintf(stderr, "qel-render: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (Status st = parse_args(argc, argv, o); !st) return fail(st.message(), 2);
  if (o.help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (argc == 1) return fail("nothing to do; see qel-render --help", 2);
  install_interrupt_handlers();
  qel::Module module;
  const std::string path = o.module.empty() ? qel::Module::default_path() : o.module;
  if (o.version) std::printf("qel-render %s\n", QEL_VERSION);
  if (Status st = module.open(path); !st) return fail(st.message(), 2);
  if (o.version) {
    std::printf("module %s (%s)\n", absolute(path).c_str(), effect_list(module).c_str());
    return 0;
  }
  if (o.list) {
    std::printf("%-6s%-12s%s\n", "index", "name", "options");
    for (size_t i = 0; i < module.effects().size(); ++i)
      std::printf("%-6zu%-12s%s\n", i, module.effects()[i].c_str(),
                  effect_options(qel::effect_kind(module.effects()[i])).c_str());
    return 0;
  }
  Failure f;
  if (!o.demo.empty() && (!o.pictures.empty() || !o.effect.empty() || !o.output.empty()))
    return fail("--demo renders every effect from the built-in pictures into its folder; give it no pictures, -e or -o",
                2);
  // Memory running out anywhere is one line like every other refusal; the
  // output's temporary file is removed as the guards unwind.
  try {
    if (o.demo.empty()) {
      f = render_one(module, o);
    } else if (Status st = run_demo(module, o, f.code); !st) {
      f.message = st.message();
    } else {
      f.code = 0;
    }
  } catch (const std::bad_alloc &) {
    f = {"out of memory; a smaller --size, fewer --jobs or a lower --max-pixels needs less", 2};
  } catch (const std::length_error &) {
    f = {"out of memory; a smaller --size, fewer --jobs or a lower --max-pixels needs less", 2};
  } catch (const std::system_error &e) {
    f = {std::string("cannot start a thread (") + e.what() + "); fewer --jobs need fewer", 2};
  }
  if (f.code != 0) return fail(f.message, f.code);
  return 0;
}
