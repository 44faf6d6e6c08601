// options.h - qel-view's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qel/status.h"

namespace view {

using qel::Status;

struct Options {
  std::vector<std::string> inputs;  // pictures, or one folder
  std::string effects;              // -e: a list, "random", or empty (every effect in turn)
  std::string pattern, mask, fit = "contain", background, sort = "name", seed, module;
  std::optional<int> block_size, stride, spread;
  double hold = 0, transition = 0;  // seconds; set from the show's defaults
  int width = 960, height = 540;    // the window's first size
  bool full_screen = false, shuffle = false, loop = false, help = false, version = false;
  bool stats = false;  // each change's frames and their cost on stderr
  // Deterministic mode, for tests: every frame of a change is given this
  // many time units, and after each frame (and each picture shown whole)
  // the viewer says so on stdout and waits for a line on stdin.
  std::optional<double> lockstep;
};

Status parse_args(int argc, char **argv, Options &o);
std::string usage();

}  // namespace view
