// params.cpp - parameter tables, the host's values, and their meaning.
#include "params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <iterator>
#include <set>

#include "qel/catalog.h"
#include "images.h"
#include "resample.h"

namespace qel_frei0r {

namespace {

// Host values come in raw and are made usable late. plugin_kind and param_info tell a host what
// can be set; set_value stores what it sends in a Values unchecked, and get_value reads the same
// back. resolve then turns a Values into library settings, a mask and the keying flag for one
// frame size, replacing what it cannot use, and has to run again after set_value returns true.
// Progress stays out of that path: frame_progress reads it for each frame. Warnings from both go
// through warn_once, whose memory is shared by all callers.
bool is_fraction(double d) { return d >= 0 && d <= 1; }  // false for NaN

std::string show(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

}  // namespace

// A word the catalog does not know gives an empty string instead of a null dereference, because
// Values calls this from its member initialisers.
std::string default_word(qel::EffectKind kind, const char *word) {
  const qel::ParameterInfo *p = qel::find_parameter(kind, word);
  return p ? p->default_value.text() : std::string();
}

int default_number(qel::EffectKind kind, const char *word) {
  const qel::ParameterInfo *p = qel::find_parameter(kind, word);
  return p ? p->default_value.number : 0;
}

// The catalog's hex text is split into bytes and scaled to 0 ... 1: FF8000 gives 1, 0.502, 0. Text
// with no hex digits parses as 0, black. resolve multiplies by 255 and rounds, which brings back
// the same bytes.
f0r_param_color_t default_colour(qel::EffectKind kind, const char *word) {
  const unsigned long rgb = std::strtoul(default_word(kind, word).c_str(), nullptr, 16);
  auto channel = [rgb](int shift) { return static_cast<float>((rgb >> shift) & 0xFF) / 255.0f; };
  return {channel(16), channel(8), channel(0)};
}

// The table is built on the first call and lives as long as the library, so callers may keep the
// reference. An index out of range is clamped: -1 gives the first plugin, 9 the last.
const PluginKind &plugin_kind(int effect_index) {
  using P = Param;
  // What each plugin offers, in the library's order; the names are the
  // catalog's ("LRScroll", and "qel-lrscroll" for the host's list).
  struct Offer {
    const char *explanation;
    std::vector<Param> params;
  };
  static const std::vector<PluginKind> kinds = [] {
    const Offer offers[] = {
        {"Band wipe by columns: bands of the second clip grow across the first", {P::progress, P::pattern, P::band}},
        {"Band wipe by rows: bands of the second clip grow down over the first", {P::progress, P::pattern, P::band}},
        {"Ordered dissolve: 4 x 4 tiles fill in 16 even steps", {P::progress}},
        {"Dissolve of square tiles, one position of every tile per step", {P::progress, P::tile, P::stride}},
        {"Cross-fade in the order of a grey mask, with an optional colour key",
         {P::progress, P::mask, P::spread, P::key, P::keying}},
    };
    // PluginKind holds bare char pointers, so the names need a home that outlives this lambda. A
    // fixed array also never moves its strings, which a growing vector would do, leaving earlier
    // pointers dangling.
    static std::string plugin_names[std::size(offers)];
    std::vector<PluginKind> out;
    for (size_t i = 0; i < std::size(offers); ++i) {
      // Offers and catalog entries are paired by position alone, so a change of order in either
      // one gives an effect another's text and parameters.
      const std::string &effect = qel::effect_catalog()[i].name;
      plugin_names[i] = "qel-";
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (char c : effect) plugin_names[i] += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.push_back({effect.c_str(), plugin_names[i].c_str(), offers[i].explanation, offers[i].params});
    }
    return out;
  }();
  return kinds[static_cast<size_t>(std::clamp(effect_index, 0, static_cast<int>(kinds.size()) - 1))];
}

f0r_param_info_t param_info(Param p) {
  // The string parameters' texts say what GStreamer's frei0r wrapper costs
  // them: it hands a running instance a string in a form frei0r does not
  // define, which the plugin cannot read.
#define QEL_GST_STRING_NOTE "; GStreamer: set it before the pipeline plays"
  switch (p) {
    case Param::progress:
      return {"progress", F0R_PARAM_DOUBLE,
              "Position in the transition, 0 (first clip) to 1 (second clip); animate it. "
              "A host that never sets it (MLT, when it is not animated) gets the transition over its first second"};
    case Param::pattern: {
      // Static because the returned struct carries only the pointer; a local string would be gone
      // before the host reads it. The mask text below is static for the same reason.
      static const std::string names = qel::wipe_pattern_list(", ", " or ") + QEL_GST_STRING_NOTE;
      return {"pattern", F0R_PARAM_STRING, names.c_str()};
    }
    case Param::band:
      return {"band", F0R_PARAM_DOUBLE,
              "Band size as a fraction of the frame's width (columns) or height (rows); 0: 16 pixels"};
    case Param::tile:
      return {"tile", F0R_PARAM_DOUBLE, "Tile side in pixels / 180 (0.0444 = 8 pixels, 1 = 180 pixels); 0: 8 pixels"};
    case Param::stride:
      return {"stride", F0R_PARAM_STRING,
              "Step between the positions a tile fills: auto (a fixed stride for the tile), random (drawn once), "
              "or a prime" QEL_GST_STRING_NOTE};
    case Param::mask: {
      static const std::string text = qel::join_names(qel::mask_names(), ", ", nullptr) +
                                      ", or the path of a grey picture (scaled to the frame)" QEL_GST_STRING_NOTE;
      return {"mask", F0R_PARAM_STRING, text.c_str()};
    }
    case Param::spread:
      return {"spread", F0R_PARAM_DOUBLE,
              "Spread of the mask levels' start steps / 1024: 0 a plain cross-fade, 0.25 level m starts at "
              "step m, 1 a hard edge"};
    case Param::key:
      return {"key", F0R_PARAM_COLOR, "Colour of the second clip that is never drawn (with keying on)"};
    case Param::keying:
      return {"keying", F0R_PARAM_BOOL, "Keep the first clip where the second shows the key colour"};
  }
#undef QEL_GST_STRING_NOTE
  return {"", F0R_PARAM_DOUBLE, ""};
}

// A null pointer changes nothing. Values are stored as they come, even out of range, since the
// checks and their warnings belong to resolve.
bool set_value(Values &v, Param p, const void *param) {
  if (!param) return false;
  auto set_double = [](double &field, const void *from) {
    const double d = *static_cast<const double *>(from);
    // NaN never equals itself, so without the second test a host that repeats NaN on every frame
    // would force a new plan each time.
    const bool changed = !(field == d) && !(std::isnan(field) && std::isnan(d));
    field = d;
    return changed;
  };
  // frei0r's header: a string parameter is an f0r_param_string (char *), and
  // `param` points to it. A null text counts as empty (the default, said once).
  auto set_string = [](std::string &field, const void *from) {
    const char *text = *static_cast<const f0r_param_string *>(from);
    std::string value = text ? text : "";
    // An equal text leaves the field alone, which also keeps pointers from get_value valid.
    if (value == field) return false;
    field = std::move(value);
    return true;
  };
  switch (p) {
    case Param::progress:
      v.progress = *static_cast<const double *>(param);
      // From here on `time` no longer drives this instance, and nothing in this function resets
      // the flag. The result is false because a new position needs no new plan.
      v.progress_set = true;
      return false;
    case Param::pattern: return set_string(v.pattern, param);
    case Param::band: return set_double(v.band, param);
    case Param::tile: return set_double(v.tile, param);
    case Param::stride: return set_string(v.stride, param);
    case Param::mask: return set_string(v.mask, param);
    case Param::spread: return set_double(v.spread, param);
    case Param::key: {
      const auto &c = *static_cast<const f0r_param_color_t *>(param);
      const bool changed = c.r != v.key.r || c.g != v.key.g || c.b != v.key.b;
      v.key = c;
      return changed;
    }
    case Param::keying: {
      // frei0r passes a bool as a double; 0.5 and above is on, and NaN compares false, so it is
      // off.
      const bool on = *static_cast<const double *>(param) >= 0.5;
      const bool changed = on != v.keying;
      v.keying = on;
      return changed;
    }
  }
  return false;
}

// Gives back what was stored, not what resolve made of it: a band of 3 reads as 3 although 16
// pixels are used. Progress reads 0 until it is set, even while `time` is moving the transition.
void get_value(const Values &v, Param p, void *param) {
  if (!param) return;
  auto put_string = [param](const std::string &s) { *static_cast<const char **>(param) = s.c_str(); };
  switch (p) {
    case Param::progress: *static_cast<double *>(param) = v.progress; break;
    case Param::pattern: put_string(v.pattern); break;
    case Param::band: *static_cast<double *>(param) = v.band; break;
    case Param::tile: *static_cast<double *>(param) = v.tile; break;
    case Param::stride: put_string(v.stride); break;
    case Param::mask: put_string(v.mask); break;
    case Param::spread: *static_cast<double *>(param) = v.spread; break;
    case Param::key: *static_cast<f0r_param_color_t *>(param) = v.key; break;
    case Param::keying: *static_cast<double *>(param) = v.keying ? 1.0 : 0.0; break;
  }
}

double frame_progress(const PluginKind &kind, const Values &v, double time) {
  double t = v.progress_set ? v.progress : time;
  // This has to come before the clamp, which would pass NaN through because all its comparisons
  // are false.
  if (std::isnan(t)) {
    warn_once(std::string(kind.name) + ": progress is not a number; using 0");
    return 0;
  }
  return std::clamp(t, 0.0, 1.0);  // before the start is A, past the end B
}

void warn_once(const std::string &line, const std::string &key) {
  static std::mutex lock;
  static auto *said = new std::set<std::string>;  // never freed: hosts unload plug-ins late
  // Held across the print too, so the test, the insertion and the output are one step when several
  // threads warn.
  std::lock_guard<std::mutex> hold(lock);
  // After 256 different keys nothing new is stored or printed, which bounds the memory. The size
  // is tested first, so a full set does not grow; insert reports true only for a key not seen
  // before.
  if (said->size() < 256 && said->insert(key.empty() ? line : key).second) std::fprintf(stderr, "%s\n", line.c_str());
}

// The blocks run in a fixed order where it matters: stride reads the block size that tile has just
// set. In each block a refused value leaves or selects the default, so the caller gets a full
// result and no error.
Resolved resolve(const PluginKind &kind, const qel::Module &module, const Values &v, int width, int height) {
  Resolved r;
  qel::Settings &s = r.settings;
  s.effect = module.find(kind.effect);
  s.depth = 32;
  const std::string who = std::string(kind.name) + ": ";
  // Only parameters the plugin offers are looked at, so an unused field neither warns nor
  // overwrites an option that belongs to another parameter.
  auto has = [&](Param p) { return std::find(kind.params.begin(), kind.params.end(), p) != kind.params.end(); };

  if (has(Param::pattern)) {
    const int option = qel::wipe_pattern_option(v.pattern);
    if (option < 0)
      warn_once(who + "pattern '" + v.pattern + "' is not " + qel::wipe_pattern_list(", ", " or ") + "; using blinds");
    else
      s.option = option;
  }
  if (has(Param::band)) {
    // Bands of the row wipe are measured down the frame, the others across it. A band of 0.1 on a
    // 1280 x 720 frame is 72 pixels by rows and 128 by columns; a tiny fraction that rounds to 0
    // is raised to 1.
    const int across = qel::effect_kind(kind.effect) == qel::EffectKind::row_wipe ? height : width;
    if (!is_fraction(v.band))
      warn_once(who + "band " + show(v.band) + " is not a fraction 0 ... 1 of the frame; using 16 pixels", who + "band");
    else if (v.band > 0)
      s.block_size = std::clamp(static_cast<int>(std::lround(v.band * across)), 1, 32767);
  }
  if (has(Param::tile)) {
    if (!is_fraction(v.tile))
      warn_once(who + "tile " + show(v.tile) + " is not 0 ... 1 (pixels / 180); using 8 pixels", who + "tile");
    else
      s.block_size = static_cast<int>(std::lround(v.tile * 180));  // 0: the library's 8
  }
  if (has(Param::stride)) {
    // A stride is checked against the real tile side, so the 0 that stands for the default has to
    // become 8 first.
    const int tile = s.block_size == 0 ? 8 : s.block_size;
    int prime = 0;
    const char *first = v.stride.data(), *last = first + v.stride.size();
    const auto [end, error] = std::from_chars(first, last, prime);
    // The whole text must be a number: "7x" stops before the end, and digits too large for an int
    // report an error, so both are treated as words.
    const bool number = error == std::errc() && end == last && !v.stride.empty();
    if (v.stride == "random") {
      s.option = 0;  // drawn by the first InitEffect, then kept for the transition
    } else if (tile > 1) {
      // A tile of 1 pixel does not get here: it has one position and so no order to choose. The
      // local option keeps a refused stride out of the settings.
      int option = 0;
      const qel::Status st = number ? qel::stride_option(prime, tile, option) : qel::Status();
      // `number` is tested again because a text that is no number leaves only a placeholder
      // status, which says nothing about the stride.
      if (number && st.ok()) {
        s.option = option;
      } else {
        if (v.stride != "auto") {
          // The host library's own words for a number it refuses.
          const std::string why = number ? st.message() : "'" + v.stride + "' is not auto, random or a prime";
          warn_once(who + "stride: " + why + "; using auto");
        }
        (void)qel::stride_option(qel::auto_stride(tile), tile, s.option);
      }
    }
  }
  if (has(Param::mask)) {
    const auto &names = qel::builtin_mask_names();
    // Built-in names win over files: a picture called just like one has to be given with a
    // directory, as in ./linear.
    if (std::find(names.begin(), names.end(), v.mask) != names.end()) {
      r.mask = qel::builtin_mask(v.mask, width, height);
    } else {
      qel::GreyPicture file;
      std::vector<std::string> notes;  // an animated picture's first frame is used, as it should be
      qel::Status st = imageio::load_mask(v.mask, file, notes);
      if (st.ok()) {
        r.mask = imageio::scaled(file, width, height);
      } else {
        warn_once(who + st.message() + "; using the linear mask");
        r.mask = qel::builtin_mask("linear", width, height);
      }
    }
  }
  if (has(Param::spread)) {
    // 256 / 1024 is the 0.25 the warning names. A valid fraction is scaled the same way, and 0
    // becomes 1, the smallest spread passed on.
    int spread = 256;
    if (!is_fraction(v.spread))
      warn_once(who + "spread " + show(v.spread) + " is not 0 ... 1 (spread / 1024); using 0.25", who + "spread");
    else
      spread = std::max(1, static_cast<int>(std::lround(v.spread * 1024)));
    (void)qel::spread_option(spread, s.option);
  }
  if (has(Param::key)) {
    // Negative values and NaN fail the comparison and become 0, and values above 1 are capped, so
    // a channel cannot spill into its neighbour's bits. Rounding takes 0.5 to 128.
    auto channel = [](float c) { return static_cast<uint32_t>(std::lround((c >= 0 ? std::min(c, 1.0f) : 0.0f) * 255)); };
    s.key_rgb = channel(v.key.r) << 16 | channel(v.key.g) << 8 | channel(v.key.b);
    r.keying = v.keying;
  }
  return r;
}

}  // namespace qel_frei0r
