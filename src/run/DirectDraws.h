// The draws of a run one after the other, straight from the modelled
// generator and with no engine: draw j's bit i is the parity of output
// j * n + i after srandom(seed), exactly the plain search's draws, each
// scored by the Knapsack's own fitnessOf() of its sums. What a run of a few
// draws makes instead of building the engine.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Knapsack.h"
#include "core/Solution.h"
#include "engine/GlibcRandom.h"

class DirectDraws {
 public:
  // REQUIRES: the knapsack outlives this object.
  DirectDraws(const Knapsack& knapsack, std::uint32_t seed)
      : knapsack_(knapsack),
        buffer_(kHistory + kChunk),
        at_(buffer_.size()),
        bits_(knapsack.itemCount) {
    const glibc_random::Window first = glibc_random::firstWindow(seed);
    // Laid where refill() finds the last outputs of the previous chunk.
    std::copy(first.begin(), first.end(), buffer_.end() - kHistory);
  }

  // Draws the next solution; returns its fitness.
  double next() {
    const std::size_t n = bits_.size();
    const std::int32_t* profits = knapsack_.profits.data();
    const std::int32_t* weights = knapsack_.weights.data();
    // Stores through a byte pointer could change any member: the loop
    // reads none.
    std::uint8_t* bits = bits_.data();
    // Exact sums in any order: a branch per bit would be mispredicted half
    // the time, a mask of the bit is not.
    std::int64_t profit = 0;
    std::int64_t weight = 0;
    for (std::size_t i = 0; i < n;) {
      if (at_ == buffer_.size()) refill();
      const std::size_t take = std::min(n - i, buffer_.size() - at_);
      const std::uint32_t* out = buffer_.data() + at_;
      for (std::size_t k = 0; k < take; ++k) {
        // random() is the output shifted right by one: its parity is bit 1.
        const std::uint32_t bit = (out[k] >> 1) & 1U;
        bits[i + k] = static_cast<std::uint8_t>(bit);
        const std::int32_t mask = -static_cast<std::int32_t>(bit);
        profit += profits[i + k] & mask;
        weight += weights[i + k] & mask;
      }
      i += take;
      at_ += take;
    }
    profit_ = profit;
    weight_ = weight;
    fitness_ = knapsack_.fitnessOf(profit, weight);
    return fitness_;
  }

  // The last draw's sums.
  std::int64_t profit() const { return profit_; }
  std::int64_t weight() const { return weight_; }

  // The last draw as a Solution, with its fitness.
  void solution(Solution& out) const {
    out.bits.assign(bits_.size(), false);
    for (std::size_t i = 0; i < bits_.size(); ++i) out.bits[i] = bits_[i] != 0;
    out.fitness = fitness_;
  }

 private:
  static constexpr std::size_t kHistory = glibc_random::kDegree;
  // A multiple of 3, for refill().
  static constexpr std::size_t kChunk = 4095;

  // The next kChunk outputs, r[i] = r[i - 31] + r[i - 3] modulo 2^32, after
  // the last kHistory outputs moved to the front.
  void refill() {
    static_assert(glibc_random::kSeparation == 3 && kChunk % 3 == 0);
    std::copy(buffer_.end() - kHistory, buffer_.end(), buffer_.begin());
    // r[i - 3] carried in three registers, one per residue of i mod 3:
    // read back from memory just stored, it would stall on every value.
    std::uint32_t* r = buffer_.data();
    std::uint32_t a = r[kHistory - 3];
    std::uint32_t b = r[kHistory - 2];
    std::uint32_t c = r[kHistory - 1];
    for (std::size_t i = kHistory; i < buffer_.size(); i += 3) {
      a += r[i - kHistory];
      r[i] = a;
      b += r[i + 1 - kHistory];
      r[i + 1] = b;
      c += r[i + 2 - kHistory];
      r[i + 2] = c;
    }
    at_ = kHistory;
  }

  const Knapsack& knapsack_;
  std::vector<std::uint32_t> buffer_;
  std::size_t at_;
  std::vector<std::uint8_t> bits_;  // the last draw's, one byte per item
  std::int64_t profit_ = 0;
  std::int64_t weight_ = 0;
  double fitness_ = 0.0;
};
