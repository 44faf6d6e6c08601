// render.h - one rendered transition: the host library's call loop feeding an
// output sink, with progress on stderr.
#pragma once

#include <functional>
#include <string>

#include "output.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace render {

struct Job {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;  // MaskFade only
  std::string output;
  Format format = Format::webp;
  int sheet_frames = 0;
  double fps = 30;
  bool quiet = false;
  // Called with every frame (index, R, G, B rows) besides the sink; the demo
  // collects its contact sheets through it.
  std::function<void(int, const uint8_t *)> tap;
};

struct Outcome {
  Status status;
  int exit_code = 0;  // 0 done, 2 bad input, 1 a failure while writing
  int frames = 0;
  uint64_t bytes = 0;
  double seconds = 0;
};

Outcome run(const qel::Module &module, const Job &job);

}  // namespace render
