// show_changes.h - a show's changes: each one's settings from the command
// line's and its line's, its effect chosen (in turn, from a list or at
// random), its length in seconds or in the effect's own time units.
#pragma once

#include "choice.h"
#include "engine.h"
#include "make_show.h"

namespace show {

// Fills in.changes and in.where, one per pair of items.
Status plan_changes(const qel::Module &module, const ShowRequest &request, EffectChoice &choice, ShowInput &in);

}  // namespace show
