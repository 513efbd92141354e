// An exact model of the GNU C library's srandom()/random() (its default
// degree-31 additive generator), so that any stretch of the stream can be
// computed without calling random() in sequence. Checked against the
// process's own random() by matchesPlatform() before any use.
//
// The stream. With s the seed (1 when it is 0), r[0] = s as a signed 32-bit
// value, r[i] = 16807 r[i-1] mod (2^31 - 1) for i = 1..30 (Schrage's method,
// with C's truncating division), r[31..33] = r[0..2], and from then on
//   r[i] = r[i-3] + r[i-31]   (mod 2^32), for i >= 34.
// srandom() discards r[34..343]; the k-th random() after it (k from 0)
// returns r[344 + k] >> 1. So the parity of call k is bit 1 of r[344 + k].
//
// A "window" at t is the 31 values r[t..t+30]. For t >= 3 the recurrence
// holds across the whole window (r[t+31] = r[t+28] + r[t]), which is what the
// jump-ahead relies on; the window at 0 does not, because r[31..33] are
// copies rather than sums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace glibc_random {

constexpr int kDegree = 31;
constexpr int kSeparation = 3;
// Index of the value behind the first random() call after srandom().
constexpr std::uint64_t kFirstOutput = 344;

using Window = std::array<std::uint32_t, kDegree>;

// r[0..kFirstOutput) for a seed, as srandom() computes them.
inline std::array<std::uint32_t, kFirstOutput> seedValues(std::uint32_t seed) {
  std::array<std::uint32_t, kFirstOutput> r{};
  // The seed is taken as a signed 32-bit value: seeds of 2^31 and more are
  // negative here, and Schrage's step below keeps their sign.
  std::int32_t word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
  r[0] = static_cast<std::uint32_t>(word);
  for (int i = 1; i < kDegree; ++i) {
    // 16807 * word mod (2^31 - 1) without overflow: 127773 = m / 16807 and
    // 2836 = m % 16807, so both products stay below 2^31 in magnitude.
    const std::int32_t hi = word / 127773;
    const std::int32_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    r[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(word);
  }
  for (std::size_t i = kDegree; i < kDegree + kSeparation; ++i) {
    r[i] = r[i - kDegree];
  }
  for (std::size_t i = kDegree + kSeparation; i < kFirstOutput; ++i) {
    r[i] = r[i - kSeparation] + r[i - kDegree];
  }
  return r;
}

// The window just before the first output: r[313..343].
inline Window firstWindow(std::uint32_t seed) {
  const auto r = seedValues(seed);
  Window w{};
  for (std::size_t i = 0; i < w.size(); ++i) {
    w[i] = r[kFirstOutput - kDegree + i];
  }
  return w;
}

// Walks the stream one value at a time from a window.
class Stepper {
 public:
  explicit Stepper(const Window& window) : ring_(window) {}

  // The value that follows the window, which then moves on by one.
  std::uint32_t next() {
    // ring_[pos_] is the oldest value r[i-31]; r[i-3] is 28 places later.
    const std::size_t older = pos_;
    const std::size_t newer = (pos_ + kDegree - kSeparation) % kDegree;
    const std::uint32_t value = ring_[older] + ring_[newer];
    ring_[older] = value;
    pos_ = (pos_ + 1) % kDegree;
    return value;
  }

  // The current window, oldest value first.
  Window window() const {
    Window w{};
    for (std::size_t i = 0; i < w.size(); ++i) {
      w[i] = ring_[(pos_ + i) % kDegree];
    }
    return w;
  }

 private:
  Window ring_;
  std::size_t pos_ = 0;
};

// True when the process-wide random() for this seed gives the values
// modelled here: the generator that a run really draws from, whatever a
// loaded library has done to it (replaced random(), or given it a state of
// another size). It is seeded with srandom(seed), checked, then seeded with
// srandom(seed) again, so that the run's first random() call is the first of
// the seed's stream. A generator that gives these values and others later is
// not told apart.
// REQUIRES: no other thread is calling random() meanwhile.
inline bool matchesPlatform(std::uint32_t seed) {
  srandom(seed);
  Stepper model(firstWindow(seed));
  bool same = true;
  // Enough values to cover every seeding step and several wraps of the ring.
  for (int k = 0; k < 256; ++k) {
    const long expected = static_cast<long>(model.next() >> 1);
    if (random() != expected) same = false;
  }
  srandom(seed);
  return same;
}

}  // namespace glibc_random
