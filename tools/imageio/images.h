// images.h - reading pictures and masks as the renderer uses them.
#pragma once

#include <string>
#include <vector>

#include "qel/picture.h"
#include "decode.h"
#include "qel/status.h"
#include "resample.h"

namespace imageio {

using qel::Status;

// A file's bytes: a regular file of at most `largest` bytes only (a device
// or a FIFO named by mistake, or on purpose, would block or feed without
// end; a FIFO's open does not wait for a writer); `role` names it in
// messages ("cannot read ROLE PATH: why").
constexpr long long kLargestFile = 1ll << 30;
Status read_file(const std::string &path, const std::string &role, std::vector<uint8_t> &bytes,
                 long long largest = kLargestFile);

// A picture file (PNG, JPEG, WebP, GIF), upright (a JPEG's EXIF orientation
// applied), flattened to R, G, B: alpha is laid over black. `role` names it
// in messages ("FROM", "TO"); `notes` receives what the user should know
// (the first frame of an animation was taken).
Status load_picture(const std::string &path, const std::string &role, qel::Picture &out,
                    std::vector<std::string> &notes, const Limits &limits = {});
// A grey picture: grey, or colour with R = G = B everywhere (alpha laid over
// black as above); a colour picture is refused.
Status load_mask(const std::string &path, qel::GreyPicture &out, std::vector<std::string> &notes,
                 const Limits &limits = {});

}  // namespace imageio
