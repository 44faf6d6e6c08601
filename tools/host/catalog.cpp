// catalog.cpp - the one table of effects, parameters, defaults, patterns,
// eases and masks.
#include "qel/catalog.h"

#include <iterator>

namespace qel {

// Builds one static table of effect records on first use and answers lookups over it by linear
// search. Names resolve to kinds, kinds to records, and records to parameters with their defaults
// and ranges; eases have a smaller table of the same sort. effect_info and ease_name fall back to
// a fixed entry when nothing matches, so the order of the records carries meaning. A pointer from
// find_parameter points into the table, which is not changed once built, so it stays valid after
// the call.
std::string DefaultValue::text() const {
  switch (kind) {
    case Kind::number: return std::to_string(number);
    case Kind::word: return word;
    default: return "random";
  }
}

std::string Range::text() const { return std::to_string(lowest) + " ... " + std::to_string(highest); }

namespace {

DefaultValue number(int n) { return {DefaultValue::Kind::number, n, {}}; }
DefaultValue word(const char *w) { return {DefaultValue::Kind::word, 0, w}; }
DefaultValue drawn() { return {}; }

// The EffectKind::unknown record has to stay last, because effect_info falls back to the table's
// back().
std::vector<EffectInfo> build_catalog() {
  const std::string patterns = join_names(pattern_names(), "|", nullptr);
  // The default is the first wipe pattern, so reordering kWipePatterns changes it.
  const ParameterInfo pattern{"pattern", patterns, word(kWipePatterns[0]), {}, {}};
  // The library's defaults for a block size or duration of 0; either field
  // takes any 16-bit count.
  const Range field{0, kLargestField};
  auto band = [&](int pixels) { return ParameterInfo{"block-size", "N", number(pixels), {}, field}; };
  auto duration = [&](int units) { return ParameterInfo{"duration", "N", number(units), {}, field}; };
  const Range spread{kSmallestSpread, kLargestSpread};
  return {
      {"LRScroll", EffectKind::column_wipe, "bands of TO grow across FROM, column by column",
       {pattern, band(16), duration(45)}},
      {"TBScroll", EffectKind::row_wipe, "bands of TO grow down over FROM, row by row", {pattern, band(16), duration(45)}},
      {"PercentDot", EffectKind::ordered_dissolve, "4 x 4 tiles, 16 steps over 45 time units", {}},
      {"RandomDot", EffectKind::stride_dissolve, "square tiles, one position of every tile per step",
       {{"block-size", "N", number(8), "at most " + std::to_string(kLargestDissolveTile), field},
        {"stride", "PRIME", drawn(), {}, Range{2, kLargestStride}},
        duration(45)}},
      {"MaskFade", EffectKind::mask_fade, "TO fades in over FROM in the order of a grey mask, with a colour key",
       {{"mask", "M", word(builtin_mask_names().front().c_str()), {}, {}},
        {"spread", std::to_string(spread.lowest) + ".." + std::to_string(spread.highest), number(256), {}, spread},
        {"key", "RRGGBB", word("FF00FF"), {}, {}},
        duration(60)}},
      // An effect of a newer library: the record's fields, raw.
      {"", EffectKind::unknown, "an effect this host does not know",
       {{"block-size", "N", number(0), {}, field}, {"duration", "N", number(0), {}, field}}},
  };
}

}  // namespace

const std::vector<EffectInfo> &effect_catalog() {
  // Initialised once, on the first call, even if several threads arrive together.
  static const std::vector<EffectInfo> catalog = build_catalog();
  return catalog;
}

const EffectInfo &effect_info(EffectKind kind) {
  for (const EffectInfo &e : effect_catalog())
    if (e.kind == kind) return e;
  return effect_catalog().back();
}

// Matching is exact and case-sensitive: "lrscroll" does not find LRScroll and gives
// EffectKind::unknown.
EffectKind effect_kind(std::string_view name) {
  for (const EffectInfo &e : effect_catalog())
    if (!e.name.empty() && e.name == name) return e.kind;
  return EffectKind::unknown;
}

// Returns null when the effect has no such word. A kind without a record is searched as the
// unknown one, so "duration" is still found for it.
const ParameterInfo *find_parameter(EffectKind kind, std::string_view word) {
  for (const ParameterInfo &p : effect_info(kind).parameters)
    if (p.word == word) return &p;
  return nullptr;
}

// Range{} covers two cases alike: the effect lacks the parameter, or has it without a range, as
// with "pattern" or "key".
Range parameter_range(EffectKind kind, std::string_view word) {
  const ParameterInfo *p = find_parameter(kind, word);
  return p && p->range ? *p->range : Range{};
}

const std::vector<EaseInfo> &ease_catalog() {
  static const std::vector<EaseInfo> eases = {
      {"linear", Ease::linear}, {"in", Ease::in}, {"out", Ease::out}, {"in-out", Ease::in_out}};
  return eases;
}

// out is written only on a match, so a caller's preset survives a false return.
bool parse_ease(std::string_view name, Ease &out) {
  for (const EaseInfo &e : ease_catalog())
    if (name == e.name) {
      out = e.ease;
      return true;
    }
  return false;
}

const char *ease_name(Ease ease) {
  for (const EaseInfo &e : ease_catalog())
    if (e.ease == ease) return e.name;
  // An ease outside the table is named as the first entry, "linear".
  return ease_catalog().front().name;
}

std::vector<std::string> pattern_names() { return {std::begin(kWipePatterns), std::end(kWipePatterns)}; }

std::vector<std::string> ease_names() {
  std::vector<std::string> out;
  for (const EaseInfo &e : ease_catalog()) out.emplace_back(e.name);
  return out;
}

const std::vector<std::string> &mask_names() { return builtin_mask_names(); }

// last_word, if not null, replaces the separator before the final name: a, b, c with ", " and " or
// " gives "a, b or c". A single name gets neither, and an empty list gives an empty string.
std::string join_names(const std::vector<std::string> &names, const char *separator, const char *last_word) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() && last_word ? last_word : separator) + names[i];
  return s;
}

}  // namespace qel
