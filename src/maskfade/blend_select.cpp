// blend_select.cpp - which blend row runs. Only the plain rows so far.
#include "maskfade/blend_row.h"

namespace qel {

BlendRowFn select_blend_row(int16_t depth, const BlendRowArgs &) {
  switch (depth) {
    case 16: return BlendRow16_C;
    case 24: return BlendRow24_C;
    case 32: return BlendRow32_C;
    default: return nullptr;
  }
}

}  // namespace qel
