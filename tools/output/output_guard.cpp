// output_guard.cpp - refusing an output that is one of the inputs.
#include "output_guard.h"

#include "output_file.h"

namespace render {

Status output_spares_inputs(Format format, const std::string &output, int frames, const std::vector<std::string> &inputs) {
  if (output == "-") return {};  // standard output: the shell opened it before any input was read
  const int outputs = format == Format::png_sequence ? frames : 1;
  for (int i = 0; i < outputs; ++i) {
    const std::string path = format == Format::png_sequence ? numbered(output, i) : output;
    for (const std::string &input : inputs)
      if (same_file(path, input))
        return Status::error("output " + path + " is the input " + input + "; writing it would destroy it");
  }
  return {};
}

}  // namespace render
