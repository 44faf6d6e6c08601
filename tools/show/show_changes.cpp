// show_changes.cpp - each change's settings and effect.
#include "show_changes.h"

#include "qel/catalog.h"
#include "show_defaults.h"
#include "show_items.h"

namespace show {

namespace {

// Drops the command line's settings that the change's effect does not take:
// --pattern for a show that also dissolves applies to its wipes.
void keep_fitting(const std::string &effect, ChangeSpec &c, const ChangeSpec &line) {
  // Each test looks at `line`, the change's own settings, as well as the effect: only a value that
  // came from the defaults is dropped. One written on the line stays even where the effect does
  // not take it.
  const qel::EffectKind kind = qel::effect_kind(effect);
  const bool wipe = kind == qel::EffectKind::column_wipe || kind == qel::EffectKind::row_wipe;
  const bool fade = kind == qel::EffectKind::mask_fade;
  if (!wipe && line.pattern.empty()) c.pattern.clear();
  if (kind != qel::EffectKind::stride_dissolve && !line.stride) c.stride.reset();
  if (!fade && !line.spread) c.spread.reset();
  if (!fade && line.mask.empty()) c.mask.clear();
  if (!fade && line.key.empty()) c.key.clear();
}

}  // namespace

Status plan_changes(const qel::Module &module, const ShowRequest &o, EffectChoice &choice, ShowInput &in) {
  const std::vector<ShowLine> &lines = o.lines;
  // A change lies between two neighbours, so n lines make n - 1 changes and the last line's `next`
  // is not used. Writing i + 1 on the left keeps an empty list from wrapping below zero.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    ChangeSpec c = o.defaults;
    if (lines[i].next.duration && lines[i].next.transition)
      return Status::error(where_of(o, i) + "duration (time units) and transition (seconds) both set the change's length; give one");
    // Without this, a default length in seconds would stand beside the line's own in time units.
    if (lines[i].next.duration) c.transition.reset();
    c.merge(lines[i].next);
    choice.choose(module, static_cast<int>(i), c);
    // Needs the effect settled by the choice above, and comes before the stride is chosen so that
    // a default stride is dropped only for other effects.
    keep_fitting(c.effect, c, lines[i].next);
    if (qel::effect_kind(c.effect) == qel::EffectKind::stride_dissolve) choice.choose_stride(c);
    if (!c.transition && !c.duration && !o.own_length) c.transition = kDefaultTransition;
    // `changes` and `where` grow together, one entry per change, so an index means the same change
    // in both.
    in.changes.push_back(c);
    in.where.push_back(lines[i].line ? o.show_file + " line " + std::to_string(lines[i].line)
                                     : "the change from " + file_name(lines[i].path) + " to " + file_name(lines[i + 1].path));
  }
  return {};
}

}  // namespace show
