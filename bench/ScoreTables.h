// Look-up tables that score a solution a chunk of items at a time: for each
// chunk of kChunkBits consecutive items, the profit and weight sums of every
// subset of the chunk, indexed by the chunk's bits. A solution's sums are the
// sums, over its chunks, of the entries its bits select: integer addition is
// associative, so they equal the item-by-item sums exactly.
//
// Two layouts of an entry:
// - WideScore: profit and weight as two 64-bit words. Exact for any
//   instance: 2^31 items of magnitude at most 2^31 sum to less than 2^62.
// - PackedScore: one 64-bit word, the profit in the low half and the weight
//   in the high half, so one load and one addition serve both. The low halves
//   must never carry into the high one: each chunk's profits are raised by a
//   bias, the smallest subset profit of that chunk negated, which makes every
//   entry's low half non-negative and at most the chunk's sum of |profit|.
//   When the instance's sum of |profit| is below 2^31, no sum of low halves
//   reaches 2^32, so the low half of any sum is the true profit plus the sum
//   of the biases; the high half is the weight modulo 2^32, which is the true
//   weight when the sum of |weight| is below 2^31 as well. fitsPacked()
//   checks both bounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "Knapsack.h"

struct WideScore {
  struct Entry {
    std::uint64_t profit;
    std::uint64_t weight;
  };
  static Entry make(std::int64_t profit, std::int64_t weight) {
    // Two's complement wrap-around, undone exactly by profitOf/weightOf.
    return {static_cast<std::uint64_t>(profit),
            static_cast<std::uint64_t>(weight)};
  }
  static void add(Entry& sum, const Entry& entry) {
    sum.profit += entry.profit;
    sum.weight += entry.weight;
  }
  static std::int64_t profitOf(const Entry& sum) {
    return static_cast<std::int64_t>(sum.profit);
  }
  static std::int64_t weightOf(const Entry& sum) {
    return static_cast<std::int64_t>(sum.weight);
  }
};

struct PackedScore {
  using Entry = std::uint64_t;
  // REQUIRES: 0 <= biasedProfit < 2^32 and weight a signed 32-bit value.
  static Entry make(std::int64_t biasedProfit, std::int64_t weight) {
    return static_cast<std::uint64_t>(biasedProfit) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(weight))
            << 32);
  }
  static void add(Entry& sum, const Entry& entry) { sum += entry; }
  static std::int64_t profitOf(const Entry& sum) {
    return static_cast<std::int64_t>(sum & 0xFFFFFFFFU);
  }
  static std::int64_t weightOf(const Entry& sum) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum >> 32));
  }
};

// True when PackedScore is exact for this instance.
inline bool fitsPacked(const Knapsack& knapsack) {
  std::int64_t profits = 0;
  std::int64_t weights = 0;
  for (std::size_t i = 0; i < knapsack.itemCount; ++i) {
    profits += std::llabs(knapsack.profits[i]);
    weights += std::llabs(knapsack.weights[i]);
  }
  return profits <= INT32_MAX && weights <= INT32_MAX;
}

// Bytes of tables of chunkBits items for n items.
template <class Score>
constexpr std::uint64_t scoreTableBytes(std::uint64_t n, int chunkBits) {
  const std::uint64_t chunks = (n + chunkBits - 1) / chunkBits;
  return chunks * (std::uint64_t{1} << chunkBits) *
         sizeof(typename Score::Entry);
}

template <class Score, int kChunkBits>
class ScoreTables {
 public:
  using Entry = typename Score::Entry;
  static constexpr std::size_t kEntries = std::size_t{1} << kChunkBits;

  // REQUIRES: Score is WideScore, or fitsPacked(knapsack).
  explicit ScoreTables(const Knapsack& knapsack)
      : chunkCount_((knapsack.itemCount + kChunkBits - 1) / kChunkBits),
        entries_(chunkCount_ * kEntries) {
    const std::size_t n = knapsack.itemCount;
    std::vector<std::int64_t> profit(kEntries);
    std::vector<std::int64_t> weight(kEntries);
    for (std::size_t c = 0; c < chunkCount_; ++c) {
      // Each subset is a smaller one plus its lowest item. Bits of items
      // past the last one add nothing, so the last chunk needs no masking.
      for (std::size_t bits = 1; bits < kEntries; ++bits) {
        const auto low = static_cast<std::size_t>(__builtin_ctzll(bits));
        const std::size_t item = c * kChunkBits + low;
        const std::size_t rest = bits & (bits - 1);
        profit[bits] = profit[rest];
        weight[bits] = weight[rest];
        if (item < n) {
          profit[bits] += knapsack.profits[item];
          weight[bits] += knapsack.weights[item];
        }
      }
      const std::int64_t bias =
          std::is_same_v<Score, PackedScore>
              ? -*std::min_element(profit.begin(), profit.end())
              : 0;
      bias_ += bias;
      for (std::size_t bits = 0; bits < kEntries; ++bits) {
        entries_[c * kEntries + bits] =
            Score::make(profit[bits] + bias, weight[bits]);
      }
    }
  }

  // The table of chunk c, kEntries entries; those of the following chunks
  // come right after it.
  const Entry* chunk(std::size_t c) const { return &entries_[c * kEntries]; }

  // The profit of a solution whose entries, one per chunk, sum to `sum`.
  std::int64_t profitOf(const Entry& sum) const {
    return Score::profitOf(sum) - bias_;
  }
  std::int64_t weightOf(const Entry& sum) const { return Score::weightOf(sum); }

 private:
  std::size_t chunkCount_;
  std::vector<Entry> entries_;
  std::int64_t bias_ = 0;  // sum of the chunks' biases
};
