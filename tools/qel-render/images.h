// images.h - reading pictures and masks, and scaling them to a common size.
#pragma once

#include <string>

#include "qel/picture.h"
#include "qel/status.h"

namespace render {

using qel::Status;

// A picture file (PNG, JPEG, BMP, TGA, and whatever else stb_image reads),
// flattened to R, G, B. `role` names it in messages ("FROM", "TO").
Status load_picture(const std::string &path, const std::string &role, qel::Picture &out);
// A grey picture: one channel, grey with alpha, or colour with R = G = B
// everywhere; a colour picture is refused.
Status load_mask(const std::string &path, qel::GreyPicture &out);

// Resampled to w x h (Catmull-Rom up, Mitchell down).
qel::Picture scaled(const qel::Picture &in, int w, int h);
qel::GreyPicture scaled(const qel::GreyPicture &in, int w, int h);

}  // namespace render
