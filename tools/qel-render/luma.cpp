// luma.cpp - qel-render --luma: the host's luma map rule, written to a file.
#include "luma.h"

#include "change.h"
#include "encode.h"
#include "output_file.h"
#include "qel/catalog.h"
#include "qel/luma_map.h"
#include "report.h"

namespace render {

// Refuses a wrong extension, given pictures or a missing size before drawing, then encodes the
// whole map in memory before the output file is created, so a failed encoding touches no file.
// settings.effect must already be a valid index into the module's effects, as it is used here
// without a check.
Status run_luma(const qel::Module &module, const Options &o, qel::Settings settings) {
  const bool pgm = o.output.ends_with(".pgm");
  if (!pgm && !o.output.ends_with(".png")) return Status::error("--luma writes a .png or a .pgm map, not " + o.output);
  if (!o.pictures.empty()) return Status::error("--luma draws the map from the effect alone; give it no pictures");
  if (!o.size_given) return Status::error("--luma needs the map's size (--size WxH)");
  const int bits = o.bits.value_or(16);
  const qel::EffectKind kind = qel::effect_kind(module.effects()[static_cast<size_t>(settings.effect)]);

  qel::LumaMap map;
  if (kind == qel::EffectKind::mask_fade) {
    // An empty --mask means the catalog's default mask, the same word the help shows.
    const std::string mask =
        o.mask.empty() ? qel::find_parameter(qel::EffectKind::mask_fade, "mask")->default_value.word : o.mask;
    qel::GreyPicture grey;
    std::vector<std::string> said;
    if (Status st = show::load_change_mask(mask, o.width, o.height, grey, said); !st) return st;
    notes(o, said);
    // This map is built from the mask alone; the settings are not passed on, unlike in the branch
    // below.
    map = qel::luma_from_mask(grey);
  } else {
    // Other effects have their map worked out from the module and the settings at the requested
    // size.
    if (Status st = qel::luma_map(module, settings, o.width, o.height, map); !st) return st;
  }

  std::vector<uint8_t> bytes;
  // parse_args admits 8 or 16, so the other branches are the 16-bit ones and take the map's values
  // as they are.
  if (bits == 8) {
    const std::vector<uint8_t> grey = qel::luma_8bit(map);
    if (pgm)
      imageio::encode_pgm(grey.data(), map.width, map.height, bytes);
    else if (Status st = imageio::encode_grey_png(grey.data(), map.width, map.height, bytes); !st)
      return st;
  } else if (pgm) {
    imageio::encode_pgm(map.value.data(), map.width, map.height, bytes);
  } else if (Status st = imageio::encode_grey_png(map.value.data(), map.width, map.height, bytes); !st) {
    return st;
  }
  OutputFile file;
  // Each step runs if the one before it succeeded, so commit is reached after a complete write.
  Status st = file.create(o.output);
  if (st) st = file.write(bytes.data(), bytes.size());
  if (st) st = file.commit();
  if (!st) return st;
  note(o, "wrote " + o.output + ": " + size_text(map.width, map.height) + ", " + std::to_string(map.steps) +
              " steps, " + std::to_string(bits) + "-bit grey");
  return {};
}

}  // namespace render
