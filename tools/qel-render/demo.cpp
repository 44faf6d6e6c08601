// demo.cpp - the demo: all effects, all patterns, with contact sheets.
#include "demo.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <memory>

#include "interrupt.h"
#include "make_show.h"
#include "output_file.h"
#include "qel/transition.h"
#include "render.h"
#include "report.h"
#include "resample.h"
#include "show_defaults.h"

namespace render {

namespace {

// What this run wrote, removed again unless the whole demo succeeds: a
// failed or interrupted run leaves nothing, and touches nothing it did not
// write (a folder it made goes only if nothing else is in it).
class DemoOutputs {
 public:
  // Files go first, because rmdir removes only empty folders; folders go in reverse, children
  // before parents. An rmdir that fails on a folder holding something else is ignored, which
  // leaves that folder in place.
  ~DemoOutputs() {
    if (kept_) return;
    for (const std::string &f : files_) ::unlink(f.c_str());
    for (auto d = folders_.rbegin(); d != folders_.rend(); ++d) ::rmdir(d->c_str());
  }
  void made_folder(const std::string &dir) { folders_.push_back(dir); }
  void wrote(const std::string &file) { files_.push_back(file); }
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> files_, folders_;
  bool kept_ = false;
};

// Works from the outermost folder inwards: "out/demo" tries "out", then "out/demo". The search for
// a slash starts at 1, so an absolute path does not yield an empty first part.
Status make_folders(const std::string &dir, DemoOutputs &outputs) {
  // The folder and any missing parents (out/demo on a fresh checkout).
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? dir : dir.substr(0, slash);
    // Only a folder that mkdir really made is recorded; one that already existed is accepted but
    // never becomes a candidate for removal.
    if (::mkdir(part.c_str(), 0755) == 0) outputs.made_folder(part);
    else if (errno != EEXIST) return Status::error("cannot make the demo folder " + part + ": " + std::strerror(errno));
    if (slash == std::string::npos) break;
  }
  struct stat info;
  // mkdir reports EEXIST for a plain file too, so the last part is checked to be a folder.
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Status::error(dir + " is not a folder");
  return {};
}

std::string lowercase(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One animation and one row of its group's sheet. The file name has neither folder nor extension,
// an empty mask means none, and `keyed` selects the TO picture with the magenta key.
struct Variant {
  std::string file;
  int option;
  std::string mask;
  bool keyed;
};
// One effect, whose variants share a single contact sheet.
struct Group {
  std::string effect;
  std::vector<Variant> variants;
};

// Twelve variants in five groups: four patterns for each of the two wipes, one for each dot effect
// and two for the mask fade. That makes twelve animations and five sheets.
std::vector<Group> demo_groups() {
  std::vector<Group> groups;
  for (const char *wipe : {"LRScroll", "TBScroll"}) {
    Group g{wipe, {}};
    for (int p = 0; p < 4; ++p) g.variants.push_back({lowercase(wipe) + "-" + qel::kWipePatterns[p], p, "", false});
    groups.push_back(g);
  }
  groups.push_back({"PercentDot", {{"percentdot", 0, "", false}}});
  groups.push_back({"RandomDot", {{"randomdot", 0, "", false}}});
  groups.push_back({"MaskFade", {{"maskfade-radial", 0, "radial", false}, {"maskfade-clock-keyed", 0, "clock", true}}});
  return groups;
}

}  // namespace

// For each variant, makes the animation through make_show, then prepares the same transition again
// to pick still frames for the sheet. `outputs` is declared before the first folder is made, so
// every early return undoes what was recorded up to then.
Status run_demo(const qel::Module &module, const Options &o, int &code) {
  // Set in advance for the plain early returns; a failed make_show puts its own exit code here, a
  // failed sheet 1, and only the end of the run 0.
  code = 2;
  const std::string dir = o.demo;
  DemoOutputs outputs;
  if (Status st = make_folders(dir, outputs); !st) return st;
  constexpr int kSheetColumns = 6;
  // Tiles are half the frame's size, but at least 8 pixels a side, so tiny frames still give a
  // visible tile.
  const int w = o.width, h = o.height, tw = std::max(8, w / 2), th = std::max(8, h / 2);
  const qel::Picture from = qel::builtin_picture("from", w, h);
  const qel::Picture to = qel::builtin_picture("to", w, h);
  // The key colour has to agree with the "FF00FF" given to the MaskFade requests below.
  const qel::Picture to_keyed = qel::builtin_picture("to", w, h, true, 0xFF00FF);
  int animations = 0, sheets = 0;
  double total_seconds = 0;
  uint64_t total_bytes = 0;
  for (const Group &g : demo_groups()) {
    int effect = module.find(g.effect);
    if (effect < 0) return Status::error("the module has no effect " + g.effect + "; the demo needs all five");
    // Collected over all variants of the group, six in a row for each, so that every variant fills
    // one row of the sheet.
    std::vector<std::vector<uint8_t>> tiles;
    for (const Variant &v : g.variants) {
      // The animation: a show of the two pictures, as the two-picture form
      // makes it; the overlay's key is magenta, as the built-in TO is keyed.
      show::ShowRequest r;
      const qel::Picture &over = v.keyed ? to_keyed : to;
      const qel::Picture *pictures[2] = {&from, &over};
      const double holds[2] = {show::kPairHoldBefore, show::kPairHoldAfter};
      for (int i = 0; i < 2; ++i) {
        show::ShowLine line;
        line.path = i == 0 ? "FROM" : "TO";
        // Copies the picture, so the request owns its own and the originals serve the next
        // variant.
        line.picture = std::make_shared<const qel::Picture>(*pictures[i]);
        line.hold = holds[i];
        r.lines.push_back(std::move(line));
      }
      r.defaults.effect = g.effect;
      r.defaults.option = v.option;
      r.defaults.mask = v.mask;
      if (g.effect == "MaskFade") r.defaults.key = "FF00FF";
      r.own_length = true;
      r.sparse_changes = g.effect == "PercentDot" || g.effect == "RandomDot";  // dissolves: lossless WebP
      r.fps = o.fps;
      r.depth = o.depth;
      r.jobs = show::default_jobs();
      r.output = dir + "/" + v.file + ".webp";
      r.interrupted = [] { return g_interrupted != 0; };
      const auto start = std::chrono::steady_clock::now();
      show::ShowResult result;
      if (Status st = show::make_show(module, r, result); !st) {
        code = result.exit_code;
        return st;
      }
      // Recorded only once make_show has succeeded; the destructor then removes this file if a
      // later step fails.
      outputs.wrote(r.output);
      Outcome summary;
      summary.transition_frames = result.frames;
      summary.written = result.written;
      // Covers make_show alone: the sheet's frames are not in the total reported at the end.
      summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      print_summary(o, r.output, result.format, summary, w, h, o.depth);
      ++animations;
      total_seconds += summary.seconds;
      total_bytes += result.written.bytes;
      // The sheet: six frames of the transition, FROM to TO, evenly apart.
      qel::Settings settings;
      settings.effect = effect;
      settings.option = v.option;
      settings.depth = o.depth;
      const qel::GreyPicture mask = v.mask.empty() ? qel::GreyPicture{} : qel::builtin_mask(v.mask, w, h);
      qel::Transition transition;
      if (Status st = transition.prepare(module, settings, from, over, v.mask.empty() ? nullptr : &mask); !st) return st;
      const int calls = transition.planned_frames();
      for (int j = 0; j < kSheetColumns; ++j) {
        // Spreads the picks over 0 ... calls, both ends included: with 32 planned frames they are
        // 0, 6, 13, 19, 26 and 32.
        const long pick = std::lround(j * static_cast<double>(calls) / (kSheetColumns - 1));
        qel::FrameBuffer frame;
        // Turns the pick into a position from 0 to 1. The lower bound of 1 avoids dividing zero by
        // zero when no frames are planned.
        if (Status st = transition.frame_at(static_cast<double>(pick) / std::max(1, calls), frame); !st) return st;
        const qel::Picture picture = qel::from_frame(frame);
        std::vector<uint8_t> tile(static_cast<size_t>(tw) * th * 3);
        imageio::resample(picture.rgb.data(), w, h, 3, tile.data(), tw, th);
        tiles.push_back(std::move(tile));
      }
    }
    const std::string sheet = dir + "/" + lowercase(g.effect) + "-sheet.png";
    uint64_t bytes = 0;
    if (Status st = write_sheet(sheet, tw, th, kSheetColumns, tiles, &bytes); !st) {
      code = 1;
      return st;
    }
    outputs.wrote(sheet);
    ++sheets;
    total_bytes += bytes;
    if (!o.quiet) std::fprintf(stderr, "qel-render: wrote %s (contact sheet, %zu row%s)\n", sheet.c_str(), g.variants.size(),
                 g.variants.size() == 1 ? "" : "s");
  }
  if (!o.quiet)
    std::fprintf(stderr, "qel-render: demo: %d animations and %d contact sheets in %s, %s, %.2f s\n", animations, sheets,
                 dir.c_str(), human_bytes(total_bytes).c_str(), total_seconds);
  // Must come after the last step that can fail: from here on the destructor leaves files and
  // folders alone.
  outputs.keep();
  code = 0;
  return {};
}

}  // namespace render
