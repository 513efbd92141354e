#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "TestInstance.h"
#include "core/Knapsack.h"
#include "engine/ColumnCounter.h"
#include "engine/DigitSchedule.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"
#include "engine/PieceBuild.h"

namespace {

using fast_search::DigitSchedule;
using lanes::kLanes;
using lanes::Plane;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(DigitScheduleTest, SignedDigitsAreExactAndNonAdjacent) {
  std::vector<std::int32_t> values = {kMin,       kMin + 1,   kMax,
                                      kMax - 1,   1 << 30,    -(1 << 30),
                                      0x55555555, -0x55555555};
  for (std::int32_t v = -5000; v <= 5000; ++v) values.push_back(v);
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; ++i) {
    values.push_back(static_cast<std::int32_t>(rng()));
  }
  for (const std::int32_t v : values) {
    const fast_search::SignedDigits d = fast_search::signedDigits(v);
    const std::uint64_t digits = d.plus | d.minus;
    ASSERT_EQ(
        static_cast<std::int64_t>(d.plus) - static_cast<std::int64_t>(d.minus),
        v);
    ASSERT_EQ(d.plus & d.minus, 0U) << v;
    ASSERT_EQ(digits & (digits >> 1), 0U) << v;
    ASSERT_LT(digits, std::uint64_t{1} << 32) << v;
  }
}

// Values of every kind in one instance: small of either sign, zeros, and
// the edges of 32 bits, so that columns hold digits of both signs.
Instance mixedInstance(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::int32_t kEdges[] = {kMin, kMax, -1, 0, 1, 1 << 30};
  Instance instance{{}, {}, 0};
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const std::int32_t v = rng() % 4 == 0
                               ? kEdges[rng() % 6]
                               : static_cast<std::int32_t>(rng() % 2001) - 1000;
    (i < n ? instance.profits : instance.weights).push_back(v);
  }
  return instance;
}

// Values in 1..1000, or over the whole 32-bit range, as the benchmarks'
// instances.
Instance smallInstance(std::size_t n, bool wide = false) {
  std::mt19937 rng(static_cast<std::uint32_t>(n));
  Instance instance{{}, {}, 0};
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const auto v = wide ? static_cast<std::int32_t>(rng())
                        : static_cast<std::int32_t>(rng() % 1000 + 1);
    (i < n ? instance.profits : instance.weights).push_back(v);
  }
  return instance;
}

// Random planes stand for the draws' bits (item i of half h is
// bits[i * 2 + h]); each lane's sums, read from the columns after the last
// segment, must be the plain sums, with every kernel.
void expectSweepsSum(const Knapsack& knapsack, const std::vector<Plane>& bits,
                     std::size_t segmentItems,
                     DigitSchedule::Counting counting) {
  using Counting = DigitSchedule::Counting;
  const std::size_t n = knapsack.itemCount;
  const DigitSchedule schedule(knapsack, segmentItems, counting);
  for (lanes::Kernel kernel : lanes::runnableKernels()) {
    const std::size_t halves = lanes::halvesOf(kernel);
    const auto at = [halves](std::size_t plane, std::size_t half) {
      return plane * halves + half;
    };
    lanes::PlaneBuffer arena(schedule.arenaPlanes * halves);
    for (std::size_t h = 0; h < halves; ++h) {
      arena[at(schedule.zeroPlane() + 1, h)] = ~Plane{};
    }
    for (const DigitSchedule::Segment& segment : schedule.segments) {
      for (std::size_t j = 0; j < segment.count; ++j) {
        for (std::size_t h = 0; h < halves; ++h) {
          const Plane& item = bits[(segment.first + j) * 2 + h];
          arena[at(lanes::kHistory + j, h)] = item;
          if (schedule.usesComplements()) {
            arena[at(schedule.complementsPlane() + j, h)] = ~item;
          }
        }
      }
      for (std::size_t sum : {DigitSchedule::kProfit, DigitSchedule::kWeight}) {
        for (std::size_t part : {DigitSchedule::kPlus, DigitSchedule::kMinus}) {
          fast_search::sweep(schedule.groups(segment, sum, part),
                             reinterpret_cast<char*>(arena.data()),
                             schedule.zeroOffset(), kernel);
        }
      }
    }
    for (std::size_t sum : {DigitSchedule::kProfit, DigitSchedule::kWeight}) {
      schedule.finish(sum, reinterpret_cast<char*>(arena.data()), kernel);
    }
    for (std::size_t h = 0; h < halves; ++h) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        std::int64_t profit = 0;
        std::int64_t weight = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (lanes::laneBit(bits[i * 2 + h], lane)) {
            profit += knapsack.profits[i];
            weight += knapsack.weights[i];
          }
        }
        const auto& sums = schedule.sums;
        const std::uint64_t p = fast_search::laneValue(
            &arena[at(schedule.columnPlane(DigitSchedule::kProfit, 0), h)],
            sums[DigitSchedule::kProfit].columns, lane, halves);
        const std::uint64_t w = fast_search::laneValue(
            &arena[at(schedule.columnPlane(DigitSchedule::kWeight, 0), h)],
            sums[DigitSchedule::kWeight].columns, lane, halves);
        const std::string where =
            std::string(lanes::kernelName(kernel)) + " n " + std::to_string(n) +
            " segment " + std::to_string(segmentItems) +
            (counting == Counting::kParts ? " parts" : " complements") +
            " half " + std::to_string(h) + " lane " + std::to_string(lane);
        ASSERT_EQ(
            static_cast<std::int64_t>(p - sums[DigitSchedule::kProfit].bias),
            profit)
            << where;
        ASSERT_EQ(
            static_cast<std::int64_t>(w - sums[DigitSchedule::kWeight].bias),
            weight)
            << where;
      }
    }
  }
}

TEST(DigitScheduleTest, SweepsSumTheItemsOfEveryLane) {
  // Random planes stand for the draws' bits; each lane's sums, read from
  // the columns after the last segment, must be the plain sums. Segments of
  // 1, 7 and 256 items, the last of them partly filled, each counted with
  // complements and in two parts without; and longer ones, which count
  // parts: two segments of 257 items, or one of the whole draw. A kernel of two
  // halves sums planes side by side: item i of half h is bits[i * 2 + h].
  for (std::size_t n : {1, 300}) {
    const Knapsack knapsack =
        knapsackOf(mixedInstance(n, static_cast<std::uint32_t>(n)));
    std::mt19937_64 rng(n);
    std::vector<Plane> bits(n * lanes::kMaxHalves);
    for (Plane& p : bits) p = Plane{rng(), rng(), rng(), rng()};
    using Counting = DigitSchedule::Counting;
    for (const auto& [segmentItems, counting] :
         {std::pair{1, Counting::kComplements}, std::pair{1, Counting::kParts},
          std::pair{7, Counting::kComplements}, std::pair{7, Counting::kParts},
          std::pair{256, Counting::kComplements},
          std::pair{256, Counting::kParts}, std::pair{257, Counting::kParts},
          std::pair{300, Counting::kParts}}) {
      expectSweepsSum(knapsack, bits, segmentItems, counting);
    }
  }
}

TEST(DigitScheduleTest, SweepsSumTheItemsOfSegmentsInSeveralPieces) {
  // Each piece of the schedule holds its segments' groups apart.
  const std::size_t n = 2 * fast_search::kPieceItems + 7;
  const Knapsack knapsack = knapsackOf(mixedInstance(n, 11));
  std::mt19937_64 rng(n);
  std::vector<Plane> bits(n * lanes::kMaxHalves);
  for (Plane& p : bits) p = Plane{rng(), rng(), rng(), rng()};
  for (auto counting : {DigitSchedule::Counting::kComplements,
                        DigitSchedule::Counting::kParts}) {
    expectSweepsSum(knapsack, bits, DigitSchedule::kSegmentItems, counting);
  }
}

TEST(DigitScheduleTest, ColumnsEndInNarrowGroupsAfterWideOnes) {
  // Profits 1 and weights 3 = 4 - 1: columns 0 and 2 hold one digit of
  // every item, so that n items leave n % 16 inputs after the wide groups:
  // none, a rest narrow groups take (up to 8) or one padded wide group.
  for (std::size_t n : {3, 8, 9, 16, 17, 24, 25, 40, 41}) {
    Instance instance{std::vector<std::int32_t>(n, 1),
                      std::vector<std::int32_t>(n, 3), 1};
    const Knapsack knapsack = knapsackOf(instance);
    std::mt19937_64 rng(n);
    std::vector<Plane> bits(n * lanes::kMaxHalves);
    for (Plane& p : bits) p = Plane{rng(), rng(), rng(), rng()};
    for (auto counting : {DigitSchedule::Counting::kComplements,
                          DigitSchedule::Counting::kParts}) {
      expectSweepsSum(knapsack, bits, n, counting);
    }
  }
}

TEST(DigitScheduleTest, FastestTakesTheLongestSegmentsThatFit) {
  // A draw of up to kMaxSegmentItems items is one segment, counted in
  // parts, unless its carries overflow the offsets; then, or past
  // kMaxSegmentItems, the tuning's long segments, on every kernel up to
  // its longSegmentsMostItems and with AVX-512 past it; else segments of
  // kSegmentItems, counted as the kernel counts them. Asked for, a segment
  // too long throws.
  using Counting = DigitSchedule::Counting;
  const fast_search::EngineTuning tuning;
  const std::size_t kLong = tuning.longSegmentItems;
  constexpr std::size_t kShort = DigitSchedule::kSegmentItems;
  const std::size_t kPast = tuning.longSegmentsMostItems + 1;
  // Sixteen non-zero digits a value: too many carries for 1024 items.
  Instance dense{std::vector<std::int32_t>(1100, 0x55555555),
                 std::vector<std::int32_t>(1100, 0x55555555), 0};
  const struct {
    Instance instance;
    std::size_t avx512;  // its segments' length with AVX-512
    std::size_t others;  // and with the other kernels
  } kCases[] = {{smallInstance(100), 100, 100},
                {smallInstance(1000), 1000, 1000},
                {smallInstance(1200, true), kLong, kLong},
                {smallInstance(3000), kLong, kLong},
                {smallInstance(kPast), kLong, kShort},
                {dense, kShort, kShort}};
  for (const auto& c : kCases) {
    const Knapsack knapsack = knapsackOf(c.instance);
    const std::size_t n = knapsack.itemCount;
    for (lanes::Kernel kernel : {lanes::Kernel::kPortable, lanes::Kernel::kAvx2,
                                 lanes::Kernel::kAvx512}) {
      const bool avx512 = lanes::usableKernel(kernel) == lanes::Kernel::kAvx512;
      const std::size_t items = avx512 ? c.avx512 : c.others;
      const auto schedule = DigitSchedule::fastest(knapsack, kernel);
      const std::string where =
          std::string(lanes::kernelName(kernel)) + " n " + std::to_string(n);
      EXPECT_EQ(schedule->segmentItems(), items) << where;
      EXPECT_EQ(schedule->usesComplements(),
                DigitSchedule::countingFor(kernel, n, items) ==
                    Counting::kComplements)
          << where;
    }
  }
  const Knapsack knapsack = knapsackOf(dense);
  EXPECT_THROW(DigitSchedule(knapsack, 1100, Counting::kParts),
               DigitSchedule::TooLong);
  EXPECT_EQ(DigitSchedule::fastest(knapsack, lanes::Kernel::kAvx2, 1000)
                ->segmentItems(),
            kShort);
  EXPECT_TRUE(DigitSchedule::countingFor(lanes::Kernel::kAvx2, 100, 100) ==
              Counting::kComplements);
  EXPECT_TRUE(DigitSchedule::countingFor(lanes::Kernel::kAvx2, 1000, 1000) ==
              Counting::kParts);
}

}  // namespace
