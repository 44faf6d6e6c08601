// playlist.h - the pictures a viewer shows, in the order it shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qel/status.h"

namespace view {

using qel::Status;

enum class SortBy { name, date };

// The inputs as given: picture files, or a single folder, whose picture
// files (PNG, JPEG, WebP, GIF by their names) are taken in name order or
// by the date each was taken (EXIF, else the file's modification time).
// Hidden files and other names are passed over. `shuffle` mixes the order,
// from `seed` when given.
Status make_playlist(const std::vector<std::string> &inputs, SortBy sort, bool shuffle,
                     std::optional<uint64_t> seed, std::vector<std::string> &out);

// The sort key of a picture file by date: its EXIF date, else its
// modification time, both as "YYYY:MM:DD HH:MM:SS".
std::string date_key(const std::string &path);

}  // namespace view
