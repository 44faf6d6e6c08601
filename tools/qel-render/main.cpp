// qel-render - the reference host: renders a transition of QEL_EffectDLL
// between two pictures into an animation, a frame sequence or a contact
// sheet.
//
//   qel-render [FROM TO] -e EFFECT [options] -o OUT
//   qel-render --list
//   qel-render --demo DIR
//
// Every bad input ends the run with one line on stderr and exit status 2;
// a failure while writing ends it with status 1. No partial file is left.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "images.h"
#include "output.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"
#include "render.h"

namespace {

using qel::Status;

const char kUsage[] =
    "usage: qel-render [FROM TO] -e EFFECT [options] -o OUT\n"
    "       qel-render --list          the module's effects and their options\n"
    "       qel-render --demo DIR      every effect and pattern from the built-in pictures\n"
    "\n"
    "  FROM TO              pictures (PNG, JPEG, BMP, TGA); none: the built-in pair\n"
    "  -e, --effect E       effect name or index (see --list)\n"
    "  -o, --output OUT     .webp .gif (animated), name%04d.png (frames), .png with --sheet,\n"
    "                       .mp4 .webm (through ffmpeg)\n"
    "  --module PATH        the effect module (default: QEL_EffectDLL.so beside qel-render)\n"
    "  --pattern P          wipes: blinds, blinds-reverse, cascade, cascade-reverse\n"
    "  --block-size N       band size of the wipes, tile size of RandomDot (0: default)\n"
    "  --duration N         time units of the transition (0: default)\n"
    "  --option N           the record's option, raw\n"
    "  --stride N           RandomDot: a prime that does not divide the block size\n"
    "  --spread N           MaskFade: 1 ... 32511 steps over which pixels start (default 256)\n"
    "  --mask M             MaskFade: a grey picture, or linear, radial, diamond, noise, clock\n"
    "  --key RRGGBB         MaskFade: the overlay colour left transparent (default FF00FF)\n"
    "  --depth D            frame layout: 16 (5-6-5), 24 (B-G-R), 32 (X-R-G-B; default)\n"
    "  --fps F              frames per second of the output (default 30)\n"
    "  --elapsed T          time units per frame (default 1)\n"
    "  --ease E             linear, in, out, in-out: shapes time, same total\n"
    "  --size WxH           size of the built-in pictures (default 320x200)\n"
    "  --no-scale           refuse pictures of different sizes instead of scaling them\n"
    "  --sheet N            write one PNG contact sheet of N frames\n"
    "  --quiet              no progress, notes or summary\n";

struct Options {
  std::vector<std::string> pictures;
  std::string effect, output, module, pattern, mask, key, ease = "linear", demo;
  std::optional<int> block_size, duration, option, stride, spread, sheet;
  int depth = 32, width = 320, height = 200;
  double fps = 30, elapsed = 1;
  bool list = false, no_scale = false, quiet = false, help = false;
};

struct Failure {
  std::string message;
  int code = 2;
};

Status parse_int(const std::string &name, const std::string &text, long lo, long hi, int &out) {
  long value = 0;
  const char *first = text.data(), *last = first + text.size();
  auto [end, err] = std::from_chars(first, last, value);
  if (text.empty() || err == std::errc::invalid_argument || end != last)
    return Status::error(name + " expects a whole number, got '" + text + "'");
  if (err == std::errc::result_out_of_range || value < lo || value > hi)
    return Status::error(name + " must be " + std::to_string(lo) + " ... " + std::to_string(hi) + ", got " + text);
  out = static_cast<int>(value);
  return {};
}

Status parse_real(const std::string &name, const std::string &text, double lo, double hi, double &out) {
  char *end = nullptr;
  errno = 0;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value))
    return Status::error(name + " expects a number, got '" + text + "'");
  if (value < lo || value > hi) {
    char range[96];
    std::snprintf(range, sizeof range, " must be %g ... %g, got ", lo, hi);
    return Status::error(name + range + text);
  }
  out = value;
  return {};
}

Status parse_key(const std::string &text, uint32_t &out) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
  unsigned value = 0;
  auto [end, err] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (hex.size() != 6 || err != std::errc() || end != hex.data() + hex.size())
    return Status::error("--key expects a colour as RRGGBB (six hex digits), got '" + text + "'");
  out = value;
  return {};
}

Status parse_args(int argc, char **argv, Options &o) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    bool has_inline = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      has_inline = true;
    }
    auto take = [&](std::string &into) -> Status {
      if (has_inline) {
        into = value;
        return {};
      }
      if (i + 1 >= args.size()) return Status::error(arg + " needs a value");
      into = args[++i];
      return {};
    };
    auto take_int = [&](std::optional<int> &into, long lo, long hi) -> Status {
      std::string text;
      if (Status st = take(text); !st) return st;
      int v = 0;
      if (Status st = parse_int(arg, text, lo, hi, v); !st) return st;
      into = v;
      return {};
    };
    Status st;
    if (arg == "-h" || arg == "--help") o.help = true;
    else if (arg == "--list") o.list = true;
    else if (arg == "--no-scale") o.no_scale = true;
    else if (arg == "--quiet" || arg == "-q") o.quiet = true;
    else if (arg == "-e" || arg == "--effect") st = take(o.effect);
    else if (arg == "-o" || arg == "--output") st = take(o.output);
    else if (arg == "--module") st = take(o.module);
    else if (arg == "--demo") st = take(o.demo);
    else if (arg == "--pattern") st = take(o.pattern);
    else if (arg == "--mask") st = take(o.mask);
    else if (arg == "--key") st = take(o.key);
    else if (arg == "--ease") st = take(o.ease);
    else if (arg == "--block-size") st = take_int(o.block_size, -32768, 32767);
    else if (arg == "--duration") st = take_int(o.duration, -32768, 32767);
    else if (arg == "--option") st = take_int(o.option, -32768, 32767);
    else if (arg == "--stride") st = take_int(o.stride, 0, 65535);
    else if (arg == "--spread") st = take_int(o.spread, -100000, 100000);
    else if (arg == "--sheet") st = take_int(o.sheet, 1, 100);
    else if (arg == "--depth") {
      std::string text;
      st = take(text);
      if (st) st = parse_int("--depth", text, 0, 64, o.depth);
      if (st && !qel::is_frame_depth(o.depth)) st = Status::error("--depth must be 16, 24 or 32, got " + text);
    } else if (arg == "--fps") {
      std::string text;
      st = take(text);
      if (st) st = parse_real("--fps", text, 1, 120, o.fps);
    } else if (arg == "--elapsed") {
      std::string text;
      st = take(text);
      if (st) st = parse_real("--elapsed", text, 0.001, 32767, o.elapsed);
    } else if (arg == "--size") {
      std::string text;
      st = take(text);
      size_t x = text.find('x');
      if (st && x == std::string::npos) st = Status::error("--size expects WxH, got '" + text + "'");
      if (st) st = parse_int("--size width", text.substr(0, x), 8, 4096, o.width);
      if (st) st = parse_int("--size height", text.substr(x + 1), 8, 4096, o.height);
    } else if (arg.size() > 1 && arg[0] == '-') {
      st = Status::error("unknown option " + arg + " (see qel-render --help)");
    } else {
      o.pictures.push_back(arg);
    }
    if (!st) return st;
  }
  return {};
}

std::string effect_list(const qel::Module &m) {
  std::string s;
  for (size_t i = 0; i < m.effects().size(); ++i)
    s += (i ? ", " : "") + std::to_string(i) + " " + m.effects()[i];
  return s;
}

const char *effect_options(qel::EffectKind kind) {
  switch (kind) {
    case qel::EffectKind::column_wipe:
    case qel::EffectKind::row_wipe:
      return "--pattern blinds|blinds-reverse|cascade|cascade-reverse  --block-size (16)  --duration (45)";
    case qel::EffectKind::ordered_dissolve: return "none: 4 x 4 tiles, 16 steps over 45 time units";
    case qel::EffectKind::stride_dissolve: return "--block-size (8, at most 180)  --stride PRIME (random)  --duration (45)";
    case qel::EffectKind::mask_fade: return "--mask M (linear)  --spread 1..32511 (256)  --key RRGGBB (FF00FF)  --duration (60)";
    default: return "--option  --block-size  --duration";
  }
}

int pattern_option(const std::string &name) {
  static const char *const names[] = {"blinds", "blinds-reverse", "cascade", "cascade-reverse"};
  for (int i = 0; i < 4; ++i)
    if (name == names[i]) return i;
  return -1;
}

void note(const Options &o, const std::string &text) {
  if (!o.quiet) std::fprintf(stderr, "qel-render: note: %s\n", text.c_str());
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string human_bytes(uint64_t bytes) {
  char text[32];
  if (bytes >= 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
  else std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  return text;
}

// Brings `p` to w x h: scaled with a note, or refused under --no-scale.
template <typename Pic>
Status fit(const Options &o, const std::string &role, Pic &p, int w, int h) {
  if (p.width == w && p.height == h) return {};
  if (o.no_scale)
    return Status::error(role + " is " + size_text(p.width, p.height) + " but FROM is " + size_text(w, h) +
                         " (--no-scale)");
  note(o, role + " is " + size_text(p.width, p.height) + "; scaled to FROM's " + size_text(w, h));
  p = render::scaled(p, w, h);
  return {};
}

Status load_mask_option(const Options &o, const std::string &name_or_file, int w, int h, qel::GreyPicture &out) {
  for (const std::string &name : qel::builtin_mask_names())
    if (name_or_file == name) {
      out = qel::builtin_mask(name, w, h);
      return {};
    }
  if (Status st = render::load_mask(name_or_file, out); !st) return st;
  return fit(o, "the mask", out, w, h);
}

void print_summary(const Options &o, const std::string &path, render::Format f, const render::Outcome &r, int w, int h,
                   int depth) {
  if (o.quiet) return;
  std::string shown = path;
  if (f == render::Format::png_sequence) {
    std::string last = render::numbered(path, r.frames - 1);
    shown = render::numbered(path, 0) + " ... " + last.substr(last.rfind('/') + 1);
  }
  std::fprintf(stderr, "qel-render: wrote %s (%s): %d frames, %s at %d bits, %s in %.2f s\n", shown.c_str(),
               render::format_name(f), r.frames, size_text(w, h).c_str(), depth, human_bytes(r.bytes).c_str(), r.seconds);
}

Failure render_one(const qel::Module &module, const Options &o) {
  if (o.effect.empty()) return {"no effect given (-e NAME or index); the module offers " + effect_list(module)};
  int effect = module.find(o.effect);
  if (effect < 0) return {"unknown effect '" + o.effect + "'; the module offers " + effect_list(module)};
  const std::string &name = module.effects()[static_cast<size_t>(effect)];
  const qel::EffectKind kind = qel::effect_kind(name);
  if (o.output.empty()) return {"no output given (-o OUT)"};
  render::Job job;
  if (Status st = render::format_for(o.output, o.sheet.has_value(), job.format); !st) return {st.message()};

  qel::Settings &s = job.settings;
  s.effect = effect;
  s.depth = o.depth;
  s.elapsed = o.elapsed;
  s.block_size = o.block_size.value_or(0);
  s.duration = o.duration.value_or(0);
  s.option = o.option.value_or(0);
  if (!qel::parse_ease(o.ease, s.ease)) return {"unknown --ease '" + o.ease + "'; use linear, in, out or in-out"};
  const bool wipe = kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe;
  const bool fade = kind == qel::EffectKind::mask_fade;
  auto only = [&](bool given, bool fits, const char *what, const char *who) -> std::optional<Failure> {
    if (given && !fits) return Failure{std::string(what) + " applies to " + who + " only, not to " + name};
    if (given && o.option) return Failure{std::string(what) + " and --option both set the option; give one"};
    return std::nullopt;
  };
  if (auto f = only(!o.pattern.empty(), wipe, "--pattern", "LRScroll and TBScroll")) return *f;
  if (auto f = only(o.stride.has_value(), kind == qel::EffectKind::stride_dissolve, "--stride", "RandomDot")) return *f;
  if (auto f = only(o.spread.has_value(), fade, "--spread", "MaskFade")) return *f;
  if (!o.mask.empty() && !fade) return {"--mask applies to MaskFade only, not to " + name};
  if (!o.key.empty() && !fade) return {"--key applies to MaskFade only, not to " + name};
  if (!o.pattern.empty()) {
    s.option = pattern_option(o.pattern);
    if (s.option < 0)
      return {"unknown --pattern '" + o.pattern + "'; use blinds, blinds-reverse, cascade or cascade-reverse"};
  }
  if (o.stride)
    if (Status st = qel::stride_option(*o.stride, s.block_size, s.option); !st) return {st.message()};
  if (o.spread)
    if (Status st = qel::spread_option(*o.spread, s.option); !st) return {st.message()};
  if (!o.key.empty())
    if (Status st = parse_key(o.key, s.key_rgb); !st) return {st.message()};

  if (o.pictures.size() == 2) {
    if (Status st = render::load_picture(o.pictures[0], "FROM", job.from); !st) return {st.message()};
    if (Status st = render::load_picture(o.pictures[1], "TO", job.to); !st) return {st.message()};
    if (Status st = fit(o, "TO", job.to, job.from.width, job.from.height); !st) return {st.message()};
  } else if (o.pictures.empty()) {
    job.from = qel::builtin_picture("from", o.width, o.height);
    // A key given for the built-in overlay shows through discs of its colour.
    job.to = qel::builtin_picture("to", o.width, o.height, fade && !o.key.empty(), s.key_rgb);
  } else {
    return {"give two pictures (FROM TO) or none for the built-in pair; got " + std::to_string(o.pictures.size())};
  }
  if (fade)
    if (Status st = load_mask_option(o, o.mask.empty() ? "linear" : o.mask, job.from.width, job.from.height, job.mask);
        !st)
      return {st.message()};

  if (job.format == render::Format::gif && o.fps > 50)
    note(o, "GIF delays come in hundredths of a second and most viewers slow frames under 20 ms; --fps 50 or less plays true");
  job.output = o.output;
  job.sheet_frames = o.sheet.value_or(0);
  job.fps = o.fps;
  job.quiet = o.quiet;
  render::Outcome r = render::run(module, job);
  if (!r.status) return {r.status.message(), r.exit_code};
  print_summary(o, o.output, job.format, r, job.from.width, job.from.height, o.depth);
  return {"", 0};
}

Failure run_demo(const qel::Module &module, const Options &o) {
  const std::string dir = o.demo;
  // Make the folder and any missing parents (out/demo on a fresh checkout).
  for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1)) {
    const std::string parent = dir.substr(0, slash);
    if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
      return {"cannot make the demo folder " + parent + ": " + std::strerror(errno)};
  }
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    return {"cannot make the demo folder " + dir + ": " + std::strerror(errno)};
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {dir + " is not a folder"};

  struct Variant {
    std::string file;
    int option;
    std::string mask;
    bool keyed;
  };
  struct Group {
    std::string effect, sheet;
    std::vector<Variant> variants;
  };
  const std::vector<Group> groups = {
      {"LRScroll", "lrscroll-sheet.png",
       {{"lrscroll-blinds", 0, "", false}, {"lrscroll-blinds-reverse", 1, "", false},
        {"lrscroll-cascade", 2, "", false}, {"lrscroll-cascade-reverse", 3, "", false}}},
      {"TBScroll", "tbscroll-sheet.png",
       {{"tbscroll-blinds", 0, "", false}, {"tbscroll-blinds-reverse", 1, "", false},
        {"tbscroll-cascade", 2, "", false}, {"tbscroll-cascade-reverse", 3, "", false}}},
      {"PercentDot", "percentdot-sheet.png", {{"percentdot", 0, "", false}}},
      {"RandomDot", "randomdot-sheet.png", {{"randomdot", 0, "", false}}},
      {"MaskFade", "maskfade-sheet.png",
       {{"maskfade-radial", 0, "radial", false}, {"maskfade-clock-keyed", 0, "clock", true}}},
  };
  constexpr int kSheetColumns = 6;
  const int w = o.width, h = o.height, tw = std::max(8, w / 2), th = std::max(8, h / 2);
  const qel::Picture from = qel::builtin_picture("from", w, h);
  const qel::Picture to = qel::builtin_picture("to", w, h);
  const qel::Picture to_keyed = qel::builtin_picture("to", w, h, true, 0xFF00FF);
  int animations = 0, sheets = 0;
  double total_seconds = 0;
  uint64_t total_bytes = 0;
  for (const Group &g : groups) {
    int effect = module.find(g.effect);
    if (effect < 0) return {"the module has no effect " + g.effect + "; the demo needs all five"};
    std::vector<std::vector<uint8_t>> tiles;
    for (const Variant &v : g.variants) {
      render::Job job;
      job.settings.effect = effect;
      job.settings.option = v.option;
      job.settings.depth = o.depth;
      job.from = from;
      job.to = v.keyed ? to_keyed : to;
      if (!v.mask.empty()) job.mask = qel::builtin_mask(v.mask, w, h);
      job.output = dir + "/" + v.file + ".webp";
      job.format = render::Format::webp;
      job.fps = o.fps;
      job.quiet = o.quiet;
      std::vector<std::vector<uint8_t>> frames;
      job.tap = [&](int, const uint8_t *rgb) {
        qel::Picture full(w, h);
        std::memcpy(full.rgb.data(), rgb, full.rgb.size());
        frames.push_back(render::scaled(full, tw, th).rgb);
      };
      render::Outcome r = render::run(module, job);
      if (!r.status) return {r.status.message(), r.exit_code};
      print_summary(o, job.output, job.format, r, w, h, o.depth);
      ++animations;
      total_seconds += r.seconds;
      total_bytes += r.bytes;
      for (int j = 0; j < kSheetColumns; ++j) {
        size_t pick = static_cast<size_t>(std::lround(j * (frames.size() - 1.0) / (kSheetColumns - 1)));
        tiles.push_back(frames[pick]);
      }
    }
    std::string sheet = dir + "/" + g.sheet;
    if (Status st = render::write_sheet_png(sheet, tw, th, kSheetColumns, tiles); !st) return {st.message(), 1};
    ++sheets;
    if (!o.quiet) std::fprintf(stderr, "qel-render: wrote %s (contact sheet, %zu rows)\n", sheet.c_str(), g.variants.size());
  }
  if (!o.quiet)
    std::fprintf(stderr, "qel-render: demo: %d animations and %d contact sheets in %s, %s, %.2f s\n", animations, sheets,
                 dir.c_str(), human_bytes(total_bytes).c_str(), total_seconds);
  return {"", 0};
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
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 1) return fail("nothing to do; see qel-render --help", 2);
  render::install_interrupt_handlers();
  qel::Module module;
  std::string path = o.module.empty() ? qel::Module::default_path() : o.module;
  if (Status st = module.open(path); !st) return fail(st.message(), 2);

  if (o.list) {
    std::printf("%-6s%-12s%s\n", "index", "name", "options");
    for (size_t i = 0; i < module.effects().size(); ++i)
      std::printf("%-6zu%-12s%s\n", i, module.effects()[i].c_str(), effect_options(qel::effect_kind(module.effects()[i])));
    return 0;
  }
  Failure f = o.demo.empty() ? render_one(module, o) : run_demo(module, o);
  if (f.code != 0) return fail(f.message, f.code);
  return 0;
}
