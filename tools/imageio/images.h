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

// A picture file (PNG, JPEG, WebP, GIF), upright (a JPEG's EXIF orientation
// applied), flattened to R, G, B: alpha is laid over black. `role` names it
// in messages ("FROM", "TO"); `notes` receives what the user should know
// (the first frame of an animation was taken).
// A file's bytes: a regular file of at most 1 GiB only (a device or a FIFO
// named by mistake would block or feed without end); `role` names it in
// messages ("cannot read ROLE PATH: why").
Status read_file(const std::string &path, const std::string &role, std::vector<uint8_t> &bytes);

Status load_picture(const std::string &path, const std::string &role, qel::Picture &out,
                    std::vector<std::string> &notes, const Limits &limits = {});
// A grey picture: grey, or colour with R = G = B everywhere (alpha laid over
// black as above); a colour picture is refused.
Status load_mask(const std::string &path, qel::GreyPicture &out, std::vector<std::string> &notes,
                 const Limits &limits = {});

}  // namespace imageio
