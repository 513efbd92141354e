/*
 * Compares sums read from the score tables with sums added item by item, for the wide and the
 * packed entries. Each test loads an instance at the edge of a format's range and runs the same
 * subsets through tables with chunks of 8 items and of 4. fitsPacked() is checked first, as it
 * tells whether the packed entries can hold the instance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "Knapsack.h"
#include "ScoreTables.h"
#include "TempFile.h"
#include "TestInstance.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Sums a subset chunk by chunk through the tables and compares with the
// item-by-item sums, for random subsets and for all items.
template <class Score, int kChunkBits>
void expectExactSums(const Knapsack& knapsack) {
  const ScoreTables<Score, kChunkBits> tables(knapsack);
  const std::size_t n = knapsack.itemCount;
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<bool> take(n);
    for (std::size_t i = 0; i < n; ++i) take[i] = trial == 0 || rng() % 2;
    typename Score::Entry sum{};
    std::int64_t profit = 0;
    std::int64_t weight = 0;
    for (std::size_t c = 0; c * kChunkBits < n; ++c) {
      // Bit b of the index stands for item c * kChunkBits + b. With 11 items and chunks of 8, the
      // last chunk covers items 8 to 10: taking 8 and 10 gives index 1 + 4 = 5, and the higher
      // bits stay 0.
      std::size_t subset = 0;
      for (int b = 0; b < kChunkBits && c * kChunkBits + b < n; ++b) {
        if (take[c * kChunkBits + b]) subset |= std::size_t{1} << b;
      }
      Score::add(sum, tables.chunk(c)[subset]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!take[i]) continue;
      profit += knapsack.profits[i];
      weight += knapsack.weights[i];
    }
    ASSERT_EQ(tables.profitOf(sum), profit) << "trial " << trial;
    ASSERT_EQ(tables.weightOf(sum), weight) << "trial " << trial;
  }
}

TEST(ScoreTablesTest, WideEntriesAreExactAtTheRangeEdges) {
  // The four profits of 2147483647 add up to 8589934588 and the four weights of -2147483648 to
  // -8589934592, so neither total fits in 32 bits.
  const Instance instance{{kMax, kMin, kMax, -1, 0, kMin, kMax, kMax, kMin, 5},
                          {kMin, kMin, kMax, 0, 1, kMax, kMin, kMin, kMax, -5},
                          0};
  TempFile file(instance.file());
  const Knapsack knapsack(file.path());
  EXPECT_FALSE(fitsPacked(knapsack));
  expectExactSums<WideScore, 8>(knapsack);
  expectExactSums<WideScore, 4>(knapsack);
}

TEST(ScoreTablesTest, PackedEntriesAreExactUpToTheirBound) {
  // Magnitudes add up to 2^31 - 1, signs mixed, so that both the biased
  // profit and the weight reach the edge of their halves.
  const Instance instance{
      {-1000000000, 1000000000, -147483647, 0, 0, 0, 0, 0, 0, 0, 0},
      {1000000000, -1000000000, 147483646, 1, 0, 0, 0, 0, 0, 0, 0},
      3};
  TempFile file(instance.file());
  const Knapsack knapsack(file.path());
  // Fatal, because the packed sums below mean nothing for an instance that does not fit.
  ASSERT_TRUE(fitsPacked(knapsack));
  expectExactSums<PackedScore, 8>(knapsack);
  expectExactSums<PackedScore, 4>(knapsack);
}

}  // namespace
