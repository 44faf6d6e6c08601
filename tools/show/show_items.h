// show_items.h - a show's first stages: its items probed (which are clips,
// their size, length and rate; the show's frame rate), then decoded, each
// picture and clip through the fitting stage to the show's size.
#pragma once

#include <string>
#include <vector>

#include "engine.h"
#include "fitting.h"
#include "formats.h"
#include "make_show.h"
#include "source.h"

namespace show {

struct ProbedItem {
  bool clip = false;
  ClipInfo info;  // a clip's
};

// "show.txt line 3: " for a show file's line, "" for a list.
std::string where_of(const ShowRequest &request, size_t item);
// The item's file name, for notes and messages.
std::string file_name(const std::string &path);

// Probe: every clip's info; the show's rate is the one asked for, else the
// first video clip's (at most 120), else 30; at most 50 for a GIF.
Status probe_items(const ShowRequest &request, render::Format format, std::vector<ProbedItem> &items, double &fps);

// Decode and fit: the pictures upright and the clips opened at `fps`, all
// brought to the show's size (the request's, or the first item's) into
// in.pictures, in.clips and in.holds; `fitting` is the show's. A still that
// moves is left upright at its own size, for the move stage. With `draw`,
// only the items it marks: the others are planned and never drawn (a
// picture left 0 x 0, a clip known by its probe alone), and nothing of them
// is read but the first item's size where the request gives none.
Status decode_items(const ShowRequest &request, const std::vector<ProbedItem> &items, double fps, ShowInput &in,
                    Fitting &fitting, std::vector<std::string> &notes, const std::vector<bool> *draw = nullptr);

}  // namespace show
