#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/DigitSchedule.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"

namespace {

using fast_search::DigitSchedule;
using fast_search::LaneThresholds;
using lanes::kLanes;
using lanes::Plane;

// Writes lane `lane`'s value into the bit-sliced sum.
void setLane(lanes::PlaneBuffer& sum, int columns, std::size_t lane,
             std::uint64_t value) {
  for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
    const std::uint64_t bit = std::uint64_t{1} << lanes::bitOfLane(lane);
    if ((value >> c) & 1U) {
      sum[c][lanes::wordOfLane(lane)] |= bit;
    } else {
      sum[c][lanes::wordOfLane(lane)] &= ~bit;
    }
  }
}

TEST(LaneComparisonTest, CandidatesAreTheLanesWhoseProfitCanBeatTheirBest) {
  // Every lane (across the four words) with its own best: profits one
  // above, equal to, and a fraction above their best, a best of -infinity
  // or far below any profit, and one beyond any. Every lane whose fl(P)
  // beats its best must be a candidate; below 2^53, where doubles are exact,
  // no other lane may be. Narrow sums and sums of all 64 columns.
  struct Case {
    int columns;
    std::uint64_t bias;
  };
  const Case kCases[] = {{1, 0}, {12, 100}, {40, 1ULL << 38}, {64, 1ULL << 62}};
  std::mt19937_64 rng(9);
  for (const Case& c : kCases) {
    DigitSchedule::Sum profit;
    profit.columns = c.columns;
    profit.bias = c.bias;
    LaneThresholds thresholds(profit);
    const std::uint64_t largest = (std::uint64_t{1} << (c.columns - 1)) - 1;
    lanes::PlaneBuffer sum(static_cast<std::size_t>(c.columns));
    std::vector<std::int64_t> profits(kLanes);
    std::vector<double> bests(kLanes);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::uint64_t value = rng() % (largest + 1);
      const auto p = static_cast<std::int64_t>(value - c.bias);
      const double kBests[] = {static_cast<double>(p - 1),
                               static_cast<double>(p),
                               static_cast<double>(p) - 0.5,
                               -std::numeric_limits<double>::infinity(),
                               -1e300,
                               1e300};
      bests[lane] = kBests[lane % 6];
      profits[lane] = p;
      if (std::isfinite(bests[lane])) thresholds.raise(lane, bests[lane]);
      setLane(sum, c.columns, lane, value);
    }
    for (lanes::Kernel kernel : lanes::runnableKernels()) {
      Plane candidates = ~Plane{};
      thresholds.keepReaching(sum.data(), candidates, 1, kernel);
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const auto p = static_cast<double>(profits[lane]);
        const bool beats = p > bests[lane];
        const bool exact = std::fabs(p) < 9007199254740992.0;
        if (beats || exact) {
          EXPECT_EQ(lanes::laneBit(candidates, lane), beats)
              << lanes::kernelName(kernel) << " columns " << c.columns
              << " lane " << lane << " profit " << profits[lane] << " best "
              << bests[lane];
        }
      }
    }
  }
}

}  // namespace
