/*
 * Checks that the fast engine finds the same improvements, at the same draw numbers and with the
 * same fitness bits, as a plain search scored one draw at a time. Seeded instances go through
 * both: the expected list is built here from the plain fitness values, and the engine's list is
 * compared with it row by row. One test runs whole traces over several budgets, seeds, thread
 * counts and block sizes, the other asks a single engine for chosen ranges of draws. Every
 * expected list follows one rule: the first draw counts, and a later one only if it is strictly
 * better than the last kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PlainDraws.h"
#include "TestInstance.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "engine/DrawBest.h"
#include "engine/Engine.h"
#include "engine/FastRandomSearch.h"
#include "engine/FastRandomTrace.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

enum class Kind { kUniform, kTies, kExtreme };

struct Case {
  std::size_t n;
  Kind kind;
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  std::string name;
};

// Uniform values climb often early and then rarely; ties (three items
// score, the others nothing) make many equal draws, which must not count
// as improvements; extreme values need the wide tables.
Instance makeInstance(const Case& c) {
  // The seed depends only on size and kind, so a case gives the same instance on every run: 64
  // uniform items seed with 64 * 7 + 0 = 448.
  std::mt19937 rng(static_cast<unsigned>(c.n * 7 + static_cast<int>(c.kind)));
  Instance instance{std::vector<std::int32_t>(c.n),
                    std::vector<std::int32_t>(c.n), 0};
  // Summed in 64 bits because two weights of kMin already overflow 32.
  std::int64_t weights = 0;
  for (std::size_t i = 0; i < c.n; ++i) {
    switch (c.kind) {
      case Kind::kUniform:
        instance.profits[i] = static_cast<std::int32_t>(rng() % 1000 + 1);
        instance.weights[i] = static_cast<std::int32_t>(rng() % 1000 + 1);
        break;
      case Kind::kTies:
        // Weights stay 0 here, and so does the capacity. With 37 items, those at 0, 18 and 36 have
        // profit 1.
        instance.profits[i] = i % 18 == 0 ? 1 : 0;
        break;
      case Kind::kExtreme:
        instance.profits[i] =
            rng() % 2 ? kMax : static_cast<std::int32_t>(rng());
        instance.weights[i] =
            rng() % 2 ? kMin : static_cast<std::int32_t>(rng());
        break;
    }
    weights += instance.weights[i];
  }
  // Half the total weight, 50000 at most for 100 uniform items, so the cast loses nothing. The
  // extreme sum may not fit 32 bits, hence a fixed negative capacity.
  instance.capacity = static_cast<std::int32_t>(
      c.kind == Kind::kExtreme ? -12345 : weights / 2);
  return instance;
}

// The strict running maxima of the plain search's first `draws` draws,
// draw by draw, from the C library's own random().
std::vector<DrawBest> plainImprovements(Knapsack& knapsack, std::uint32_t seed,
                                        std::uint64_t draws) {
  std::vector<DrawBest> improvements;
  const std::vector<double> fitness = plainFitness(knapsack, seed, draws);
  for (std::uint64_t draw = 0; draw < draws; ++draw) {
    // Draw 0 enters whatever its fitness, even a negative one. Fitness 1, 1, 3, 2, 3 keeps draws 0
    // and 2: equal values never replace the earlier draw.
    if (improvements.empty() || fitness[draw] > improvements.back().fitness) {
      improvements.push_back({fitness[draw], draw});
    }
  }
  return improvements;
}

void expectSame(const std::vector<DrawBest>& got,
                const std::vector<DrawBest>& want, const std::string& where) {
  // Stops before the loop could index past the end of a shorter list. It leaves only this helper,
  // so the caller goes on with its next combination.
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].draw, want[i].draw) << where << " row " << i;
    // Bit for bit: == would also take -0.0 for 0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].fitness),
              std::bit_cast<std::uint64_t>(want[i].fitness))
        << where << " row " << i;
  }
}

class FastRandomTraceTest : public testing::TestWithParam<Case> {};

TEST_P(FastRandomTraceTest, GivesEveryImprovementOfThePlainSearch) {
  const Instance instance = makeInstance(GetParam());
  Knapsack knapsack = knapsackOf(instance);
  // Budgets 0 and 1 must both give exactly one draw.
  const std::uint32_t kBudgets[] = {0, 1, 2, 257, 5000};
  const std::uint32_t kSeeds[] = {0, 1, 2147483648U, 424242};
  // Threads and draws per block (0: the engine's choice); blocks of 37 and
  // 300 draws start inside lanes and inside words of bits.
  const std::pair<unsigned, std::uint64_t> kRuns[] = {
      {1, 0}, {2, 37}, {3, 0}, {7, 256}, {16, 300}};
  for (std::uint32_t seed : kSeeds) {
    // The expected values come from the platform's generator, so if the engine's model of it
    // disagreed, each comparison below would fail for that reason alone.
    ASSERT_TRUE(glibc_random::matchesPlatform(seed));
    // Computed once, for the largest budget. Whether a draw is a running maximum depends only on
    // the draws before it, so cutting this list at a smaller budget gives that budget's exact
    // answer.
    const std::vector<DrawBest> all = plainImprovements(knapsack, seed, 5000);
    for (std::uint32_t budget : kBudgets) {
      std::vector<DrawBest> want;
      for (const DrawBest& found : all) {
        if (found.draw < std::max<std::uint32_t>(budget, 1)) {
          want.push_back(found);
        }
      }
      // The same expected list serves all runs: neither the thread count nor the block size may
      // change the result.
      for (const auto& [threads, blockDraws] : kRuns) {
        const FastTraceResult trace =
            fastRandomTrace(knapsack, budget, seed,
                            {lanes::fastestKernel(), threads, blockDraws, {}});
        const std::string where = "seed " + std::to_string(seed) + " budget " +
                                  std::to_string(budget) + " threads " +
                                  std::to_string(threads) + " block " +
                                  std::to_string(blockDraws);
        EXPECT_EQ(trace.evalCount, std::max<std::uint32_t>(budget, 1));
        expectSame(trace.improvements, want, where);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Instances, FastRandomTraceTest,
    testing::Values(Case{0, Kind::kUniform, "empty"},
                    Case{1, Kind::kUniform, "uniform1"},
                    Case{64, Kind::kUniform, "uniform64"},
                    Case{100, Kind::kUniform, "uniform100"},
                    Case{37, Kind::kTies, "ties37"},
                    Case{65, Kind::kExtreme, "extreme65"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FastRandomTraceTest, EveryVariantGivesABlocksRunningMaxima) {
  // Ranges that start and end inside lanes and inside words of bits, through
  // both kernels, several segment lengths and both ways of summing weights.
  const Instance instance = makeInstance({70, Kind::kUniform, ""});
  Knapsack knapsack = knapsackOf(instance);
  const std::uint32_t seed = 99;
  // Pairs of first draw and count. The furthest ends, 1001 + 999 and 1999 + 1, are both 2000, the
  // number of fitness values computed below; a longer range needs more of them.
  const std::uint64_t kRanges[][2] = {{0, 1},     {1, 1},      {3, 300},
                                      {255, 257}, {1001, 999}, {1999, 1}};
  const std::vector<double> fitness = plainFitness(knapsack, seed, 2000);
  struct Variant {
    lanes::Kernel kernel;
    std::size_t segmentItems;
    fast_search::Weights weights;
    std::size_t together;
    const char* name;
  };
  const Variant kVariants[] = {
      {lanes::fastestKernel(), fast_search::DigitSchedule::kSegmentItems,
       fast_search::Weights::kAuto, 0, "default"},
      {lanes::Kernel::kPortable, 7, fast_search::Weights::kForCandidates, 1,
       "portable, segments of 7, candidates' weights"},
      {lanes::fastestKernel(), 64, fast_search::Weights::kEveryDraw, 1,
       "segments of 64, weights at every draw"},
      {lanes::fastestKernel(), 7, fast_search::Weights::kAuto, 3,
       "segments of 7, three scans together"}};
  for (const Variant& variant : kVariants) {
    const FastEngine engine(knapsack, {variant.kernel, variant.segmentItems,
                                       variant.weights, variant.together});
    for (const auto& range : kRanges) {
      const std::uint64_t first = range[0];
      const std::uint64_t count = range[1];
      std::vector<DrawBest> want;
      for (std::uint64_t draw = first; draw < first + count; ++draw) {
        // The maxima start afresh at `first`, so that draw is always listed, even when an earlier
        // draw outside the range scored higher.
        if (want.empty() || fitness[draw] > want.back().fitness) {
          want.push_back({fitness[draw], draw});
        }
      }
      const std::string where = "first " + std::to_string(first) + " count " +
                                std::to_string(count) + ", " + variant.name;
      expectSame(engine.blockImprovements(seed, first, count), want, where);
      // Above a floor that one of the draws reaches exactly: only the draws
      // strictly above it remain.
      const double floor = fitness[first + count / 2];
      std::vector<DrawBest> above;
      for (const DrawBest& found : want) {
        // Filtering the list is enough: a draw that beats the floor and all earlier ones above it
        // also beats those at or below it. Fitness 5, 3, 8, 6, 9 lists 5, 8, 9, and a floor of 8
        // leaves 9.
        if (found.fitness > floor) above.push_back(found);
      }
      expectSame(engine.blockImprovements(seed, first, count, floor), above,
                 where + ", floor " + std::to_string(floor));
    }
  }
}

}  // namespace
