// The engine's own state for one instance (FastEngine in
// FastRandomSearch.h is its interface): the digit or bucket schedule built
// once, and the scans of blocks of draws over it. Only the engine's sources
// and its unit tests include this header.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "engine/BucketSchedule.h"
#include "engine/DigitSchedule.h"
#include "engine/DrawBest.h"
#include "engine/FastRandomSearch.h"
#include "engine/LaneScan.h"

namespace fast_search {

using lanes::Kernel;

// What a run shares between its blocks and threads: the instance and its
// digit schedule, built once and only read.
class Engine {
 public:
  // One scan by default (settings.together): run together, the scans'
  // planes leave the caches sooner than the schedule streamed from memory
  // costs.
  explicit Engine(const Knapsack& knapsack, const EngineSettings& settings)
      : knapsack_(knapsack),
        kernel_(settings.kernel),
        weights_(settings.weights),
        tuning_(settings.tuning) {
    const Kernel kernel = settings.kernel;
    const Scoring scoring = settings.scoring;
    const std::size_t bucketItems = settings.bucketItems;
    const std::size_t segmentItems = settings.segmentItems;
    const std::size_t together = settings.together;
    const std::size_t n = knapsack.itemCount;
    const unsigned threads = settings.buildThreads;
    // The values' totals serve every schedule tried.
    const DigitSchedule::Totals totals =
        DigitSchedule::totalsOf(knapsack, threads);
    if (n > 0 && (scoring == Scoring::kBuckets ||
                  (scoring == Scoring::kAuto && n >= tuning_.minBucketItems))) {
      auto layout = std::make_unique<DigitSchedule>(
          knapsack, totals,
          bucketItems == 0 ? bucketSegmentItems(kernel, n, tuning_)
                           : bucketItems,
          DigitSchedule::Counting::kBuckets, threads);
      BucketSchedule::Estimate estimate =
          BucketSchedule::estimate(knapsack, *layout, threads);
      if (scoring == Scoring::kBuckets) {
        buckets_ = std::make_unique<BucketSchedule>(
            knapsack, *layout, std::move(estimate), threads);
      } else if (bucketsFaster(estimate, tuning_)) {
        try {
          buckets_ = std::make_unique<BucketSchedule>(
              knapsack, *layout, std::move(estimate), threads);
        } catch (const std::length_error&) {
          // Buckets too many for the arena past the first segments: the
          // sweeps then.
        }
      }
      if (buckets_) schedule_ = std::move(layout);
    }
    if (n > 0 && !buckets_) {
      schedule_ = DigitSchedule::fastest(knapsack, kernel, segmentItems,
                                         tuning_, &totals, threads);
    }
    together_ = std::max<std::size_t>(1, together);
    if (knapsack.itemCount <= tuning_.storedDrawItems) {
      weights64_.assign(knapsack.weights.begin(), knapsack.weights.end());
    }
  }

  // The first best of draws firstDraw .. firstDraw + count - 1.
  // REQUIRES: count > 0.
  DrawBest blockBest(std::uint32_t seed, std::uint64_t firstDraw,
                     std::uint64_t count) const {
    return blockBest(seed, firstDraw, count, DrawBest{});
  }

  // The same when `known` is the best of other draws of the run (or no
  // draw): the result is then the first best of the block when that beats
  // `known` (as DrawBest::keepBetter has it), and a draw that does not
  // otherwise, so that combined with `known` it gives the same. Only draws
  // that beat `known` and the block's best so far are looked at closely.
  DrawBest blockBest(std::uint32_t seed, std::uint64_t firstDraw,
                     std::uint64_t count, const DrawBest& known) const {
    if (!schedule_) return {knapsack_.fitnessOf(0, 0), firstDraw};
    std::deque<LaneScan> scans = scansOf(seed, firstDraw, count);
    for (LaneScan& scan : scans) scan.lookOnlyPast(known);
    runTogether(scans);
    learnSweeps(scans);
    DrawBest best;
    for (const LaneScan& scan : scans) best.keepBetter(scan.best());
    return best;
  }

  // The strict prefix maxima of the same draws that beat `floor`, in
  // drawing order: every draw whose fitness beats `floor` and that of every
  // earlier draw of the block. With a floor that some earlier draws of the
  // run reach, the others cannot be improvements of the run.
  // REQUIRES: count > 0.
  std::vector<DrawBest> blockImprovements(
      std::uint32_t seed, std::uint64_t firstDraw, std::uint64_t count,
      double floor = -std::numeric_limits<double>::infinity()) const {
    if (!schedule_) {
      const double fitness = knapsack_.fitnessOf(0, 0);
      if (!(fitness > floor)) return {};
      return {{fitness, firstDraw}};
    }
    std::deque<LaneScan> scans = scansOf(seed, firstDraw, count);
    for (LaneScan& scan : scans) scan.record(floor);
    runTogether(scans);
    learnSweeps(scans);
    // The scans' draws follow one another: their lists, in order, filtered
    // against the maximum so far.
    std::vector<DrawBest> maxima;
    for (const LaneScan& scan : scans) {
      for (const DrawBest& found : scan.improvements()) {
        if (maxima.empty() || found.fitness > maxima.back().fitness) {
          maxima.push_back(found);
        }
      }
    }
    return maxima;
  }

 private:
  const std::int64_t* weights64() const {
    return weights64_.empty() ? nullptr : weights64_.data();
  }

  // Whether buckets beat the sweeps on the instance: the sweeps add about
  // 1.25 inputs per digit (carries and padding), and a draw of one bucket
  // segment keeps its planes in place with no complements.
  static bool bucketsFaster(const BucketSchedule::Estimate& estimate,
                            const EngineTuning& tuning) {
    return estimate.inputsPerItem <
           tuning.bucketsWorkRatio * estimate.digitsPerItem;
  }

  // Scans of consecutive ranges of the draws, together_ or fewer, each of
  // a whole number of draws per lane but the last.
  std::deque<LaneScan> scansOf(std::uint32_t seed, std::uint64_t firstDraw,
                               std::uint64_t count) const {
    const std::uint64_t perScan =
        roundUpToLanes((count + together_ - 1) / together_, kernel_);
    const int sweeps = sweeps_.load(std::memory_order_relaxed);
    std::deque<LaneScan> scans;
    for (std::uint64_t first = 0; first < count; first += perScan) {
      scans.emplace_back(knapsack_, *schedule_, buckets_.get(), weights64(),
                         seed, firstDraw + first,
                         std::min(perScan, count - first), kernel_, weights_,
                         tuning_);
      if (sweeps >= 0) scans.back().expectSweeps(sweeps != 0);
    }
    return scans;
  }

  // Keeps what the scans' last draws said of the weights for the next
  // blocks: a block of one or two draws per lane (the blocks of a long
  // draw) that began by summing weights only for candidates, while nearly
  // every draw has some, would generate each draw twice.
  void learnSweeps(const std::deque<LaneScan>& scans) const {
    for (const LaneScan& scan : scans) {
      if (const std::optional<bool> most = scan.sweptMost()) {
        sweeps_.store(*most ? 1 : 0, std::memory_order_relaxed);
      }
    }
  }

  const Knapsack& knapsack_;
  Kernel kernel_;
  Weights weights_;
  EngineTuning tuning_;
  std::size_t together_;
  // On the heap: GCC 12 with AddressSanitizer warns, wrongly, that an
  // optional one may be destroyed uninitialized.
  std::unique_ptr<DigitSchedule> schedule_;
  std::unique_ptr<BucketSchedule> buckets_;  // with Scoring::kBuckets
  std::vector<std::int64_t> weights64_;      // for draws that keep their planes
  // Whether the last draws scanned mostly needed their weights summed: -1
  // before any, then 0 or 1. Only a guess for the blocks that follow, shared
  // by the threads; the results never depend on it.
  mutable std::atomic<int> sweeps_{-1};
};

// The bests of the blocks of a run scanned so far, for the blocks after them
// and for a run stopped part-way. A block looks only for draws that beat the
// blocks before it: its answer is then its own first best, or a draw that an
// earlier block beats. So the answers of blocks 0 .. k - 1 combine into the
// best of their draws, whichever blocks were scanned meanwhile beyond them.
// Blocks are scanned nearly in order: those before the first one not yet
// scanned are kept as one best, the few scanned beyond it one by one.
class ScannedBlocks {
 public:
  // The best of the blocks before `block` scanned so far.
  DrawBest bestBefore(std::uint64_t block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    DrawBest best = prefixBest_;
    for (const auto& [scanned, found] : beyond_) {
      if (scanned >= block) break;
      best.keepBetter(found);
    }
    return best;
  }

  // `block` is scanned and `found` its answer. Either records it or, when
  // out of memory, throws std::bad_alloc having recorded nothing.
  void scanned(std::uint64_t block, const DrawBest& found) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (block != prefixBlocks_) {
      beyond_.emplace(block, found);
      return;
    }
    prefixBest_.keepBetter(found);
    ++prefixBlocks_;
    while (!beyond_.empty() && beyond_.begin()->first == prefixBlocks_) {
      prefixBest_.keepBetter(beyond_.begin()->second);
      beyond_.erase(beyond_.begin());
      ++prefixBlocks_;
    }
  }

  // How many blocks from the first are all scanned, and their best.
  std::pair<std::uint64_t, DrawBest> prefix() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return {prefixBlocks_, prefixBest_};
  }

 private:
  std::mutex mutex_;  // guards everything below
  std::uint64_t prefixBlocks_ = 0;
  DrawBest prefixBest_;
  std::map<std::uint64_t, DrawBest> beyond_;
};

}  // namespace fast_search
