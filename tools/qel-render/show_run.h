// show_run.h - a show from the command line: three or more pictures, or a
// show file, each change a transition, into any animated output.
#pragma once

#include "options.h"
#include "qel/fit.h"
#include "qel/module.h"
#include "qel/picture.h"

namespace render {

// True when the options ask for a show rather than one transition.
bool is_show(const Options &o);
// Renders it; `code` receives the exit status (2 bad input, 1 writing).
Status run_show(const qel::Module &module, const Options &o, int &code);

// The two-picture form's animation: a show of FROM and TO (decoded and
// fitted), each held before and after the one change. `sparse_changes`:
// its effect dissolves (a hint for WebP).
Status run_pair_show(const qel::Module &module, const Options &o, const qel::Picture &from, const qel::Picture &to,
                     bool sparse_changes, int &code);

// --fit and --background, checked.
Status fit_options(const Options &o, qel::Fit &fit, uint32_t &background);
// A picture brought to the output's size by the fitting rule, with a note
// when it was resized (refused under --no-scale, naming `target`'s size).
Status fit_picture(const Options &o, const std::string &role, const std::string &target, qel::Picture &p, int w, int h);

}  // namespace render
