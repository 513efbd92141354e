// SplitMix64, the generator of Steele, Lea and Flood ("Fast splittable
// pseudorandom number generators", 2014), and uniform integers drawn from
// it. Both are defined here bit for bit, independently of any library, so a
// seed gives the same numbers on every platform.
#pragma once

#include <cstdint>

// The state is a 64-bit counter that steps by the golden-ratio constant;
// each output is the new state through a bijective mixing function (Stafford's
// "Mix13"), so the period is 2^64. The seed is the initial state.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state(seed) {}

  std::uint64_t operator()() {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state;
};

// An integer uniform in [lo, hi], by rejection: with span = hi - lo + 1,
// draws x until x >= 2^64 mod span, then returns lo + x mod span. The values
// kept are a whole number of copies of [0, span), so there is no modulo
// bias; a draw is rejected with probability below span / 2^64, and at least
// one value is always drawn.
// REQUIRES: lo <= hi, hi - lo < 2^63.
template <class Source>
std::int64_t uniformInteger(Source& next, std::int64_t lo, std::int64_t hi) {
  const std::uint64_t span =
      static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
  // (2^64 - span) mod span, computed in 64 bits, equals 2^64 mod span.
  const std::uint64_t threshold = (0 - span) % span;
  std::uint64_t x = next();
  while (x < threshold) x = next();
  return lo + static_cast<std::int64_t>(x % span);
}
