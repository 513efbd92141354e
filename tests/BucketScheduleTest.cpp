/*
 * Sums knapsack items lane by lane through the bucket schedule and compares each result with a
 * plain addition, then checks that schedules come out identical on one, two and seven threads. The
 * digit test covers the signed digits by themselves. The sum test takes its instances from
 * sumCases(), lays out segments with a DigitSchedule, adds each one through a BucketSchedule, and
 * reads a lane only after finish(). For the thread tests, the wordsOf() overloads flatten a
 * schedule into a list of 64-bit words, so that two builds compare as plain vectors. The last test
 * drives buildPieces directly with pieces that throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "engine/BucketSchedule.h"
#include "engine/DigitSchedule.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"
#include "engine/PieceBuild.h"

namespace {

using fast_search::BucketSchedule;
using fast_search::DigitSchedule;
using Counting = fast_search::DigitSchedule::Counting;
using lanes::Kernel;
using lanes::kLanes;
using lanes::Plane;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(WindowDigitsTest, RebuildsEveryValueFromDigitsInRange) {
  std::mt19937 rng(5);
  // Held in 64 bits because the last value, 2^31, does not fit in an int32_t. The small ones sit
  // around powers of two, where a digit reaches its limit and carries into the next.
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
      // Horner's rule from the top digit down. With w = 5 the digits lie in -16..15, so 31 cannot
      // be one digit: it is 1 then -1, and 1 * 32 - 1 = 31.
      for (std::size_t k = count; k-- > 0;) {
        EXPECT_GE(digits[k], -(1 << (w - 1))) << v << " w " << w;
        EXPECT_LT(digits[k], 1 << (w - 1)) << v << " w " << w;
        rebuilt = rebuilt * (std::int64_t{1} << w) + digits[k];
      }
      EXPECT_EQ(rebuilt, v) << "w " << w;
      // The top digit must not be zero, so no value takes more windows than it needs. Zero itself
      // therefore has to come back with no digits at all, which leaves rebuilt at 0.
      if (count > 0) {
        EXPECT_NE(digits[count - 1], 0) << v;
      }
    }
  }
}

// One instance for the sum test. The name becomes the suffix of the test's name, so it must be
// unique and made of letters, digits or underscores; "small" also turns on an extra check at the
// end of the test.
struct SumCase {
  std::string name;
  std::vector<std::int32_t> profits;
  std::vector<std::int32_t> weights;
  std::size_t segmentItems;
};

// Values from lo to hi, both included, repeatable for a given seed. REQUIRES: lo <= hi. The bounds
// are 64-bit so that the width of the full range, kMax - kMin + 1 = 2^32, does not overflow.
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
  // Items 0, 3, 6 and so on become kMax, 667 of the 2000, and the other 1333 stay kMin. Partial
  // sums run far past 32 bits, to about -2.9e12 if a lane took just the kMin items.
  for (std::size_t i = 0; i < extreme.size(); i += 3) extreme[i] = kMax;
  cases.push_back({"allExtreme", extreme, extreme, 700});
  // Segments in several pieces of the schedule, each built apart.
  const std::size_t pieces = 2 * fast_search::kPieceItems + 300;
  cases.push_back({"pieces", randomValues(pieces, 1, 1000, 9),
                   randomValues(pieces, -1000, 1000, 10), 4096});
  return cases;
}

class BucketScheduleSumTest : public testing::TestWithParam<SumCase> {};

// Random planes for every segment, summed through the buckets for each
// window and kernel, against the plain sums of each lane.
TEST_P(BucketScheduleSumTest, GivesEveryLaneItsSums) {
  const SumCase& c = GetParam();
  Knapsack knapsack(c.profits, c.weights, 0);
  // The layout decides the segments and where the zero plane and the sums' columns lie in the
  // arena; every BucketSchedule below is built over this same one.
  const DigitSchedule layout(knapsack, c.segmentItems,
                             DigitSchedule::Counting::kBuckets);
  const int chosen = BucketSchedule::windowFor(knapsack, layout);
  EXPECT_GE(chosen, BucketSchedule::kMinWindow);
  EXPECT_LE(chosen, BucketSchedule::kMaxWindow);
  const std::size_t n = knapsack.itemCount;
  std::mt19937_64 rng(n);
  // bits[item][lane]: item's bit in each lane, for the plain sums.
  std::vector<std::vector<bool>> bits(n, std::vector<bool>(2 * kLanes));
  // Drawn once, before the loops, so that each window and kernel sums the same selections. There
  // are lanes for two halves; a kernel of one half uses the first kLanes of them.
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
      // Plane p of half h is at p * halves + h, the halves of a plane side by side. The arena is
      // made anew for each kernel because the columns accumulate over the segments and must not
      // start from an earlier run's sums.
      lanes::PlaneBuffer arena(buckets.arenaPlanes() * halves);
      for (std::size_t h = 0; h < halves; ++h) {
        // The plane just after the zero plane has to hold all ones, in each half, before the first
        // add().
        arena[(layout.zeroPlane() + 1) * halves + h] = ~Plane{};
      }
      char* bytes = reinterpret_cast<char*>(arena.data());
      for (std::size_t s = 0; s < layout.segments.size(); ++s) {
        const DigitSchedule::Segment& segment = layout.segments[s];
        for (std::uint32_t j = 0; j < segment.count; ++j) {
          for (std::size_t h = 0; h < halves; ++h) {
            // Item j of any segment goes to the same slot, kHistory + j, so both sums of a segment
            // must be added before the next segment's bits replace it.
            Plane& plane = arena[(lanes::kHistory + j) * halves + h];
            // Lane bits are only ORed in below, so the previous segment's bits have to be cleared
            // first.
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
      // finish() comes after the last segment's add(), and the columns are read after it.
      for (std::size_t sum = 0; sum < 2; ++sum) {
        layout.finish(sum, bytes, kernel);
        const std::vector<std::int32_t>& values =
            sum == 0 ? knapsack.profits : knapsack.weights;
        for (std::size_t lane = 0; lane < halves * kLanes; ++lane) {
          std::int64_t expected = 0;
          for (std::size_t i = 0; i < n; ++i) {
            if (bits[i][lane]) expected += values[i];
          }
          // Reads the lane's number from the sum's columns, starting at column 0 in the lane's
          // half; the stride of halves steps over the other half's planes.
          const std::uint64_t biased = fast_search::laneValue(
              &arena[layout.columnPlane(sum, 0) * halves + lane / kLanes],
              layout.sums[sum].columns, lane % kLanes, halves);
          // The columns hold the sum plus a bias, as an unsigned number. The subtraction wraps for
          // a negative sum and the cast recovers it: 5 with a bias of 8 gives 2^64 - 3, read as
          // -3.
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
    // Totalled over all the windows tried, so one window that counts a bucket is enough. It keeps
    // the counted path from dropping out of this test unnoticed.
    EXPECT_GT(counted, 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, BucketScheduleSumTest,
                         testing::ValuesIn(sumCases()),
                         [](const testing::TestParamInfo<SumCase>& info) {
                           return info.param.name;
                         });

// What a scan reads of a schedule, all of it: its sums and layout, and for
// every segment the words of each of its sweeps or passes.
struct ScheduleWords {
  std::vector<std::uint64_t> words;
  // Appends one 64-bit word per element, whatever the element's type; count is in elements, not
  // bytes.
  template <class T>
  void add(const T* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      words.push_back(static_cast<std::uint64_t>(from[i]));
    }
  }
  void add(std::uint64_t word) { words.push_back(word); }
};

ScheduleWords wordsOf(const DigitSchedule& schedule) {
  ScheduleWords out;
  for (const DigitSchedule::Sum& sum : schedule.sums) {
    out.add(static_cast<std::uint64_t>(sum.columns));
    out.add(sum.bias);
    out.add(sum.partColumns.data(), 2);
  }
  out.add(schedule.arenaPlanes);
  out.add(schedule.segmentItems());
  out.add(schedule.usesComplements() ? 1 : 0);
  for (const DigitSchedule::Segment& segment : schedule.segments) {
    out.add(segment.first);
    out.add(segment.count);
    for (std::size_t sum = 0; sum < 2; ++sum) {
      for (std::size_t part = 0; part < 2; ++part) {
        const DigitSchedule::Sweep& sweep = segment.sweeps[sum * 2 + part];
        // A sweep without runs adds no words, and its groups are not asked for.
        if (sweep.runCount == 0) continue;
        const fast_search::SweepGroups groups =
            schedule.groups(segment, sum, part);
        out.add(groups.wide, sweep.wideCount * fast_search::kWideWords);
        out.add(groups.narrow, sweep.narrowCount * fast_search::kNarrowWords);
        // The runs' own counts are needed too: two runs of 2 and 1 wide groups hold the same group
        // words as two of 1 and 2.
        for (std::uint32_t r = 0; r < groups.runCount; ++r) {
          out.add(groups.runs[r].wideCount);
          out.add(groups.runs[r].narrowCount);
        }
      }
    }
  }
  return out;
}

// REQUIRES: segments is the segment count of the layout the buckets were built on, since passes
// are fetched by segment and sum.
ScheduleWords wordsOf(const BucketSchedule& buckets, std::size_t segments) {
  ScheduleWords out;
  out.add(static_cast<std::uint64_t>(buckets.window()));
  out.add(buckets.arenaPlanes());
  out.add(buckets.countedBuckets());
  out.add(buckets.wideGroups());
  out.add(buckets.narrowGroups());
  for (std::size_t s = 0; s < segments; ++s) {
    for (std::size_t sum = 0; sum < 2; ++sum) {
      const fast_search::BucketPass pass = buckets.pass(s, sum);
      // Each count: its groups, their inputs and carries, its registers.
      const std::uint16_t* p = pass.counts;
      for (std::uint32_t b = 0; b < pass.countCount; ++b) {
        // Records vary in length, and the first word gives the number of groups: one with 3 groups
        // takes 1 + 3 * kCountWords + 4 words, and the next begins right after it.
        const std::size_t words = 1 + *p * fast_search::kCountWords + 4;
        out.add(p, words);
        p += words;
      }
      // The lengths of the wide and narrow arrays come from adding up the blocks' counts, so the
      // blocks are walked before the arrays are copied.
      std::size_t wide = 0;
      std::size_t narrow = 0;
      for (std::uint32_t b = 0; b < pass.blockCount; ++b) {
        out.add(pass.blocks[b].wideCount);
        out.add(pass.blocks[b].narrowCount);
        wide += pass.blocks[b].wideCount;
        narrow += pass.blocks[b].narrowCount;
      }
      out.add(pass.wide, wide * fast_search::kWideWords);
      out.add(pass.narrow, narrow * fast_search::kNarrowWords);
    }
  }
  return out;
}

// Instances of several pieces, built on 1, 2 and 7 threads: every schedule
// the same, word for word, as on one thread, and the same failure where one
// does not fit.
TEST(ScheduleThreadsTest, BuildTheSameScheduleOnAnyNumberOfThreads) {
  const std::size_t kPiece = fast_search::kPieceItems;
  const struct {
    std::size_t n;
    std::int64_t lo;
    std::int64_t hi;
  } kCases[] = {{1, 1, 1000},
                {3 * kPiece + 5, 1, 1000},
                {2 * kPiece + 300, kMin, kMax},
                {5 * kPiece, -100000, 100000}};
  for (const auto& c : kCases) {
    // Built once per case, outside the loop over threads, so the thread count is all that differs
    // between the builds compared.
    const Knapsack knapsack(randomValues(c.n, c.lo, c.hi, 7),
                            randomValues(c.n, c.lo, c.hi, 8), 0);
    const std::string where = "n " + std::to_string(c.n) + " values " +
                              std::to_string(c.lo) + ".." +
                              std::to_string(c.hi);
    std::vector<ScheduleWords> serial;
    // One thread has to come first: its build becomes the reference for the other two.
    for (const unsigned threads : {1U, 2U, 7U}) {
      std::vector<ScheduleWords> built;
      for (const auto& [items, counting] :
           {std::pair{std::size_t{256}, Counting::kComplements},
            std::pair{std::size_t{256}, Counting::kParts},
            std::pair{std::size_t{1024}, Counting::kParts}}) {
        try {
          built.push_back(
              wordsOf(DigitSchedule(knapsack, items, counting, threads)));
        } catch (const DigitSchedule::TooLong&) {
          // A lone zero word cannot be mistaken for a schedule, which gives at least 11 words, and
          // it keeps later entries at the same index in each list.
          built.push_back({{0}});  // the same failure, on every count
        }
      }
      for (const std::size_t items : {std::size_t{1000}, std::size_t{4096}}) {
        const DigitSchedule layout(knapsack, items, Counting::kBuckets,
                                   threads);
        built.push_back(wordsOf(layout));
        const std::size_t segments = layout.segments.size();
        BucketSchedule::Estimate estimate =
            BucketSchedule::estimate(knapsack, layout, threads);
        // Copied out before the estimate is moved from, for the second build below.
        const int window = estimate.window;
        // Going on from the estimate's trial, or built whole.
        built.push_back(wordsOf(
            BucketSchedule(knapsack, layout, std::move(estimate), threads),
            segments));
        built.push_back(wordsOf(
            BucketSchedule(knapsack, layout, window, threads), segments));
        // The last two entries are the build continued from the estimate and the one made whole
        // with the same window.
        EXPECT_EQ(built[built.size() - 1].words, built[built.size() - 2].words)
            << where << " segments " << items << " threads " << threads;
      }
      if (serial.empty()) {
        serial = built;
        continue;
      }
      ASSERT_EQ(built.size(), serial.size());
      // k locates a mismatch: 0 to 2 are the digit schedules, 3 to 5 the layout, continued and
      // whole builds for segments of 1000, and 6 to 8 the same for 4096.
      for (std::size_t k = 0; k < built.size(); ++k) {
        EXPECT_EQ(built[k].words, serial[k].words)
            << where << " schedule " << k << " threads " << threads;
      }
    }
  }
}

// A build whose pieces throw rethrows, on any number of threads, what one
// thread taking them in order meets first, having built every piece before
// it; one that does not throw builds every piece once, each by one of its
// workers.
TEST(ScheduleThreadsTest, PiecesFailAsInOrder) {
  for (const unsigned threads : {1U, 2U, 7U}) {
    // One int per piece, so workers on different pieces write to separate objects without a lock.
    std::vector<int> built(100, 0);
    try {
      fast_search::buildPieces(100, threads, [&](std::size_t piece, unsigned) {
        // Pieces 40 and 41 are neighbours, so with several threads both may fail at nearly the
        // same time; 40 must still be the one reported.
        if (piece == 40 || piece == 41 || piece == 90) {
          throw std::runtime_error(std::to_string(piece));
        }
        ++built[piece];
      });
      ADD_FAILURE() << "no failure, threads " << threads;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "40") << "threads " << threads;
    }
    // Pieces past 40 are left unchecked, as several threads may or may not have reached them
    // before the failure.
    for (std::size_t piece = 0; piece < 40; ++piece) {
      EXPECT_EQ(built[piece], 1) << piece << ", threads " << threads;
    }
    std::vector<int> all(1000, 0);
    fast_search::buildPieces(1000, threads,
                             [&](std::size_t piece, unsigned worker) {
                               EXPECT_LT(worker, threads);
                               ++all[piece];
                             });
    // Counting the entries equal to 1 catches both a piece skipped and a piece built twice.
    EXPECT_EQ(std::count(all.begin(), all.end(), 1), 1000);
  }
}

}  // namespace
