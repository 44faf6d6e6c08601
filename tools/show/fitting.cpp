// fitting.cpp - the fitting rule with its note, and the resampling.
#include "fitting.h"

#include "fitted.h"

namespace show {

namespace {
// Decides from the dimensions alone whether a picture of another size may enter the show, and
// separately resamples its pixels to that size.
std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }
}  // namespace

qel::Status Fitting::admit(const std::string &name, const std::string &target, int pw, int ph,
                           std::vector<std::string> &notes) const {
  if (pw == width && ph == height) return {};
  // The refusal returns before the note is added, so notes only gains an entry for a picture that
  // may be resized.
  if (no_scale)
    return qel::Status::error(name + " is " + size_text(pw, ph) + " but " + target + " is " + size_text(width, height) +
                              " (--no-scale)");
  notes.push_back(name + " is " + size_text(pw, ph) + "; fitted to " + size_text(width, height) + " (" +
                  qel::fit_name(fit) + ")");
  return {};
}

qel::Picture Fitting::fitted(const qel::Picture &p) const { return imageio::fitted(p, fit, width, height, background); }

void Fitting::fit_in_place(qel::Picture &p) const {
  // A picture already at the show's size is neither resampled nor copied.
  if (p.width != width || p.height != height) p = fitted(p);
}

}  // namespace show
