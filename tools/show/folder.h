// folder.h - a folder of photos and clips as a show: every picture and clip
// in it, in the order of their names or of when they were taken.
#pragma once

#include <string>
#include <vector>

#include "qel/status.h"

namespace show {

using qel::Status;

enum class FolderOrder {
  name,  // IMG_2 before IMG_10: runs of digits compare as numbers
  date,  // by each photo's EXIF date; those without one after, by name
};

// "name" or "date".
bool parse_folder_order(const std::string &word, FolderOrder &out);

// The pictures (known by their first bytes) and clips in `folder`, not in
// its subfolders; hidden files and anything else are passed over, with a
// note saying how many. Refuses a folder of more than 100000 entries.
Status folder_items(const std::string &folder, FolderOrder order, std::vector<std::string> &paths,
                    std::vector<std::string> &notes);

// True for a folder (links followed).
bool is_folder(const std::string &path);

}  // namespace show
