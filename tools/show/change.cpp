// change.cpp - a change's settings as the user wrote them, checked against
// its effect and turned into the record's.
#include "change.h"

#include <errno.h>
#include <sys/stat.h>

#include <vector>

#include "images.h"
#include "qel/catalog.h"

namespace show {

// Combines partly filled change specs, checks them against the chosen effect and turns them into
// the numbers of a record. An empty string or empty optional means "not given" throughout: merge
// lets such a field leave the earlier value alone, so a later layer can replace a setting but not
// clear it, and resolve_settings refuses a misfit only where something was given. Loading a mask
// and searching for a free key are separate calls, since they need a frame size or a finished
// picture. Failures come back as a Status, its text quoting what the user typed.
void ChangeSpec::merge(const ChangeSpec &o) {
  auto text = [](std::string &into, const std::string &from) {
    if (!from.empty()) into = from;
  };
  text(effect, o.effect), text(pattern, o.pattern), text(mask, o.mask), text(key, o.key), text(ease, o.ease);
  auto number = [](auto &into, const auto &from) {
    if (from) into = from;
  };
  number(block_size, o.block_size), number(duration, o.duration), number(option, o.option);
  number(stride, o.stride), number(spread, o.spread), number(transition, o.transition);
}

// Writes `out` only on success. One prefix at most is stripped, so "#FF8000" and "0xFF8000" both
// leave FF8000, while "#0xFF8000" fails on its length and its x.
Status parse_colour(const std::string &what, const std::string &text, uint32_t &out) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
  unsigned value = 0;
  // Length is judged once here; the loop can only turn the flag false. Overlong text may wrap the
  // unsigned value, which does no harm as it is then never stored.
  bool digits = hex.size() == 6;
  for (char c : hex) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) digits = false;
    value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
  }
  if (!digits) return Status::error(what + " expects a colour as RRGGBB (six hex digits), got '" + text + "'");
  out = value;
  return {};
}

// Fills `s` as it goes, so after an error it may be half set. key_rgb is written only when a key
// was given, leaving the caller's value otherwise.
Status resolve_settings(const qel::Module &module, const ChangeSpec &c, int depth, const std::string &flag,
                        qel::Settings &s) {
  const int effect = module.find(c.effect);
  if (effect < 0) return Status::error("unknown effect '" + c.effect + "'");
  const std::string &name = module.effects()[static_cast<size_t>(effect)];
  const qel::EffectKind kind = qel::effect_kind(name);
  s.effect = effect;
  s.depth = depth;
  s.block_size = c.block_size.value_or(0);
  s.duration = c.duration.value_or(0);
  s.option = c.option.value_or(0);
  const std::string ease = c.ease.empty() ? qel::ease_names().front() : c.ease;
  if (!qel::parse_ease(ease, s.ease))
    return Status::error("unknown " + flag + "ease '" + ease + "'; use " + qel::join_names(qel::ease_names(), ", ", " or "));
  const bool wipe = kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe;
  const bool fade = kind == qel::EffectKind::mask_fade;
  // Pattern, stride and spread are all stored in the one option number, hence the clash with an
  // explicit option. They cannot clash with each other, because each fits a different kind of
  // effect. Mask and key leave the option alone and are checked without this helper.
  auto only = [&](bool given, bool fits, const char *what, const char *who) -> Status {
    if (given && !fits) return Status::error(flag + what + " applies to " + who + " only, not to " + name);
    if (given && c.option) return Status::error(flag + what + " and " + flag + "option both set the option; give one");
    return {};
  };
  if (Status st = only(!c.pattern.empty(), wipe, "pattern", "LRScroll and TBScroll"); !st) return st;
  if (Status st = only(c.stride.has_value(), kind == qel::EffectKind::stride_dissolve, "stride", "RandomDot"); !st) return st;
  if (Status st = only(c.spread.has_value(), fade, "spread", "MaskFade"); !st) return st;
  if (!c.mask.empty() && !fade) return Status::error(flag + "mask applies to MaskFade only, not to " + name);
  if (!c.key.empty() && !fade) return Status::error(flag + "key applies to MaskFade only, not to " + name);
  if (!c.pattern.empty()) {
    s.option = qel::wipe_pattern_option(c.pattern);
    if (s.option < 0)
      return Status::error("unknown " + flag + "pattern '" + c.pattern + "'; use " + qel::wipe_pattern_list(", ", " or "));
  }
  // Needs s.block_size, set above, where 0 stands for a size not given.
  if (c.stride)
    if (Status st = qel::stride_option(*c.stride, s.block_size, s.option); !st)
      return Status::error(flag + "stride: " + st.message());
  if (c.spread)
    if (Status st = qel::spread_option(*c.spread, s.option); !st) return Status::error(flag + "spread: " + st.message());
  if (!c.key.empty())
    if (Status st = parse_colour(flag + "key", c.key, s.key_rgb); !st) return st;
  return {};
}

bool is_builtin_mask(const std::string &name) {
  for (const std::string &builtin : qel::builtin_mask_names())
    if (name == builtin) return true;
  return false;
}

Status load_change_mask(const std::string &name_or_file, int w, int h, qel::GreyPicture &out,
                        std::vector<std::string> &notes, const imageio::Limits &limits) {
  // Built-in names win over a file of the same name in the working directory.
  if (is_builtin_mask(name_or_file)) {
    out = qel::builtin_mask(name_or_file, w, h);
    return {};
  }
  // A bare word that names no file is most likely a mistyped built-in name.
  struct stat info;
  // Only a missing file counts as a mistyped name. A name with a slash, or a stat that fails for
  // another reason, goes on to load_mask.
  if (name_or_file.find('/') == std::string::npos && ::stat(name_or_file.c_str(), &info) != 0 && errno == ENOENT) {
    return Status::error("unknown mask '" + name_or_file + "': not a file, nor one of " +
                         qel::join_names(qel::mask_names(), ", ", nullptr));
  }
  if (Status st = imageio::load_mask(name_or_file, out, notes, limits); !st) return st;
  if (out.width != w || out.height != h) out = imageio::scaled(out, w, h);
  return {};
}

bool unused_key(const qel::Picture &to, int depth, uint32_t &key_rgb) {
  const bool narrow = depth == 16;
  // One flag for each possible pixel value: 65,536 at depth 16, 16,777,216 at any other depth.
  std::vector<bool> used(narrow ? 1u << 16 : 1u << 24);
  for (size_t i = 0; i + 2 < to.rgb.size(); i += 3) {
    const uint8_t r = to.rgb[i], g = to.rgb[i + 1], b = to.rgb[i + 2];
    used[narrow ? qel::rgb_to_565(r, g, b) : (uint32_t{r} << 16 | uint32_t{g} << 8 | b)] = true;
  }
  // From the top, where photos rarely reach: white-ish magentas first.
  for (uint32_t v = static_cast<uint32_t>(used.size()); v-- > 0;) {
    if (used[v]) continue;
    if (!narrow) {
      key_rgb = v;
      return true;
    }
    // The 8-bit colour whose truncating conversion gives this 5-6-5 pixel.
    const uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    // Widens each channel to 0..255, rounding up. If 0xFFFF is used and 0xFFFE is free, the parts
    // 31, 63, 30 become 255, 255, 247, and 247 >> 3 is 30 again.
    const uint32_t r = (r5 * 255 + 30) / 31, g = (g6 * 255 + 62) / 63, b = (b5 * 255 + 30) / 31;
    key_rgb = r << 16 | g << 8 | b;
    return true;
  }
  return false;
}

}  // namespace show
