// Look-up tables that score a solution a chunk of items at a time: for each
// chunk of kChunkBits consecutive items, the profit and weight sums of every
// subset of the chunk, indexed by the chunk's bits.
//
// A solution's total profit is the sum, over its chunks, of the entry its
// bits select: integer addition is associative, so this equals the
// item-by-item sum exactly. With Sum = uint32_t the sums wrap modulo 2^32;
// they are exact when every subset sum fits in a signed 32-bit integer, which
// fitsInt32() proves from the instance (a subset sum is bounded by the sum of
// magnitudes). Otherwise Sum = uint64_t, exact for any instance: 2^31 items of
// magnitude at most 2^31 sum to less than 2^62.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Knapsack.h"

template <class Sum>
struct ScoreEntry {
  Sum profit;
  Sum weight;
};

// True when no subset of the items has a profit or weight sum outside the
// signed 32-bit range.
inline bool fitsInt32(const Knapsack& knapsack) {
  std::int64_t profits = 0;
  std::int64_t weights = 0;
  for (std::size_t i = 0; i < knapsack.itemCount; ++i) {
    profits += std::llabs(knapsack.profits[i]);
    weights += std::llabs(knapsack.weights[i]);
  }
  return profits <= INT32_MAX && weights <= INT32_MAX;
}

// Bytes of tables for n items.
template <class Sum>
constexpr std::uint64_t scoreTableBytes(std::uint64_t n, int chunkBits) {
  const std::uint64_t chunks = (n + chunkBits - 1) / chunkBits;
  return chunks * (std::uint64_t{1} << chunkBits) * sizeof(ScoreEntry<Sum>);
}

template <class Sum, int kChunkBits>
class ScoreTables {
 public:
  static constexpr std::size_t kEntries = std::size_t{1} << kChunkBits;

  explicit ScoreTables(const Knapsack& knapsack)
      : chunkCount_((knapsack.itemCount + kChunkBits - 1) / kChunkBits),
        entries_(chunkCount_ * kEntries) {
    const std::size_t n = knapsack.itemCount;
    for (std::size_t c = 0; c < chunkCount_; ++c) {
      ScoreEntry<Sum>* table = &entries_[c * kEntries];
      table[0] = {0, 0};
      // Each subset is a smaller one plus its lowest item. Bits of items
      // past the last one add nothing, so the last chunk needs no masking.
      for (std::size_t bits = 1; bits < kEntries; ++bits) {
        const std::size_t low = static_cast<std::size_t>(__builtin_ctzll(bits));
        const std::size_t item = c * kChunkBits + low;
        ScoreEntry<Sum> entry = table[bits & (bits - 1)];
        if (item < n) {
          entry.profit += static_cast<Sum>(knapsack.profits[item]);
          entry.weight += static_cast<Sum>(knapsack.weights[item]);
        }
        table[bits] = entry;
      }
    }
  }

  // The table of chunk c, kEntries entries.
  const ScoreEntry<Sum>* chunk(std::size_t c) const {
    return &entries_[c * kEntries];
  }

  std::size_t chunkCount() const { return chunkCount_; }

 private:
  std::size_t chunkCount_;
  std::vector<ScoreEntry<Sum>> entries_;
};
