// params.h - the frei0r parameters of the five plugins, and what they turn
// into for the host library.
//
// frei0r hosts hand doubles over as they are (MLT) or within 0 ... 1
// (GStreamer), so every number is a fraction; names (pattern, stride, mask)
// are strings. A value that cannot be used falls back to its default, and
// the plugin says so once on stderr: a video editor must never crash on a
// typing error in a project file.
#pragma once

#include "f0r.h"

#include <string>
#include <vector>

#include "qel/catalog.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace qel_frei0r {

enum class Param { progress, pattern, band, tile, stride, mask, spread, key, keying };

// One plugin: the library effect it runs and the parameters it offers, in
// frei0r's index order.
struct PluginKind {
  const char *effect;       // the library's name for it, "LRScroll"
  const char *name;         // plugin info name; GStreamer's element is frei0r-mixer-<name>
  const char *explanation;  // one line for the host's list
  std::vector<Param> params;
};
const PluginKind &plugin_kind(int effect_index);  // 0 ... 4, the library's order

f0r_param_info_t param_info(Param p);

// A default of the host catalog: a word, a number, or a colour (RRGGBB).
std::string default_word(qel::EffectKind kind, const char *word);
int default_number(qel::EffectKind kind, const char *word);
f0r_param_color_t default_colour(qel::EffectKind kind, const char *word);

// The values a host has set (or the defaults). Strings are owned here, so
// the pointers get_param_value hands out stay valid until the next set.
// The defaults are the host catalog's, in frei0r's terms.
struct Values {
  double progress = 0;
  bool progress_set = false;  // until then `time` drives the transition
  std::string pattern = default_word(qel::EffectKind::column_wipe, "pattern");
  double band = 0;            // 0: the library's 16 pixels
  double tile = default_number(qel::EffectKind::stride_dissolve, "block-size") / 180.0;  // tile side / 180
  std::string stride = "auto";
  std::string mask = default_word(qel::EffectKind::mask_fade, "mask");
  double spread = default_number(qel::EffectKind::mask_fade, "spread") / 1024.0;  // spread / 1024
  f0r_param_color_t key = default_colour(qel::EffectKind::mask_fade, "key");
  bool keying = false;
};

// Stores the host's value for `p` (frei0r's param pointer: double*, char**,
// f0r_param_color_t*). Returns true when anything but progress changed, so
// that the transition must be planned again.
bool set_value(Values &v, Param p, const void *param);
// Writes the value for `p` into the host's pointer (for a string: the char*).
void get_value(const Values &v, Param p, void *param);

// What the values give for a frame of width x height: settings for
// qel::ViewTransition::prepare, the mask (MaskFade) and whether the key applies. Values that
// cannot be used are replaced by their defaults, each reported once on
// stderr under the plugin's name.
struct Resolved {
  qel::Settings settings;
  qel::GreyPicture mask;
  bool keying = false;
};
Resolved resolve(const PluginKind &kind, const qel::Module &module, const Values &v, int width, int height);

// The progress of a frame: the host's progress once it set one, else the
// first second of `time` (MLT's time counts from the transition's start, so
// an unanimated mix still plays).
double frame_progress(const PluginKind &kind, const Values &v, double time);

// One line on stderr, once per `key` (the line itself when empty): hosts set
// parameters on every frame. A number's warnings share one key per
// parameter, since an animated value would make a new line every frame; a
// name's are keyed on the line, so each wrong path is reported once.
void warn_once(const std::string &line, const std::string &key = "");

}  // namespace qel_frei0r
