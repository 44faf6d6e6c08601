// render.h - one transition's own frames, one per Effect call, fed to a
// sequence or a sheet, with progress on stderr; or its frame at one time.
// (Its animations are a show of the two pictures: show_run.h.)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "output_guard.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"
#include "sink.h"

namespace render {

struct Job {
  qel::Settings settings;
  qel::Picture from, to;
  qel::GreyPicture mask;  // MaskFade only
  std::vector<std::string> inputs;  // the files FROM, TO and the mask came from
  std::string output;
  Format format = Format::webp;
  int sheet_frames = 0;
  double fps = 30;
  std::optional<int> quality;                    // --quality
  bool quiet = false;
  int jobs = 1;  // threads that encode frames, where the output allows
};

struct Outcome {
  Status status;
  int exit_code = 0;  // 0 done, 2 bad input, 1 a failure while writing
  int transition_frames = 0;  // frames the transition produced (FROM included)
  Written written;
  double seconds = 0;
  std::vector<std::string> notes;     // shown unless --quiet
  std::vector<std::string> warnings;  // shown always
};

// The whole transition into job.format (a sequence or a sheet).
Outcome run(const qel::Module &module, const Job &job);
// The single frame at time t (0 ... 1) into a still picture.
Outcome run_still(const qel::Module &module, const Job &job, double t);

}  // namespace render
