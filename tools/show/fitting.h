// fitting.h - the show's fitting stage: every picture and every clip frame
// is brought to the show's size here, by the host's fitting rule, and only
// here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qel/fit.h"
#include "qel/picture.h"
#include "qel/status.h"

namespace show {

struct Fitting {
  qel::Fit fit = qel::Fit::contain;
  int width = 0, height = 0;  // the show's size
  uint32_t background = 0;    // 0xRRGGBB around a contained picture
  bool no_scale = false;      // refuse to resize instead

  // Whether `name`, of pw x ph, may come to the show's size: a note in
  // `notes` when it is resized, a refusal under no_scale naming `target`.
  qel::Status admit(const std::string &name, const std::string &target, int pw, int ph,
                    std::vector<std::string> &notes) const;
  // `p` at the show's size (unchanged when it has it).
  qel::Picture fitted(const qel::Picture &p) const;
  void fit_in_place(qel::Picture &p) const;
};

}  // namespace show
