// command_line.h - a command line read argument by argument, the one way
// every program of the host library's reads it: "--name value" and
// "--name=value" alike, numbers checked against their range, each message
// naming the option as the user wrote it.
//
//   qel::CommandLine line(argc, argv);
//   while (line.next()) {
//     if (line.arg() == "--fps") st = line.real(fps, 1, 120);
//     else if (line.arg() == "-o") st = line.value(output);
//     ...
//   }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qel/status.h"

namespace qel {

// `text` as a whole number lo ... hi, or a refusal naming `name`.
Status parse_whole(const std::string &name, const std::string &text, long lo, long hi, int &out);
// `text` as a finite number lo ... hi, or a refusal naming `name`.
Status parse_real(const std::string &name, const std::string &text, double lo, double hi, double &out);

class CommandLine {
 public:
  CommandLine(int argc, char **argv) : args_(argv + 1, argv + argc) {}

  // Moves to the next argument; false past the last.
  bool next();
  // The argument, an option without its "=value".
  const std::string &arg() const { return arg_; }

  // The option's value: after its "=", else the next argument.
  Status value(std::string &into);
  Status whole(std::optional<int> &into, long lo, long hi);
  Status real(double &into, double lo, double hi);
  // A size "WxH", each side lo ... hi.
  Status size(int &width, int &height, int lo, int hi);
  // The next argument when it is a word, not an option (a list that runs
  // up to the next option).
  bool word(std::string &into);

 private:
  std::vector<std::string> args_;
  size_t next_ = 0;
  std::string arg_, inline_value_;
  bool has_inline_ = false;
};

}  // namespace qel
