// random_dot.cpp - RandomDot: S x S tiles, step k copies position
// (k * stride) mod S*S, with stride a prime that does not divide S.
//
// The stride is drawn from a generator private to this call, seeded from the
// calendar time in whole seconds divided by 3 (so initialisations within the
// same three seconds draw the same strides). The C runtime's srand/rand would
// reseed the host's own generator behind its back, so they are not used.
#include <ctime>

#include "dissolves/dissolves.h"
#include "dissolves/tables.h"
#include "dissolves/tile_walk.h"
#include "clock.h"
#include "record.h"

namespace qel {
namespace {

// The C standard's example generator: draws 0 ... 32767, same seed, same draws.
class DrawGenerator {
 public:
  explicit DrawGenerator(uint32_t seed) : state_(seed) {}
  int32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

// A stride for T steps: the host's choice when it names an accepted entry,
// else drawn until accepted. T <= 1 accepts nothing (a one-position tile,
// or none after a negative blockSize): every stride draws the same picture,
// so the stride is 1 and nothing is drawn.
int16_t choose_stride(int16_t option, int32_t T) {
  if (T <= 1) return 1;
  if (option >= 1) {
    const int32_t named = PrimeTable[option % 1000];
    if (!EitherDivides(named, T)) return static_cast<int16_t>(named);
  }
  DrawGenerator gen(static_cast<uint32_t>(std::time(nullptr) / 3));
  // Every T from 2 up has far more accepted entries than refused ones, so
  // the draws end almost at once; the bound only makes that certain.
  for (int tries = 0; tries < 100000; ++tries) {
    const int32_t candidate = PrimeTable[gen.next() % 1000];
    if (!EitherDivides(candidate, T)) return static_cast<int16_t>(candidate);
  }
  for (uint16_t p : PrimeTable)
    if (!EitherDivides(p, T)) return static_cast<int16_t>(p);
  return 1;
}

}  // namespace

int32_t EitherDivides(int32_t a, int32_t b) {
  if (a <= 0 || b <= 0) return 1;  // outside its domain: refuse
  return (a > b ? a % b : b % a) == 0 ? 1 : 0;
}

int32_t InitRandomDot(EffectContext *c) {
  c->flags = 0;
  if (c->blockSize == 0) c->blockSize = 8;
  if (c->duration == 0) c->duration = 45;
  if (c->blockSize > kMaxTile) c->blockSize = kMaxTile;
  c->totalSteps = low16(int32_t{c->blockSize} * c->blockSize);
  c->stride = choose_stride(c->option, c->totalSteps);
  c->position = 0.0f;
  c->rate = ratio(c->totalSteps, c->duration);
  store_tile_counts(*c);
  return 1;
}

int32_t RandomDotStep(EffectContext *ctx) {
  EffectContext &c = *ctx;
  return run_clocked(c, [&](const ClockTick &t) {
    const int32_t T = c.totalSteps;
    const StepRange steps = due_steps(t, T);
    if (steps.first >= steps.end) return;
    DuePositions due(c.blockSize);
    for (int32_t k = steps.first; k < steps.end; ++k) due.add(static_cast<int32_t>((int64_t{k} * c.stride) % T));
    CopyTileDot(&c, due);
  });
}

}  // namespace qel
