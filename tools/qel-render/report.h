// report.h - what qel-render says on stderr.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "render.h"

namespace render {

void note(const Options &o, const std::string &text);
void notes(const Options &o, const std::vector<std::string> &texts);
void warning(const std::string &text);
std::string size_text(int w, int h);
// The summary of a run: what was written, how large, how long.
void print_summary(const Options &o, const std::string &path, Format f, const Outcome &r, int w, int h, int depth);

}  // namespace render
