/*
 * Generates pseudo-random numbers from four 64-bit state words: Seed fills them from successive
 * SplitMix64 outputs, Next advances them with xor, shift and rotate steps and returns a scrambled
 * word, and Draw maps the top 32 bits of Next onto 0 to n - 1. SharedRandom keeps one clock-seeded
 * generator, built on its first call.
 */
#include "cipher/random.hpp"

#include <chrono>

namespace linecipher {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::Seed(std::uint64_t seed) {
  // SplitMix64 spreads any seed, zero included, over the whole state.
  for (auto& word : state_) word = SplitMix64(seed);
}

void Random::SeedFromClock() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
  Seed(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

std::uint64_t Random::Next() {
  const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return result;
}

std::int32_t Random::Draw(std::int32_t n) {
  if (n <= 1) return 0;
  // Lemire's multiply-and-reject: exactly uniform, and almost never loops.
  const auto range = static_cast<std::uint32_t>(n);
  // The threshold is 2^32 mod range, computed in 32-bit wraparound: for range 3, 2^32 = 3 *
  // 1431655765 + 1, so the threshold is 1 and only a low word of 0 is rejected.
  const std::uint32_t threshold = (0u - range) % range;
  for (;;) {
    const std::uint64_t m = (Next() >> 32) * range;
    if (static_cast<std::uint32_t>(m) >= threshold) return static_cast<std::int32_t>(m >> 32);
  }
}

Random& SharedRandom() {
  static Random shared = [] {
    Random r;
    r.SeedFromClock();
    return r;
  }();
  return shared;
}

}  // namespace linecipher
