/*
 * Checks RandomSearch from two sides. Scripted evaluators fix the scores, so tests can tell which
 * draw was kept, how many were made and how many values of random() they used up. A longhand
 * model, expectedRun, then replays whole runs on real instances for comparison. The process-wide
 * state of random() is shared by the model, the helpers and the search, so each comparison reseeds
 * with srandom() just before the search starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestEvals.h"
#include "TestInstance.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "core/Solution.h"

namespace {

// The value that random() returns after srandom(seed) and `skip` calls.
long randomAfter(unsigned seed, long skip) {
  // Reseeds the shared generator and leaves it advanced by skip + 1 calls, so callers take this
  // value first and seed again for the search itself.
  srandom(seed);
  for (long i = 0; i < skip; ++i) random();
  return random();
}

struct Outcome {
  std::uint32_t evalCount;
  std::vector<bool> bits;
  double fitness;
};

// The search written out longhand from its definition, drawing from random()
// directly: one call per bit, parity decides, max(1, budget) draws, the first
// strictly best kept, scored with 64-bit sums.
Outcome expectedRun(const Instance& instance, unsigned seed,
                    std::uint32_t budget) {
  const std::size_t n = instance.profits.size();
  double factor = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t p = instance.profits[i];
    const std::int32_t w = instance.weights[i];
    // p / w is an integer division, truncated before it becomes a double: profits {10, 7, 3, 8}
    // over weights {5, 2, 4, 6} give 2, 3, 0 and 1, so a factor of 3. The test on w also keeps out
    // division by zero.
    if (w > 0 && p >= 0) factor = std::max(factor, double(p / w));
  }
  srandom(seed);
  Outcome best{0, {}, 0.0};
  const std::uint32_t draws = std::max<std::uint32_t>(budget, 1);
  for (std::uint32_t k = 0; k < draws; ++k) {
    std::vector<bool> bits(n);
    long long profit = 0;
    long long weight = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bits[i] = random() & 1;
      if (bits[i]) {
        profit += instance.profits[i];
        weight += instance.weights[i];
      }
    }
    double fitness = double(profit);
    if (weight > instance.capacity) {
      // With that factor of 3 and capacity 10, taking all four items gives profit 28 and weight
      // 17, so 28 - 7 * 3 = 7.
      fitness -= double(weight - instance.capacity) * factor;
    }
    // The first draw is kept whatever it scores; otherwise a run of only negative scores would
    // lose to the initial 0.0.
    if (k == 0 || fitness > best.fitness) best = {0, bits, fitness};
  }
  best.evalCount = draws;
  return best;
}

}  // namespace

TEST(RandomSearchTest, BudgetBelowTwoStillMakesOneEvaluation) {
  for (std::uint32_t budget : {0u, 1u}) {
    ScriptedEval eval(6, {4.5});
    RandomSearch search(eval, budget);
    search();
    EXPECT_EQ(search.evalCount, 1u) << "budget " << budget;
    ASSERT_EQ(eval.seen.size(), 1u) << "budget " << budget;
    EXPECT_EQ(search.solution.bits, eval.seen[0]);
    EXPECT_EQ(search.solution.fitness, 4.5);
  }
}

TEST(RandomSearchTest, EachDrawTakesOneRandomCallPerBit) {
  ScriptedEval eval(7, {});
  RandomSearch search(eval, 5);
  // Computed before the seeding below because it disturbs the generator. The search should use 35
  // values, so the next one is the 36th.
  const long next = randomAfter(42, 5 * 7);
  srandom(42);
  search();
  EXPECT_EQ(search.evalCount, 5u);
  EXPECT_EQ(eval.seen.size(), 5u);
  for (const std::vector<bool>& bits : eval.seen) EXPECT_EQ(bits.size(), 7u);
  EXPECT_EQ(random(), next) << "the search drew another number of values";
}

TEST(RandomSearchTest, ReadsTheSolutionSizeBeforeEveryDraw) {
  ScriptedEval eval(3, {});
  eval.sizeStep = 2;
  RandomSearch search(eval, 4);
  // The sizes grow 3, 5, 7, 9, so four draws use 24 values; a size read once would use only 12.
  const long next = randomAfter(5, 3 + 5 + 7 + 9);
  srandom(5);
  search();
  ASSERT_EQ(eval.seen.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(eval.seen[k].size(), 3 + 2 * k) << "draw " << k;
  }
  EXPECT_EQ(random(), next);
}

TEST(RandomSearchTest, EmptySolutionsCountButDrawNothing) {
  ScriptedEval eval(0, {});
  RandomSearch search(eval, 10);
  const long first = randomAfter(7, 0);
  srandom(7);
  search();
  EXPECT_EQ(search.evalCount, 10u);
  EXPECT_TRUE(search.solution.bits.empty());
  EXPECT_EQ(random(), first);
}

TEST(RandomSearchTest, KeepsTheFirstStrictlyBestDraw) {
  struct Case {
    std::vector<double> script;
    std::size_t bestDraw;
  };
  const Case kCases[] = {
      {{1, 3, 2, 3, 3}, 1},  // ties do not replace the best
      {{1, 3, 4}, 2},
      {{5, 5, 5}, 0},
      {{-2, -1, -3}, 1},
  };
  for (const Case& c : kCases) {
    // At 64 bits a draw, two equal draws are very unlikely, so the bits identify which draw was
    // kept.
    ScriptedEval eval(64, c.script);
    RandomSearch search(eval, static_cast<std::uint32_t>(c.script.size()));
    srandom(3);
    search();
    ASSERT_EQ(eval.seen.size(), c.script.size());
    EXPECT_EQ(search.solution.bits, eval.seen[c.bestDraw])
        << "best draw " << c.bestDraw;
    EXPECT_EQ(search.solution.fitness, c.script[c.bestDraw]);
  }
}

TEST(RandomSearchTest, MatchesTheSearchDrawnFromRandomDirectly) {
  // The last instance mixes negative and zero profits and weights, and its profits can add up past
  // 32 bits. With capacity -1, even the empty selection is overweight.
  const Instance kInstances[] = {
      {{10, 7, 3, 8}, {5, 2, 4, 6}, 10},
      {{}, {}, 5},
      {{5}, {3}, -1},
      {{90, -4, 17, 0, 23, 61, 2147483647, 8, 40, 33, 12, 5, 77},
       {30, 12, -7, 9, 0, 25, 1000000000, 3, 18, 11, 6, 2, 40},
       60},
  };
  const unsigned kSeeds[] = {0,           1,           12345,
                             2147483647u, 2147483648u, 4294967295u};
  const std::uint32_t kBudgets[] = {0, 1, 2, 5, 300};
  for (const Instance& instance : kInstances) {
    Knapsack knapsack = knapsackOf(instance);
    for (unsigned seed : kSeeds) {
      for (std::uint32_t budget : kBudgets) {
        const Outcome expected = expectedRun(instance, seed, budget);
        RandomSearch search(knapsack, budget);
        // expectedRun has consumed values of the same generator, so the seed is set again.
        srandom(seed);
        search();
        const std::string where = "instance " + instanceText(instance) +
                                  "seed " + std::to_string(seed) + " budget " +
                                  std::to_string(budget);
        EXPECT_EQ(search.evalCount, expected.evalCount) << where;
        EXPECT_EQ(search.solution.bits, expected.bits) << where;
        EXPECT_EQ(search.solution.fitness, expected.fitness) << where;
      }
    }
  }
}

TEST(RandomSearchTest, GeneratorsResizeAndKeepFitness) {
  // Starts with every bit true, so a bit left over from the old contents would show after the
  // resize.
  Solution s{std::vector<bool>(10, true), 2.5};
  zeroSolution(4, s);
  EXPECT_EQ(s.bits, std::vector<bool>(4, false));
  EXPECT_EQ(s.fitness, 2.5);
  zeroSolution(6, s);
  EXPECT_EQ(s.bits, std::vector<bool>(6, false));

  srandom(9);
  std::vector<bool> expected;
  for (int i = 0; i < 70; ++i) expected.push_back(random() % 2 == 1);
  srandom(9);
  randomSolution(70, s);
  EXPECT_EQ(s.bits, expected);
  EXPECT_EQ(s.fitness, 2.5);
  randomSolution(3, s);
  EXPECT_EQ(s.bits.size(), 3u);
}
