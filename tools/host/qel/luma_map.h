// luma_map.h - an effect as a grey map of when each pixel changes, for the
// editors that play such maps (luma wipes).
//
// The wipes and dissolves copy each pixel of TO once, at one whole step k of
// the transition's totalSteps. Their map holds, for every pixel, the moment
// of that step as a fraction of the whole transition, k / totalSteps, in 16
// bits: ceil(k * 65536 / totalSteps), at most 65535. A luma wipe that shows
// TO wherever position * 65536 >= the map's value (no softness) then shows,
// at position p, exactly the pixels whose step k <= p * totalSteps: the
// library's frame at p, within the one step by which the two clocks round.
//
// MaskFade fades by its mask already: its map is the mask, widened to 16
// bits. Every front end (qel-render --luma, the Python and JavaScript
// packages, the maps the packages install) makes maps by this one rule.
//
//   qel::LumaMap map;
//   if (qel::Status st = qel::luma_map(module, settings, 1920, 1080, map); !st) die(st.message());
//   write(map.value);                          // 16-bit grey, row after row
#pragma once

#include <cstdint>
#include <vector>

#include "qel/module.h"
#include "qel/picture.h"
#include "qel/status.h"
#include "qel/transition.h"

namespace qel {

struct LumaMap {
  int width = 0, height = 0;
  int steps = 0;                // the transition's totalSteps (MaskFade: 256 mask levels)
  std::vector<uint16_t> value;  // width * height, row after row
};

// The map of a wipe or dissolve with these settings (effect, option, block
// size; depth, duration and time per frame change nothing). RandomDot with
// no stride given (option 0) takes the host's stride, auto_stride, rather
// than one drawn from the clock, so that the map is the same every time.
// MaskFade is refused: its map is its mask (luma_from_mask).
Status luma_map(const Module &module, const Settings &settings, int width, int height, LumaMap &out);

// MaskFade's mask as a map: each byte g as g * 257.
LumaMap luma_from_mask(const GreyPicture &mask);

// The map in 8 bits, for hosts that read no more: ceil(value / 256), the
// same rule at a coarser scale (a pixel turning at step k becomes
// ceil(k * 256 / totalSteps), at most 255).
std::vector<uint8_t> luma_8bit(const LumaMap &map);

}  // namespace qel
