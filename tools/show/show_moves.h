// show_moves.h - the show's move stage, after decoding and fitting: every
// still that moves becomes an item that plays as a clip does, each frame
// drawn through its window from the picture's pyramid (moving_still.h).
#pragma once

#include <cstddef>

#include "choice.h"
#include "engine.h"
#include "fitting.h"
#include "make_show.h"
#include "qel/motion.h"

namespace show {

// Item i's move: the request's, with its line's own settings; none for a
// clip.
qel::Move move_of(const ShowRequest &request, size_t item, bool clip);

// Each still whose move is not none, left upright and unfitted in
// in.pictures by the decode stage, into in.clips as a moving still; auto's
// choice made for its shape and turn (`choice` tosses the seeded coin).
Status move_items(const ShowRequest &request, EffectChoice &choice, const Fitting &fitting, ShowInput &in);

}  // namespace show
