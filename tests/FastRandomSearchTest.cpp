#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "engine/Engine.h"
#include "engine/FastRandomSearch.h"

namespace {

using lanes::Kernel;
using lanes::kLanes;
using lanes::Plane;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

std::int32_t uniform(std::mt19937& rng, std::int64_t lo, std::int64_t hi) {
  const auto span = static_cast<std::uint64_t>(hi - lo + 1);
  return static_cast<std::int32_t>(lo +
                                   static_cast<std::int64_t>(rng() % span));
}

// Magnitudes that add up to exactly `total`, signs alternating from `sign`.
std::vector<std::int32_t> summingTo(std::size_t n, std::int64_t total,
                                    int sign) {
  std::vector<std::int32_t> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t magnitude = total / static_cast<std::int64_t>(n);
    if (i + 1 == n) magnitude += total % static_cast<std::int64_t>(n);
    values[i] =
        static_cast<std::int32_t>((i % 2 == 0 ? sign : -sign) * magnitude);
  }
  return values;
}

// kSumBelow2To31: magnitudes summing to 2^31 - 1 exactly, kSumAt2To31 to
// 2^31; kAllExtreme: every value -2^31 or 2^31 - 1, sums far past 2^31.
enum class Kind {
  kSmall,
  kSigned,
  kExtreme,
  kSumBelow2To31,
  kSumAt2To31,
  kAllExtreme
};

struct Case {
  std::size_t n;
  Kind kind;
  std::string name;
};

Instance makeInstance(const Case& c) {
  std::mt19937 rng(static_cast<unsigned>(c.n * 31 + static_cast<int>(c.kind)));
  Instance instance{{}, {}, 0};
  std::int64_t weightSum = 0;
  for (std::size_t i = 0; i < c.n; ++i) {
    std::int32_t p = 0;
    std::int32_t w = 0;
    switch (c.kind) {
      case Kind::kAllExtreme:
        p = rng() % 2 ? kMin : kMax;
        w = rng() % 2 ? kMin : kMax;
        break;
      case Kind::kSmall:  // zeros included
        p = uniform(rng, 0, 100);
        w = uniform(rng, 0, 100);
        break;
      case Kind::kSigned:
        p = uniform(rng, -100, 100);
        w = uniform(rng, -100, 100);
        break;
      default: {
        // The range's edges, mixed with values from all of it.
        const std::int32_t edges[] = {kMin, kMax, kMin + 1, kMax - 1,  0,
                                      -1,   1,    1 << 30,  -(1 << 30)};
        p = rng() % 2 ? edges[rng() % 9] : uniform(rng, kMin, kMax);
        w = rng() % 2 ? edges[rng() % 9] : uniform(rng, kMin, kMax);
      }
    }
    instance.profits.push_back(p);
    instance.weights.push_back(w);
    weightSum += w;
  }
  switch (c.kind) {
    case Kind::kSmall:
      instance.capacity = static_cast<std::int32_t>(weightSum / 2);
      break;
    case Kind::kSigned:
      instance.capacity = c.n % 2 ? -50 : 0;
      break;
    case Kind::kAllExtreme:
    case Kind::kExtreme:
      instance.capacity = c.n % 3 == 0 ? kMin : c.n % 3 == 1 ? kMax : 0;
      break;
    case Kind::kSumBelow2To31:
    case Kind::kSumAt2To31: {
      // Sums of magnitudes at 2^31 - 1 or 2^31: profit and weight sums
      // reach the edges of 32 bits.
      const std::int64_t total =
          std::int64_t{kMax} + (c.kind == Kind::kSumAt2To31 ? 1 : 0);
      instance.profits = summingTo(c.n, total, 1);
      instance.weights = summingTo(c.n, total, -1);
      instance.capacity = -7;
    }
  }
  return instance;
}

std::vector<Case> cases() {
  std::vector<Case> all = {{0, Kind::kSmall, "empty"}};
  // Sizes around the 64-bit words and the 256-item segments.
  for (std::size_t n : {1, 7, 63, 64, 65, 100, 255, 256, 257, 1000}) {
    const std::string size = std::to_string(n);
    all.push_back({n, Kind::kSmall, "small" + size});
    all.push_back({n, Kind::kSigned, "signed" + size});
    all.push_back({n, Kind::kExtreme, "extreme" + size});
    all.push_back({n, Kind::kAllExtreme, "allExtreme" + size});
    if (n > 1) {
      // One item cannot reach 2^31 within the 32-bit range.
      all.push_back({n, Kind::kSumBelow2To31, "sumBelow2To31_" + size});
      all.push_back({n, Kind::kSumAt2To31, "sumAt2To31_" + size});
    }
  }
  return all;
}

struct Plain {
  std::uint32_t evalCount;
  Solution solution;
};

Plain plainSearch(Knapsack& knapsack, std::uint32_t budget,
                  std::uint32_t seed) {
  srandom(seed);
  RandomSearch search(knapsack, budget);
  search();
  return {search.evalCount, search.solution};
}

// The first `draws` draws scanned with segments of 1, 7, 64 and 256 items
// (a draw crossing segments at every item, inside words and at them), each
// with the weights summed for candidates only and at every draw; then with
// the draws shared among three scans run together; then through buckets.
std::vector<DrawBest> everySchedule(const Knapsack& knapsack,
                                    std::uint32_t seed, std::uint64_t draws) {
  using fast_search::Weights;
  std::vector<DrawBest> bests;
  for (std::size_t segment : {1, 7, 64, 256}) {
    for (Weights weights : {Weights::kForCandidates, Weights::kEveryDraw}) {
      const FastEngine engine(knapsack,
                              {lanes::fastestKernel(), segment, weights});
      bests.push_back(engine.blockBest(seed, 0, draws));
    }
  }
  for (std::size_t segment : {7, 64}) {
    const FastEngine engine(
        knapsack, {lanes::fastestKernel(), segment, Weights::kAuto, 3});
    bests.push_back(engine.blockBest(seed, 0, draws));
  }
  // Through buckets, on every kernel, with segments of one item, of a few
  // and of the default size, the weights summed both ways.
  for (Kernel kernel : lanes::runnableKernels()) {
    for (std::size_t segment : {1, 3, 100, 0}) {
      for (Weights weights : {Weights::kForCandidates, Weights::kEveryDraw}) {
        const FastEngine engine(
            knapsack,
            {kernel, 256, weights, 1, fast_search::Scoring::kBuckets, segment});
        bests.push_back(engine.blockBest(seed, 0, draws));
      }
    }
  }
  return bests;
}

// Thread counts, each with a block size (0: the engine's choice).
const std::pair<unsigned, std::uint64_t> kThreadRuns[] = {
    {2, 37}, {3, 0}, {4, 256}, {5, 300}, {7, 37}, {16, 300}};

class FastRandomSearchTest : public testing::TestWithParam<Case> {};

TEST_P(FastRandomSearchTest, GivesThePlainSearchResult) {
  const Case& c = GetParam();
  const Instance instance = makeInstance(c);
  Knapsack knapsack = knapsackOf(instance);
  // Budgets of one draw, of a few, and of lanes left partly or wholly empty.
  const std::uint32_t kBudgets[] = {0, 1, 2, 5, 257, 3001};
  const std::uint32_t kSeeds[] = {0, 1, 2147483648U, 4294967295U, 424242};
  for (std::uint32_t seed : kSeeds) {
    ASSERT_TRUE(glibc_random::matchesPlatform(seed));
    for (std::uint32_t budget : kBudgets) {
      const Plain plain = plainSearch(knapsack, budget, seed);
      const std::string where =
          "seed " + std::to_string(seed) + " budget " + std::to_string(budget);
      std::vector<FastSearchOptions> runs;
      for (Kernel kernel : lanes::runnableKernels())
        runs.push_back({kernel, 1, 0, {}});
      // Blocks of 37 draws start inside lanes and inside words of bits.
      for (const auto& [threads, blockDraws] : kThreadRuns) {
        runs.push_back({lanes::fastestKernel(), threads, blockDraws, {}});
      }
      for (const FastSearchOptions& options : runs) {
        const FastSearchResult fast =
            fastRandomSearch(knapsack, budget, seed, options);
        const std::string how = where + " threads " +
                                std::to_string(options.threadCount) +
                                " block " + std::to_string(options.blockDraws);
        EXPECT_EQ(fast.evalCount, plain.evalCount) << how;
        EXPECT_EQ(fast.solution.bits, plain.solution.bits) << how;
        EXPECT_EQ(fast.solution.fitness, plain.solution.fitness) << how;
      }
      if (c.n == 0 || budget != kBudgets[std::size(kBudgets) - 1]) continue;
      for (const DrawBest& best :
           everySchedule(knapsack, seed, plain.evalCount)) {
        Solution drawn;
        fast_search::drawSolution(seed, best.draw, knapsack.itemCount, drawn);
        EXPECT_EQ(drawn.bits, plain.solution.bits) << where;
        EXPECT_EQ(best.fitness, plain.solution.fitness) << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, FastRandomSearchTest,
                         testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// An instance where the best fitness is reached by many draws of different
// bits: three items score 1, the others nothing.
Instance tieHeavyInstance() {
  Instance instance{std::vector<std::int32_t>(37),
                    std::vector<std::int32_t>(37), 0};
  for (std::size_t i = 0; i < 37; i += 18) instance.profits[i] = 1;
  return instance;
}

TEST(FastRandomSearchRangeTest, ScansAnyRangeOfDraws) {
  // Ranges that start and end inside lanes and inside words of bits.
  Knapsack knapsack = knapsackOf(tieHeavyInstance());
  const std::uint32_t seed = 99;
  constexpr std::uint64_t kDraws = 2000;
  const std::vector<double> fitness = plainFitness(knapsack, seed, kDraws);
  const std::uint64_t kRanges[][2] = {{0, 1},     {1, 1},      {3, 300},
                                      {255, 257}, {1001, 999}, {1999, 1}};
  for (const auto& range : kRanges) {
    const std::uint64_t first = range[0];
    const std::uint64_t count = range[1];
    std::uint64_t expected = first;
    for (std::uint64_t draw = first; draw < first + count; ++draw) {
      if (fitness[draw] > fitness[expected]) expected = draw;
    }
    const DrawBest best = FastEngine(knapsack).blockBest(seed, first, count);
    EXPECT_EQ(best.draw, expected) << "first " << first << " count " << count;
    EXPECT_EQ(best.fitness, fitness[expected]);
  }
}

TEST(FastRandomSearchRangeTest, ReportsEveryImprovementOfABlock) {
  // Against a plain loop over the draws: on ties (the first of equal draws
  // only), on an instance of many improvements, in blocks that start inside
  // lanes, and with the weights summed either way.
  const Instance kInstances[] = {tieHeavyInstance(),
                                 makeInstance({300, Kind::kSigned, ""}),
                                 makeInstance({70, Kind::kExtreme, ""})};
  const std::uint64_t kRanges[][2] = {{0, 1}, {0, 3000}, {37, 1000}, {513, 2}};
  for (const Instance& instance : kInstances) {
    Knapsack knapsack = knapsackOf(instance);
    const std::uint32_t seed = 12;
    const std::vector<double> fitness = plainFitness(knapsack, seed, 3000);
    for (const auto& range : kRanges) {
      std::vector<DrawBest> expected;
      for (std::uint64_t draw = range[0]; draw < range[0] + range[1]; ++draw) {
        if (expected.empty() || fitness[draw] > expected.back().fitness) {
          expected.push_back({fitness[draw], draw});
        }
      }
      for (auto weights : {fast_search::Weights::kForCandidates,
                           fast_search::Weights::kEveryDraw}) {
        const FastEngine engine(knapsack,
                                {lanes::fastestKernel(), 64, weights});
        const std::vector<DrawBest> got =
            engine.blockImprovements(seed, range[0], range[1]);
        ASSERT_EQ(got.size(), expected.size())
            << "n " << knapsack.itemCount << " first " << range[0];
        for (std::size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(got[i].draw, expected[i].draw) << "improvement " << i;
          EXPECT_EQ(got[i].fitness, expected[i].fitness) << "improvement " << i;
        }
      }
    }
  }
}

TEST(FastRandomSearchRangeTest, BlocksGiveTheSameBestBesideAKnownOne) {
  // A block told the best of other blocks need only be right where it beats
  // it: combined with it, the result must be the first best of both. Known
  // bests tied with the block's, before and after it, below and above.
  Knapsack knapsack = knapsackOf(tieHeavyInstance());
  const std::uint32_t seed = 5;
  const std::vector<double> fitness = plainFitness(knapsack, seed, 3000);
  const std::uint64_t first = 1000;
  const std::uint64_t count = 1000;
  DrawBest inBlock;
  for (std::uint64_t d = first; d < first + count; ++d) {
    inBlock.keepBetter({fitness[d], d});
  }
  const double top = inBlock.fitness;
  const DrawBest kKnown[] = {{top, 10},       {top, 2500},    {top - 1, 10},
                             {top - 1, 2500}, {top + 1, 10},  {top + 1, 2500},
                             {-1e300, 2999},  {fitness[0], 0}};
  // One scan of the block, and three run together that look past each
  // other's bests.
  for (std::size_t together : {1, 3}) {
    const FastEngine engine(knapsack, {lanes::fastestKernel(), 64,
                                       fast_search::Weights::kAuto, together});
    for (const DrawBest& known : kKnown) {
      DrawBest expected = known;
      expected.keepBetter(inBlock);
      DrawBest got = known;
      got.keepBetter(engine.blockBest(seed, first, count, known));
      EXPECT_EQ(got.draw, expected.draw)
          << "known " << known.fitness << " at " << known.draw << ", "
          << together << " scans together";
      EXPECT_EQ(got.fitness, expected.fitness);
    }
  }
}

TEST(FastRandomSearchRangeTest, DrawsTooLongToKeepTheirPlanes) {
  // Past storedDrawItems the candidates' weights are always summed
  // bit-sliced, after replaying the draw: 33 segments, the last of one item
  // (two of buckets, the last of one item).
  const Instance instance = makeInstance(
      {fast_search::EngineTuning{}.storedDrawItems + 1, Kind::kSmall, ""});
  Knapsack knapsack = knapsackOf(instance);
  const std::uint32_t seed = 21;
  const std::vector<double> fitness = plainFitness(knapsack, seed, 700);
  // Segments of 256 items, and the engine's own (1024: 9 segments), swept;
  // and buckets.
  struct Way {
    std::size_t segment;
    fast_search::Weights weights;
    fast_search::Scoring scoring;
  };
  constexpr std::size_t k256 = fast_search::DigitSchedule::kSegmentItems;
  for (const Way& way :
       {Way{k256, fast_search::Weights::kAuto, fast_search::Scoring::kSweep},
        Way{k256, fast_search::Weights::kForCandidates,
            fast_search::Scoring::kSweep},
        Way{0, fast_search::Weights::kAuto, fast_search::Scoring::kSweep},
        Way{0, fast_search::Weights::kAuto, fast_search::Scoring::kBuckets},
        Way{0, fast_search::Weights::kForCandidates,
            fast_search::Scoring::kBuckets}}) {
    const FastEngine engine(knapsack, {lanes::fastestKernel(), way.segment,
                                       way.weights, 1, way.scoring});
    for (const auto& range :
         {std::pair<std::uint64_t, std::uint64_t>{0, 700}, {300, 1}}) {
      DrawBest expected;
      for (std::uint64_t d = range.first; d < range.first + range.second; ++d) {
        expected.keepBetter({fitness[d], d});
      }
      const DrawBest best = engine.blockBest(seed, range.first, range.second);
      EXPECT_EQ(best.draw, expected.draw)
          << "segment " << way.segment << " weights "
          << static_cast<int>(way.weights) << " scoring "
          << static_cast<int>(way.scoring);
      EXPECT_EQ(best.fitness, expected.fitness);
    }
  }
}

TEST(EngineTuningTest, AnyTuningGivesTheSameBest) {
  // Sizes far from the defaults, on every kernel: decisions taken again at
  // every draw, weights always summed or read for a single candidate, short
  // long segments, buckets everywhere in small segments or nowhere.
  Knapsack knapsack = knapsackOf(makeInstance({3000, Kind::kSmall, ""}));
  const std::uint32_t seed = 17;
  const std::uint64_t kDraws = 600;
  const std::vector<double> fitness = plainFitness(knapsack, seed, kDraws);
  DrawBest expected;
  for (std::uint64_t d = 0; d < kDraws; ++d)
    expected.keepBetter({fitness[d], d});
  using fast_search::EngineTuning;
  std::vector<std::pair<const char*, EngineTuning>> tunings;
  EngineTuning t;
  t.weightsWindow = 1;
  t.fewCandidates = 1;
  tunings.emplace_back("window 1, one candidate", t);
  t = {};
  t.storedDrawItems = 0;
  t.longSegmentItems = 512;
  tunings.emplace_back("no stored planes, segments of 512", t);
  t = {};
  t.longSegmentsMostItems = 0;
  t.minBucketItems = 1U << 30;
  tunings.emplace_back("sweeps, short segments", t);
  t = {};
  t.minBucketItems = 1;
  t.bucketsWorkRatio = 100;
  t.bucketSegmentItems = t.shortBucketSegmentItems = 1024;
  t.longBucketDraws = 2000;
  tunings.emplace_back("buckets of 1024", t);
  for (Kernel kernel : lanes::runnableKernels()) {
    for (const auto& [name, tuning] : tunings) {
      EngineSettings settings;
      settings.kernel = kernel;
      settings.tuning = tuning;
      const FastEngine engine(knapsack, settings);
      const DrawBest best = engine.blockBest(seed, 0, kDraws);
      EXPECT_EQ(best.draw, expected.draw)
          << lanes::kernelName(kernel) << ", " << name;
      EXPECT_EQ(best.fitness, expected.fitness);
    }
  }
}

TEST(EngineTuningTest, BucketSegmentsTakeAQuarterOfTheSecondLevelCache) {
  // In powers of two of items between 1024 and 8192, the short ones at most
  // 4096; an unknown cache keeps the defaults.
  const struct {
    std::size_t level2, items, shortItems;
  } kCases[] = {{0, 8192, 4096},           {128 * 1024, 1024, 1024},
                {256 * 1024, 2048, 2048},  {512 * 1024, 4096, 4096},
                {1280 * 1024, 8192, 4096}, {32U << 20, 8192, 4096}};
  for (const auto& c : kCases) {
    const fast_search::EngineTuning tuning =
        fast_search::EngineTuning::forCaches({48 * 1024, c.level2});
    EXPECT_EQ(tuning.bucketSegmentItems, c.items) << c.level2;
    EXPECT_EQ(tuning.shortBucketSegmentItems, c.shortItems) << c.level2;
  }
}

TEST(CandidateWeightsTest, ReadsAnyLanesOfEitherHalf) {
  // Lanes at the edges of words and halves, in groups that fill the
  // kernel's vector, fall short of it and run past it, up to the most;
  // an odd count of items. Each weight against the lane's bits read one by one.
  const std::size_t n = 37;
  std::mt19937_64 rng(11);
  std::vector<std::int64_t> weights(n);
  for (std::int64_t& w : weights) {
    w = static_cast<std::int64_t>(rng() % 4000000000U) - 2000000000;
  }
  const std::vector<std::size_t> kLaneLists[] = {
      {0},
      {63, 64, 255},
      {256, 0, 511, 319, 320, 127, 128, 383},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 300, 500, 200, 100, 257, 258, 259}};
  for (Kernel kernel : lanes::runnableKernels()) {
    const std::size_t halves = lanes::halvesOf(kernel);
    lanes::PlaneBuffer planes(n * halves);
    for (std::size_t p = 0; p < n * halves; ++p) {
      planes[p] = Plane{rng(), rng(), rng(), rng()};
    }
    for (const std::vector<std::size_t>& list : kLaneLists) {
      std::vector<std::size_t> lanes;
      for (std::size_t lane : list) {
        if (lane < kLanes * halves) lanes.push_back(lane);
      }
      std::int64_t got[fast_search::kFewCandidates];
      fast_search::candidateWeights(planes.data(), weights.data(), n,
                                    lanes.data(), lanes.size(), got, kernel);
      for (std::size_t c = 0; c < lanes.size(); ++c) {
        std::int64_t expected = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const Plane& plane = planes[i * halves + lanes[c] / kLanes];
          if (lanes::laneBit(plane, lanes[c] % kLanes)) expected += weights[i];
        }
        EXPECT_EQ(got[c], expected)
            << lanes::kernelName(kernel) << " lane " << lanes[c];
      }
    }
  }
}

TEST(FastRandomSearchRangeTest, LongSegmentsOnEveryKernel) {
  // Segments longer than 256 items count parts: one segment of the whole
  // draw where its arena fits (small values), else segments of 256 (values
  // at the edges of 32 bits); and asked for, segments of 300, the last one
  // partly filled, whose planes are copied for the candidates' weights.
  for (Kind kind : {Kind::kSmall, Kind::kExtreme}) {
    const Instance instance = makeInstance({1200, kind, ""});
    Knapsack knapsack = knapsackOf(instance);
    const std::uint32_t seed = 5;
    const std::vector<double> fitness = plainFitness(knapsack, seed, 1100);
    DrawBest expected;
    for (std::uint64_t d = 0; d < fitness.size(); ++d) {
      expected.keepBetter({fitness[d], d});
    }
    for (Kernel kernel : lanes::runnableKernels()) {
      for (std::size_t segment : {0, 300}) {
        for (auto weights :
             {fast_search::Weights::kAuto, fast_search::Weights::kForCandidates,
              fast_search::Weights::kEveryDraw}) {
          const FastEngine engine(knapsack, {kernel, segment, weights});
          const DrawBest best = engine.blockBest(seed, 0, fitness.size());
          const std::string where = std::string(lanes::kernelName(kernel)) +
                                    " segment " + std::to_string(segment);
          EXPECT_EQ(best.draw, expected.draw) << where;
          EXPECT_EQ(best.fitness, expected.fitness) << where;
        }
      }
    }
  }
}

TEST(FastRandomSearchRangeTest, BlocksOfADrawPerLaneAfterAFirstOne) {
  // The blocks of a long draw: one draw per lane, each told the best of the
  // blocks before, after a first block of one or two draws per lane
  // scanned with nothing known, whose weights decision the engine keeps for
  // them (kAuto); or with the weights summed either way from the first draw
  // on. The first block is one without the best draw, so that a later
  // block must find it. Draws that keep no planes (every candidate needs a
  // sweep) and draws of segments that keep them.
  struct Variant {
    Instance instance;
    std::size_t segment;
  };
  const Variant kVariants[] = {
      {makeInstance(
           {fast_search::EngineTuning{}.storedDrawItems + 1, Kind::kSmall, ""}),
       fast_search::DigitSchedule::kSegmentItems},
      {makeInstance({300, Kind::kSigned, ""}), 64}};
  const std::uint32_t seed = 33;
  constexpr std::uint64_t kBlocks = 8;  // of one draw per lane
  for (const Variant& variant : kVariants) {
    Knapsack knapsack = knapsackOf(variant.instance);
    std::uint64_t mostLanes = 0;
    for (Kernel kernel : lanes::runnableKernels()) {
      mostLanes = std::max<std::uint64_t>(mostLanes, lanes::laneCount(kernel));
    }
    const std::vector<double> fitness =
        plainFitness(knapsack, seed, kBlocks * mostLanes);
    for (Kernel kernel : lanes::runnableKernels()) {
      const std::uint64_t lanes = lanes::laneCount(kernel);
      DrawBest expected;
      for (std::uint64_t d = 0; d < kBlocks * lanes; ++d) {
        expected.keepBetter({fitness[d], d});
      }
      for (std::uint64_t perLane : {1, 2}) {
        const std::uint64_t firstDraws = perLane * lanes;
        const std::uint64_t firstStart =
            expected.draw >= firstDraws ? 0 : kBlocks * lanes - firstDraws;
        for (auto weights :
             {fast_search::Weights::kAuto, fast_search::Weights::kEveryDraw,
              fast_search::Weights::kForCandidates}) {
          const FastEngine engine(knapsack, {kernel, variant.segment, weights});
          DrawBest best = engine.blockBest(seed, firstStart, firstDraws);
          for (std::uint64_t first = 0; first < kBlocks * lanes;
               first += lanes) {
            if (first >= firstStart && first < firstStart + firstDraws) {
              continue;
            }
            best.keepBetter(engine.blockBest(seed, first, lanes, best));
          }
          EXPECT_EQ(best.draw, expected.draw)
              << "n " << knapsack.itemCount << " kernel "
              << lanes::kernelName(kernel) << " first block of " << perLane
              << " draw(s) per lane, weights " << static_cast<int>(weights);
          EXPECT_EQ(best.fitness, expected.fitness);
        }
      }
    }
  }
}

TEST(FastRandomSearchThreadTest, AnyBlocksOnAnyThreadsGiveTheFirstBest) {
  // On many ties, blocks of every size around the lane and word boundaries.
  Knapsack knapsack = knapsackOf(tieHeavyInstance());
  const std::uint32_t seed = 7;
  constexpr std::uint32_t kBudget = 2000;
  const std::vector<double> fitness = plainFitness(knapsack, seed, kBudget);
  const auto expected = static_cast<std::uint64_t>(
      std::max_element(fitness.begin(), fitness.end()) - fitness.begin());
  Solution expectedSolution;
  fast_search::drawSolution(seed, expected, knapsack.itemCount,
                            expectedSolution);
  const std::uint64_t kBlocks[] = {1, 2, 3, 63, 64, 65, 255, 256, 257, 1999};
  for (unsigned threads : {1U, 2U, 7U}) {
    for (std::uint64_t block : kBlocks) {
      const FastSearchResult result =
          fastRandomSearch(knapsack, kBudget, seed,
                           {lanes::fastestKernel(), threads, block, {}});
      EXPECT_EQ(result.solution.bits, expectedSolution.bits)
          << "threads " << threads << " block " << block;
      EXPECT_EQ(result.solution.fitness, fitness[expected]);
    }
  }
}

TEST(FastRandomSearchThreadTest, PlansThreadsAndBlocks) {
  // threads 0: every usable CPU expected. Blocks: one for a run on one
  // thread that nobody watches, else lane multiples of minBlockWork to
  // maxBlockWork item-evaluations (a draw per lane at least).
  struct Case {
    std::uint64_t n, draws;
    unsigned askedThreads;
    bool watched;
    unsigned threads;
  };
  const unsigned cpus = usableCpuCount();
  const Case kCases[] = {
      {100, 1000, 0, false, 1},           {100, 1000, 0, true, 1},
      {1000, 16777, 0, false, 1},         {1000, 16778, 0, false, cpus},
      {1000, 4294967295U, 0, true, cpus}, {1, 4294967295U, 0, false, cpus},
      {8388608, 1000, 4, false, 4},       {8388608, 3, 3, false, 3},
      {37, 100000000, 1, false, 1},       {1000, 204800, 2, false, 2},
      {1000000, 1000000, 4, false, 4}};
  const fast_search::EngineTuning tuning;
  const std::uint64_t kMaxBlockWork = tuning.maxBlockWork;
  const std::uint64_t kMinBlockWork = tuning.minBlockWork;
  for (const Case& c : kCases) {
    FastSearchOptions options{lanes::fastestKernel(), c.askedThreads, 0, {}};
    if (c.watched) options.onProgress = [](const ScanProgress&) {};
    const fast_search::BlockPlan plan =
        fast_search::planBlocks(c.n, c.draws, options, tuning);
    const std::string where = "n " + std::to_string(c.n) + " draws " +
                              std::to_string(c.draws) + " watched " +
                              std::to_string(c.watched);
    EXPECT_EQ(plan.threadCount, c.threads) << where;
    if (plan.threadCount == 1 && !c.watched) {
      EXPECT_EQ(plan.blockDraws, c.draws) << where;
      continue;
    }
    // A whole number of draws per lane of the kernel's scans.
    const std::uint64_t scanLanes =
        lanes::laneCount(lanes::usableKernel(options.kernel));
    EXPECT_EQ(plan.blockDraws % scanLanes, 0U) << where;
    EXPECT_LE(plan.blockDraws * c.n, kMaxBlockWork + (scanLanes - 1) * c.n)
        << where;
    EXPECT_GE(plan.blockDraws * c.n,
              std::min<std::uint64_t>(kMinBlockWork, lanes::kLanes * c.n))
        << where;
    // A quarter of a thread's share, when it is a lane multiple big enough
    // for a block, makes four blocks per thread.
    const std::uint64_t quarter = c.draws / (4 * plan.threadCount);
    if (quarter % scanLanes == 0 && quarter * c.n >= kMinBlockWork) {
      EXPECT_GE((c.draws + plan.blockDraws - 1) / plan.blockDraws,
                4U * plan.threadCount)
          << where;
    }
  }
}

TEST(FastRandomSearchThreadTest, OneThreadThatMayBeStoppedScansShortBlocks) {
  // A stop request is seen between blocks: on one thread, unwatched, blocks
  // of about loneBlockWork item-evaluations rather than one for the run.
  struct Case {
    std::uint64_t n, draws;
  };
  const Case kCases[] = {
      {100, 4294967295U}, {10000, 1000000}, {8388608, 1000}, {100, 1000}};
  const std::atomic<bool> stop{false};
  const std::uint64_t kLoneBlockWork =
      fast_search::EngineTuning{}.loneBlockWork;
  for (const Case& c : kCases) {
    FastSearchOptions options{lanes::fastestKernel(), 1, 0, {}};
    options.stop = &stop;
    const fast_search::BlockPlan plan =
        fast_search::planBlocks(c.n, c.draws, options, {});
    const std::string where =
        "n " + std::to_string(c.n) + " draws " + std::to_string(c.draws);
    EXPECT_EQ(plan.threadCount, 1U) << where;
    const std::uint64_t scanLanes =
        lanes::laneCount(lanes::usableKernel(options.kernel));
    EXPECT_EQ(plan.blockDraws % scanLanes, 0U) << where;
    EXPECT_LE(plan.blockDraws * c.n, kLoneBlockWork + (scanLanes - 1) * c.n)
        << where;
    EXPECT_GE(
        plan.blockDraws * c.n,
        std::min(kLoneBlockWork - lanes::kLanes * c.n, lanes::kLanes * c.n))
        << where;
  }
}

TEST(FastRandomSearchThreadTest, ReportsProgressUntilTheLastBlock) {
  Knapsack knapsack = knapsackOf(tieHeavyInstance());
  std::vector<ScanProgress> seen;
  FastSearchOptions options{lanes::fastestKernel(), 2, 256, {}};
  options.onProgress = [&](const ScanProgress& p) { seen.push_back(p); };
  options.progressInterval = std::chrono::milliseconds(1);
  const FastSearchResult result =
      fastRandomSearch(knapsack, 1000000, 5, options);
  const FastSearchResult alone = fastRandomSearch(knapsack, 1000000, 5);
  EXPECT_EQ(result.solution.bits, alone.solution.bits);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].drawCount, 1000000U);
    EXPECT_LE(seen[i].drawsDone, 1000000U);
    if (i > 0) {
      EXPECT_GE(seen[i].drawsDone, seen[i - 1].drawsDone);
    }
    if (seen[i].drawsDone > 0) {
      EXPECT_LE(seen[i].best.fitness, 3.0);
    }
  }
}

// Blocks answer out of order: each is told only the best of the earlier
// blocks, and the first blocks scanned in full make the stopped run's best.
TEST(FastRandomSearchThreadTest, ScannedBlocksKeepTheirOrder) {
  fast_search::ScannedBlocks scanned;
  const auto expectBest = [](const DrawBest& got, const DrawBest& want) {
    EXPECT_EQ(got.fitness, want.fitness);
    EXPECT_EQ(got.draw, want.draw);
  };
  scanned.scanned(2, {9.0, 250});
  expectBest(scanned.bestBefore(1), DrawBest{});
  expectBest(scanned.bestBefore(3), {9.0, 250});
  EXPECT_EQ(scanned.prefix().first, 0U);
  scanned.scanned(0, {3.0, 10});
  expectBest(scanned.bestBefore(1), {3.0, 10});
  expectBest(scanned.bestBefore(2), {3.0, 10});
  expectBest(scanned.bestBefore(4), {9.0, 250});
  EXPECT_EQ(scanned.prefix().first, 1U);
  expectBest(scanned.prefix().second, {3.0, 10});
  scanned.scanned(4, {9.0, 420});  // a tie: the earlier draw stays the best
  scanned.scanned(1, {5.0, 120});
  EXPECT_EQ(scanned.prefix().first, 3U);
  expectBest(scanned.prefix().second, {9.0, 250});
  scanned.scanned(3, {});  // nothing that beats the earlier blocks
  EXPECT_EQ(scanned.prefix().first, 5U);
  expectBest(scanned.prefix().second, {9.0, 250});
  expectBest(scanned.bestBefore(7), {9.0, 250});
}

// A search stopped part-way gives the result of the draws it made in full:
// however the blocks were shared out and finished out of order, that of
// the plain search whose budget is the count it gives.
TEST(FastRandomSearchThreadTest, AStoppedSearchIsTheSearchOfTheDrawsItMade) {
  std::mt19937 rng(5);
  Instance instance{std::vector<std::int32_t>(60),
                    std::vector<std::int32_t>(60), 0};
  for (std::size_t i = 0; i < 60; ++i) {
    instance.profits[i] = uniform(rng, 0, 1000);
    instance.weights[i] = uniform(rng, 0, 1000);
    instance.capacity += instance.weights[i] / 2;
  }
  Knapsack knapsack = knapsackOf(instance);
  constexpr std::uint32_t kBudget = 20000000;
  struct Case {
    unsigned threads;
    std::uint64_t blockDraws;
    bool early;
  };
  const Case kCases[] = {
      {4, 2048 + 37, false}, {7, 5000, false}, {1, 4096, false}, {4, 0, true}};
  for (const Case& c : kCases) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string where = std::to_string(c.threads) + " threads, " +
                                std::to_string(c.blockDraws) +
                                " draws a block, seed " + std::to_string(seed);
      std::atomic<bool> stop{c.early};
      FastSearchOptions options;
      options.threadCount = c.threads;
      options.blockDraws = c.blockDraws;
      options.stop = &stop;
      options.progressInterval = std::chrono::milliseconds(1);
      options.onProgress = [&stop](const ScanProgress& done) {
        if (done.drawsDone > 0) stop = true;
      };
      FastSearchResult got;
      bool stopped = false;
      try {
        fastRandomSearch(knapsack, kBudget, seed, options);
      } catch (const FastSearchInterrupted& interrupted) {
        got = interrupted.done;
        stopped = true;
      }
      ASSERT_TRUE(stopped) << where;
      ASSERT_LT(got.evalCount, kBudget) << where;
      if (c.early) {
        EXPECT_EQ(got.evalCount, 0U) << where;
        EXPECT_TRUE(got.solution.bits.empty()) << where;
        continue;
      }
      ASSERT_GT(got.evalCount, 0U) << where;
      srandom(seed);
      RandomSearch plain(knapsack, got.evalCount);
      plain();
      EXPECT_EQ(got.solution.bits, plain.solution.bits) << where;
      EXPECT_EQ(got.solution.fitness, plain.solution.fitness) << where;
    }
  }
}

TEST(FastRandomSearchThreadTest, LargestBudgetOnATinyInstance) {
  // Draw indices times n pass 2^32 here: the last blocks' offsets need all
  // 64 bits. The best of one item's two draws comes early, so the plain
  // search's first draws say what the whole run must give. The offsets are
  // also checked, more cheaply, by RangesPastCall2To32; this whole run would
  // take minutes under the sanitizers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under a sanitizer";
#endif
  // Set where the tests run under an emulator, many times slower.
  if (std::getenv("KNAPSACK_TEST_SHORT") != nullptr) {
    GTEST_SKIP() << "too slow under an emulator (KNAPSACK_TEST_SHORT)";
  }
  Knapsack knapsack({3}, {2}, 1);
  srandom(11);
  RandomSearch plain(knapsack, 64);
  plain();
  const FastSearchResult fast = fastRandomSearch(knapsack, 4294967295U, 11);
  EXPECT_EQ(fast.evalCount, 4294967295U);
  EXPECT_EQ(fast.solution.bits, plain.solution.bits);
  EXPECT_EQ(fast.solution.fitness, plain.solution.fitness);
}

TEST(FastRandomSearchRangeTest, RangesPastCall2To32) {
  // The last 2^20 draws of the largest budget on 37 items, against the
  // generator stepped from the same place.
  Knapsack knapsack = knapsackOf(tieHeavyInstance());
  const std::uint32_t seed = 3;
  const std::uint64_t count = std::uint64_t{1} << 20;
  const std::uint64_t first = 4294967295U - count;
  glibc_random::Stepper stepper(
      glibc_random::windowBeforeCall(seed, first * knapsack.itemCount));
  DrawBest expected;
  Solution solution;
  solution.bits.resize(knapsack.itemCount);
  for (std::uint64_t draw = first; draw < first + count; ++draw) {
    for (std::size_t i = 0; i < knapsack.itemCount; ++i) {
      solution.bits[i] = ((stepper.next() >> 1) & 1) != 0;
    }
    knapsack(solution);
    expected.keepBetter({solution.fitness, draw});
  }
  const DrawBest best = FastEngine(knapsack).blockBest(seed, first, count);
  EXPECT_EQ(best.draw, expected.draw);
  EXPECT_EQ(best.fitness, expected.fitness);
}

TEST(FastRandomSearchRangeTest, EmptySolutionsNeedNoDrawing) {
  Knapsack knapsack({}, {}, -3);
  const FastSearchResult result = fastRandomSearch(knapsack, 4294967295U, 1);
  EXPECT_EQ(result.evalCount, 4294967295U);
  EXPECT_TRUE(result.solution.bits.empty());
  EXPECT_EQ(result.solution.fitness, 0.0);
}

}  // namespace
