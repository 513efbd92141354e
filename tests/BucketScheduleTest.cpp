#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/Knapsack.h"
#include "engine/BucketSchedule.h"
#include "engine/DigitSchedule.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"

namespace {

using fast_search::BucketSchedule;
using fast_search::DigitSchedule;
using lanes::Kernel;
using lanes::kLanes;
using lanes::Plane;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(WindowDigitsTest, RebuildsEveryValueFromDigitsInRange) {
  std::mt19937 rng(5);
  std::vector<std::int64_t> values = {
      0,  1,  -1,   31,   32,   -32,      -33,
      63, 64, 1000, kMin, kMax, kMin + 1, -std::int64_t{kMin}};
  for (int i = 0; i < 2000; ++i) {
    values.push_back(static_cast<std::int32_t>(rng()));
  }
  for (int w = BucketSchedule::kMinWindow; w <= BucketSchedule::kMaxWindow;
       ++w) {
    for (const std::int64_t v : values) {
      std::int32_t digits[fast_search::kMaxWindows];
      const std::size_t count = fast_search::windowDigits(v, w, digits);
      std::int64_t rebuilt = 0;
      for (std::size_t k = count; k-- > 0;) {
        EXPECT_GE(digits[k], -(1 << (w - 1))) << v << " w " << w;
        EXPECT_LT(digits[k], 1 << (w - 1)) << v << " w " << w;
        rebuilt = rebuilt * (std::int64_t{1} << w) + digits[k];
      }
      EXPECT_EQ(rebuilt, v) << "w " << w;
      if (count > 0) {
        EXPECT_NE(digits[count - 1], 0) << v;
      }
    }
  }
}

struct SumCase {
  std::string name;
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::size_t segmentItems;
};

std::vector<std::int32_t> randomValues(std::size_t n, std::int64_t lo,
                                       std::int64_t hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> values(n);
  for (std::int32_t& v : values) {
    v = static_cast<std::int32_t>(
        lo + static_cast<std::int64_t>(
                 rng() % static_cast<std::uint64_t>(hi - lo + 1)));
  }
  return values;
}

std::vector<SumCase> sumCases() {
  std::vector<SumCase> cases = {
      {"one", {7}, {-3}, 8192},
      {"two", {kMin, kMax}, {kMax, kMin}, 1},
      {"zeros", std::vector<std::int32_t>(40), std::vector<std::int32_t>(40),
       16},
      {"extremes",
       {kMin, kMax, kMin, kMin + 1, kMax - 1, 0, -1, 1, 1 << 30, kMax, kMin},
       {kMax, kMax, kMax, kMin, kMin, 5, -5, 0, -(1 << 30), kMin, 2},
       3},
  };
  // Many items per bucket (counted) and few (added as they are), segments
  // that do not divide the items.
  cases.push_back({"small", randomValues(3000, 1, 1000, 1),
                   randomValues(3000, 1, 1000, 2), 1000});
  cases.push_back({"signed", randomValues(777, -100, 100, 3),
                   randomValues(777, -100000, 100000, 4), 100});
  cases.push_back({"full", randomValues(500, kMin, kMax, 5),
                   randomValues(500, kMin, kMax, 6), 64});
  std::vector<std::int32_t> extreme(2000, kMin);
  for (std::size_t i = 0; i < extreme.size(); i += 3) extreme[i] = kMax;
  cases.push_back({"allExtreme", extreme, extreme, 700});
  return cases;
}

class BucketScheduleSumTest : public testing::TestWithParam<SumCase> {};

// Random planes for every segment, summed through the buckets for each
// window and kernel, against the plain sums of each lane.
TEST_P(BucketScheduleSumTest, GivesEveryLaneItsSums) {
  const SumCase& c = GetParam();
  Knapsack knapsack(c.profits, c.weights, 0);
  const DigitSchedule layout(knapsack, c.segmentItems,
                             DigitSchedule::Counting::kBuckets);
  const int chosen = BucketSchedule::windowFor(knapsack, layout);
  EXPECT_GE(chosen, BucketSchedule::kMinWindow);
  EXPECT_LE(chosen, BucketSchedule::kMaxWindow);
  const std::size_t n = knapsack.itemCount;
  std::mt19937_64 rng(n);
  // bits[item][lane]: item's bit in each lane, for the plain sums.
  std::vector<std::vector<bool>> bits(n, std::vector<bool>(2 * kLanes));
  for (auto& item : bits) {
    for (std::size_t lane = 0; lane < item.size(); ++lane) {
      item[lane] = (rng() & 1U) != 0;
    }
  }
  std::size_t counted = 0;
  for (const int w :
       {BucketSchedule::kMinWindow, 3, 6, chosen, BucketSchedule::kMaxWindow}) {
    const BucketSchedule buckets(knapsack, layout, w);
    counted += buckets.countedBuckets();
    for (const Kernel kernel : lanes::runnableKernels()) {
      const std::size_t halves = lanes::halvesOf(kernel);
      lanes::PlaneBuffer arena(buckets.arenaPlanes() * halves);
      for (std::size_t h = 0; h < halves; ++h) {
        arena[(layout.zeroPlane() + 1) * halves + h] = ~Plane{};
      }
      char* bytes = reinterpret_cast<char*>(arena.data());
      for (std::size_t s = 0; s < layout.segments.size(); ++s) {
        const DigitSchedule::Segment& segment = layout.segments[s];
        for (std::uint32_t j = 0; j < segment.count; ++j) {
          for (std::size_t h = 0; h < halves; ++h) {
            Plane& plane = arena[(lanes::kHistory + j) * halves + h];
            plane = Plane{};
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
              if (bits[segment.first + j][h * kLanes + lane]) {
                plane[lanes::wordOfLane(lane)] |= std::uint64_t{1}
                                                  << lanes::bitOfLane(lane);
              }
            }
          }
        }
        for (std::size_t sum = 0; sum < 2; ++sum) {
          buckets.add(s, sum, bytes, kernel);
        }
      }
      for (std::size_t sum = 0; sum < 2; ++sum) {
        layout.finish(sum, bytes, kernel);
        const std::vector<std::int32_t>& values =
            sum == 0 ? knapsack.profits : knapsack.weights;
        for (std::size_t lane = 0; lane < halves * kLanes; ++lane) {
          std::int64_t expected = 0;
          for (std::size_t i = 0; i < n; ++i) {
            if (bits[i][lane]) expected += values[i];
          }
          const std::uint64_t biased = fast_search::laneValue(
              &arena[layout.columnPlane(sum, 0) * halves + lane / kLanes],
              layout.sums[sum].columns, lane % kLanes, halves);
          ASSERT_EQ(static_cast<std::int64_t>(biased - layout.sums[sum].bias),
                    expected)
              << "window " << w << ", " << lanes::kernelName(kernel) << ", sum "
              << sum << ", lane " << lane;
        }
      }
    }
  }
  // Buckets of many items are counted, at least with the narrow windows.
  if (c.name == "small") {
    EXPECT_GT(counted, 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, BucketScheduleSumTest,
                         testing::ValuesIn(sumCases()),
                         [](const testing::TestParamInfo<SumCase>& info) {
                           return info.param.name;
                         });

}  // namespace
