#pragma once

#include <cstdint>

namespace linecipher {

/// A small, fast pseudo-random generator (xoshiro256**) with unbiased bounded draws.
class Random {
 public:
  /// A generator seeded with `seed`; the same seed gives the same draws.
  explicit Random(std::uint64_t seed = 0) { Seed(seed); }

  void Seed(std::uint64_t seed);
  /// Seeds from the high-resolution clock.
  void SeedFromClock();

  /// An integer drawn uniformly from 0 to n - 1, for n >= 1.
  std::int32_t Draw(std::int32_t n);

 private:
  std::uint64_t Next();

  std::uint64_t state_[4];
};

/// The one generator of the program, shared by line encryption and the key maker. It is seeded
/// from the clock when first used.
Random& SharedRandom();

}  // namespace linecipher
