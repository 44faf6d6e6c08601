// choice.h - which effect each change of a show plays.
//
//   (none)            the module's effects in turn
//   A,B,C             these in turn
//   random            for each change an effect, and a pattern or built-in
//                     mask where it has one, drawn from the seed
//
// A seed also picks RandomDot's stride, which the library would otherwise
// draw from the clock, so that one seed always gives the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "change.h"

namespace show {

class EffectChoice {
 public:
  // `list` as the user gave it to -e (empty: every effect in turn).
  Status init(const qel::Module &module, const std::string &list, std::optional<uint64_t> seed);
  // Fills in change `index`'s effect (and, drawn at random, its pattern or
  // mask) where `spec` leaves them open.
  void choose(const qel::Module &module, int index, ChangeSpec &spec);
  // A seeded stride for a RandomDot change whose stride is left open.
  void choose_stride(ChangeSpec &spec);
  bool random() const { return random_; }
  // Under random, a coin for each auto move (in or out first, a pan's
  // direction), from the seed; false otherwise. Drawn apart from the
  // effects, so that a seed's effects stay what they were.
  bool move_coin();

 private:
  std::vector<std::string> cycle_;
  bool random_ = false, seeded_ = false;
  std::mt19937_64 draw_, moves_;
};

// The seed as a number, for --seed's check.
Status parse_seed(const std::string &text, uint64_t &out);

}  // namespace show
