// options.h - qel-render's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qel/status.h"

namespace render {

using qel::Status;

struct Options {
  std::vector<std::string> pictures;
  std::string effect, output, module, pattern, mask, key, ease = "linear", demo, format;
  std::optional<int> block_size, duration, option, stride, spread, sheet, jobs, max_pixels, bits;
  std::optional<double> at;
  int depth = 32, width = 320, height = 200;
  double fps = 30, elapsed = 1;
  bool luma = false, list = false, no_scale = false, quiet = false, help = false, version = false;
  // Shows, fitting and output quality.
  std::optional<double> hold, transition;
  std::optional<int> quality, max_frames;
  std::string fit, background, show, seed, audio, sort;
  // Moves on a show's stills.
  std::string motion, motion_ease;
  std::optional<double> zoom;
  bool size_given = false, fps_given = false;
  // Shows in parts: one part (--frames A:B or --segment K/N), or the join
  // of parts (--join PART...); --lossless video.
  std::string frames, segment;
  std::vector<std::string> join;
  bool lossless = false;
};

Status parse_args(int argc, char **argv, Options &o);
std::string usage();

}  // namespace render
