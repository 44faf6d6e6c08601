// frame_at_support.h - the transitions the frame-at tests run, and their
// pictures.
#pragma once

#include <string>
#include <vector>

#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace frame_at_test {

struct Case {
  std::string name;
  int effect = 0, option = 0, block_size = 0, duration = 0;
  int width = 37, height = 23;
  qel::Settings settings(int depth) const {
    qel::Settings s;
    s.effect = effect, s.option = option, s.block_size = block_size, s.duration = duration, s.depth = depth;
    return s;
  }
};

// Every pattern of every effect, small.
std::vector<Case> all_patterns();

struct Pictures {
  qel::Picture from, to;
  qel::GreyPicture mask;
  Pictures(int width, int height, const std::string &mask_name = "radial", bool key_holes = false)
      : from(qel::builtin_picture("from", width, height)),
        to(qel::builtin_picture("to", width, height, key_holes)),
        mask(qel::builtin_mask(mask_name, width, height)) {}
};

// TO in the frame of `depth`, with FROM wherever TO holds the key colour.
qel::FrameBuffer keyed_to(const Pictures &p, int depth, uint32_t key_rgb);

}  // namespace frame_at_test
