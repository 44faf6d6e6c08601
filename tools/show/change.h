// change.h - one change of a show: its effect and the settings it is played
// with, as the user wrote them, turned into the host's record settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decode.h"
#include "qel/module.h"
#include "qel/picture.h"
#include "qel/transition.h"

namespace show {

using qel::Status;

// Each field unset unless the user (or the effect choice) gave it.
struct ChangeSpec {
  std::string effect;  // a name or index; empty: the show's effect choice decides
  std::string pattern, mask, key, ease;
  std::optional<int> block_size, duration, option, stride, spread;
  std::optional<double> transition;  // seconds

  // Fields of `over` replace this one's where `over` gives them.
  void merge(const ChangeSpec &over);
};

// The record's settings for `spec` (whose effect is set), refusing a setting
// that does not fit the effect. `flag` spells a setting's name in messages as
// the user wrote it: "--" for the command line, "" for a show file.
Status resolve_settings(const qel::Module &module, const ChangeSpec &spec, int depth, const std::string &flag,
                        qel::Settings &out);

// MaskFade's mask for `spec` at this size: a built-in name or a grey picture
// file, stretched to the frame (a mask has no background). `notes` receives
// what the user should know.
Status load_change_mask(const std::string &name_or_file, int width, int height, qel::GreyPicture &out,
                        std::vector<std::string> &notes, const imageio::Limits &limits = {});
bool is_builtin_mask(const std::string &name);

// A colour as RRGGBB (or #RRGGBB, 0xRRGGBB) into 0xRRGGBB; `what` names the
// setting in the refusal.
Status parse_colour(const std::string &what, const std::string &text, uint32_t &out);

// A colour key that no pixel of `to` matches at this depth, as 0xRRGGBB, so
// that a photo's own colours are never taken for the key; false if every
// colour of the layout occurs.
bool unused_key(const qel::Picture &to, int depth, uint32_t &key_rgb);

}  // namespace show
