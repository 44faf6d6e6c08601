// host_path.h - what a frame costs where users meet the library: the C++
// host's loop with R, G, B out, and a frei0r plugin's own entry point, each
// against the bare library work for the same frame plus one memcpy of the
// front end's output frame (the R, G, B frame; the RGBA frame for frei0r).
#pragma once

#include <string>
#include <vector>

namespace bench {

struct HostPathRow {
  std::string front_end, effect;
  int width = 0, height = 0, depth = 0;
  double ms = -1;        // the front end's time per frame, median of the repeats
  double floor_ms = -1;  // library work for the frame + one memcpy of its output frame, likewise
  static constexpr double kTarget = 1.5;

  double ratio() const { return ms >= 0 && floor_ms > 0 ? ms / floor_ms : -1; }
  bool met() const { return ratio() >= 0 && ratio() <= kTarget; }
};

struct HostPathRun {
  std::vector<std::pair<int, int>> sizes;  // width, height
  int repeats = 5;
  std::string module;      // the effect module the host library loads
  std::string frei0r_dir;  // where qel_<effect>.so lie; empty: no frei0r rows
};

// Every row for every size, depth and effect; empty, with `why`, without the
// host library or its module.
std::vector<HostPathRow> host_paths(const HostPathRun &run, std::string &why);

}  // namespace bench
