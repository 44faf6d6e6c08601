// catalog.h - what every front end lists, written once: the effects with
// their parameters and defaults, the wipes' patterns, the eases and the
// built-in masks.
//
// qel-render's --list and help, the Python package, the JavaScript package,
// the frei0r plugins' parameter texts and (checked by a test) the MLT
// descriptions all read these lists, so a name or a default changes here
// alone. A parameter is named by one word ("block-size"); each front end
// spells it its own way (qel-render --block-size, Python block_size, the
// JavaScript blockSize).
//
// The defaults are the library's own (what InitEffect puts in place of 0),
// or the host's (the linear mask, the magenta key), never a front end's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel/transition.h"

namespace qel {

// A default: a whole number, a word ("blinds", "FF00FF"), or none, where the
// library draws a value itself (RandomDot's stride).
struct DefaultValue {
  enum class Kind { number, word, drawn } kind = Kind::drawn;
  int number = 0;
  std::string word;

  std::string text() const;  // "16", "blinds", "random"
};

// The whole numbers a parameter takes, both ends included; front ends check
// and state these (options, show files, property specs, declarations).
struct Range {
  int lowest = 0, highest = 0;
  bool holds(long long n) const { return n >= lowest && n <= highest; }
  std::string text() const;  // "1 ... 32511"
};

struct ParameterInfo {
  std::string word;   // "pattern", "block-size", "duration", "stride", "spread", "mask", "key"
  std::string takes;  // what a user gives, as help shows it: "N", "PRIME", "1..32511", "RRGGBB", ...
  DefaultValue default_value;
  std::string limit;  // a bound worth saying beside the default ("at most 180"), or empty
  std::optional<Range> range;  // for a number: what the record's field takes
};

struct EffectInfo {
  std::string name;   // the library's name; empty for the entry of an effect the host does not know
  EffectKind kind = EffectKind::unknown;
  std::string summary;  // one line: what it draws
  std::vector<ParameterInfo> parameters;  // in the order front ends list them
};

// The five effects in the library's order, then the entry that serves any
// effect the host does not know (block size and duration, raw).
const std::vector<EffectInfo> &effect_catalog();
// The entry of an effect by its kind (EffectKind::unknown: the last entry).
const EffectInfo &effect_info(EffectKind kind);
// One parameter of an effect, or null when the effect does not take it.
const ParameterInfo *find_parameter(EffectKind kind, std::string_view word);
// The range of a numeric parameter of an effect that takes it.
Range parameter_range(EffectKind kind, std::string_view word);

// The eases by name, in the order front ends list them.
struct EaseInfo {
  const char *name;  // "linear", "in", "out", "in-out"
  Ease ease;
};
const std::vector<EaseInfo> &ease_catalog();

// The patterns of the wipes (kWipePatterns) and the built-in masks
// (builtin_mask_names), as name lists.
std::vector<std::string> pattern_names();
std::vector<std::string> ease_names();
const std::vector<std::string> &mask_names();

// "a, b, c or d" (`last_word` " or "), or joined by `separator` throughout
// when `last_word` is null.
std::string join_names(const std::vector<std::string> &names, const char *separator, const char *last_word);

}  // namespace qel
