// The random search of RandomSearch.h over a Knapsack, computed without
// calling random(): the same evaluation count, best solution and fitness, bit
// for bit, far faster. Use it only when canRunFast() says the C library's
// generator is the one modelled in GlibcRandom.h.
//
// Identity: draw j's bit i is the parity of random() call j*n + i, so 256 (512
// with AVX-512) runs of q consecutive draws, each generator lane
// (LaneGenerator.h) jumped (JumpAhead.h) to the first call of its run, are
// all at item t mod n at step t. Each step's parity plane is summed into the
// draws' bit-sliced profits (DigitSchedule.h, ColumnCounter.h); only lanes
// whose profit could beat the best found so far (LaneComparison.h) have their
// weight summed too (CandidateWeights.h, or bit-sliced) and their fitness
// computed one by one. Within a lane the first strictly greater fitness is
// kept; across lanes the greater fitness wins and, on a tie, the lane of
// earlier draws: with fitness never NaN, exactly the first best in drawing
// order. Long runs are cut into blocks of draws shared by threads
// (ParallelScan.h); the answer is the same for any number.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
#include "core/Solution.h"
#include "engine/BucketSchedule.h"
#include "engine/CandidateWeights.h"
#include "engine/ColumnCounter.h"
#include "engine/DigitSchedule.h"
#include "engine/DrawBest.h"
#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneComparison.h"
#include "engine/LaneGenerator.h"
#include "engine/LaneScan.h"
#include "engine/ParallelScan.h"

struct FastSearchResult {
  std::uint32_t evalCount = 0;
  Solution solution;
};

// Thrown by fastRandomSearch() when it was asked to stop. As a
// ScanInterrupted, how far the scan got in all; `done` is the result of the
// first done.evalCount draws, the longest prefix of the run whose blocks were
// all scanned to the end: exactly the result of a run of that budget (no bits
// when done.evalCount is 0).
struct FastSearchInterrupted : ScanInterrupted {
  FastSearchResult done;
};

namespace fast_search {

// What a run shares between its blocks and threads: the instance and its
// digit schedule, built once and only read.
class Engine {
 public:
  // segmentItems: the segments' length as DigitSchedule::fastest() takes
  // it (0: the fastest). together: how many scans a block's draws are
  // shared among, run
  // together (runTogether), 0 or 1 for one. Measured on AMD EPYC (Zen 4)
  // at 10^6 items, one scan of 512 lanes is faster than two to eight run
  // together, alone or on every core: the scans' planes leave the caches
  // sooner than the schedule streamed from memory costs.
  // scoring: kBuckets counts segments of bucketItems items (0: the
  // kernel's, bucketSegmentItems()), which segmentItems does not change.
  explicit Engine(const Knapsack& knapsack,
                  Kernel kernel = lanes::fastestKernel(),
                  std::size_t segmentItems = 0,
                  Weights weights = Weights::kAuto, std::size_t together = 0,
                  Scoring scoring = Scoring::kAuto, std::size_t bucketItems = 0)
      : knapsack_(knapsack), kernel_(kernel), weights_(weights) {
    const std::size_t n = knapsack.itemCount;
    if (n > 0 && (scoring == Scoring::kBuckets ||
                  (scoring == Scoring::kAuto && n >= kMinBucketItems))) {
      auto layout = std::make_unique<DigitSchedule>(
          knapsack,
          bucketItems == 0 ? bucketSegmentItems(kernel, n) : bucketItems,
          DigitSchedule::Counting::kBuckets);
      const BucketSchedule::Estimate estimate =
          BucketSchedule::estimate(knapsack, *layout);
      if (scoring == Scoring::kBuckets) {
        buckets_ = std::make_unique<BucketSchedule>(knapsack, *layout,
                                                    estimate.window);
      } else if (bucketsFaster(estimate)) {
        try {
          buckets_ = std::make_unique<BucketSchedule>(knapsack, *layout,
                                                      estimate.window);
        } catch (const std::length_error&) {
          // Buckets too many for the arena past the first segments: the
          // sweeps then.
        }
      }
      if (buckets_) schedule_ = std::move(layout);
    }
    if (n > 0 && !buckets_) {
      schedule_ = DigitSchedule::fastest(knapsack, kernel, segmentItems);
    }
    together_ = std::max<std::size_t>(1, together);
    if (knapsack.itemCount <= kStoredDrawItems) {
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

  // Whether buckets beat the sweeps on the instance, as measured on AMD
  // EPYC (Zen 4). The sweeps add about 1.25 inputs per digit (carries and
  // padding), and a draw of one bucket segment keeps its planes in place
  // with no complements, so buckets were faster, on every kernel, from an
  // estimate of 1.05 inputs per digit (1000 items, full-range 32-bit
  // values: 1.03 to 1.4 times; values up to 1000, 1.03: 1.1 to 1.2 times;
  // 10^4 items, 0.72: 1.1 to 1.5 times) and slower at 1.6 (100 items).
  static bool bucketsFaster(const BucketSchedule::Estimate& estimate) {
    return estimate.inputsPerItem < 1.1 * estimate.digitsPerItem;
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
                         std::min(perScan, count - first), kernel_, weights_);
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

// Draw number `draw` of a run, regenerated from its first random() call.
inline void drawSolution(std::uint32_t seed, std::uint64_t draw,
                         std::uint32_t n, Solution& solution) {
  solution.bits.assign(n, false);
  glibc_random::Stepper stepper(glibc_random::windowBeforeCall(seed, draw * n));
  for (std::uint32_t i = 0; i < n; ++i) {
    solution.bits[i] = ((stepper.next() >> 1) & 1) != 0;
  }
}

}  // namespace fast_search

// How fastRandomSearch() runs; the result is the same whatever these are.
struct FastSearchOptions {
  lanes::Kernel kernel = lanes::fastestKernel();
  // 0: one per CPU this process may run on, or one for a short run.
  unsigned threadCount = 0;
  // Draws per block of work; 0: chosen from the instance and the threads.
  std::uint64_t blockDraws = 0;
  // When set, called from the calling thread every progressInterval while
  // the search runs (and then that thread only watches).
  ProgressCallback onProgress;
  std::chrono::milliseconds progressInterval = ParallelScan::kDefaultInterval;
  // When set, the search stops soon after it becomes true, between blocks,
  // and throws ScanInterrupted.
  const std::atomic<bool>* stop = nullptr;
};

namespace fast_search {

// Below this many item-evaluations (about two milliseconds on one core)
// starting threads gains nothing.
constexpr std::uint64_t kMinParallelWork = std::uint64_t{1} << 24;
// Blocks hold between about 2^25 and 2^30 item-evaluations (and a draw per
// lane at least: 5 * 10^9 at 10^7 items), up to 10 to 60 milliseconds of
// work on one core: a block's start-up (jumping 512 lanes to
// their runs, about 0.35 ms) costs under 4 % of the largest, threads finish
// close together, and progress and stop requests are seen many times a
// second. Measured on 15 threads (AMD EPYC, AVX-512), blocks of 2^30 rather
// than 2^28 item-evaluations were 1.07 times faster on runs of 3 * 10^11
// item-evaluations at n = 1000 and 10^6, and no slower on shorter ones.
constexpr std::uint64_t kMinBlockWork = std::uint64_t{1} << 25;
constexpr std::uint64_t kMaxBlockWork = std::uint64_t{1} << 30;
// A lone thread that may be asked to stop scans blocks of about 2^30
// item-evaluations (20 to 30 ms on one core), whose start-up costs about 1 %.
constexpr std::uint64_t kLoneBlockWork = std::uint64_t{1} << 30;

struct BlockPlan {
  unsigned threadCount;
  std::uint64_t blockDraws;
};

// REQUIRES: n > 0, drawCount > 0.
inline BlockPlan planBlocks(std::uint64_t n, std::uint64_t drawCount,
                            const FastSearchOptions& options) {
  unsigned threads = options.threadCount;
  if (threads == 0) {
    threads = drawCount * n < kMinParallelWork ? 1 : usableCpuCount();
  }
  std::uint64_t blockDraws = options.blockDraws;
  if (blockDraws == 0) {
    if (threads == 1 && !options.onProgress) {
      // One block, no start-up to repeat; or, when a stop request must be
      // seen soon, blocks short enough to notice it.
      blockDraws =
          options.stop == nullptr
              ? drawCount
              : roundUpToLanes(std::max<std::uint64_t>(1, kLoneBlockWork / n),
                               options.kernel);
    } else {
      // Four blocks per thread or more, so that threads slowed by other work
      // are made up for by the others, each a multiple of the lane count.
      const std::uint64_t perThread = drawCount / (std::uint64_t{4} * threads);
      const std::uint64_t most = (kMaxBlockWork + n - 1) / n;
      blockDraws = roundUpToLanes(
          std::clamp(perThread, std::max<std::uint64_t>(1, kMinBlockWork / n),
                     most),
          options.kernel);
    }
  }
  return {threads, blockDraws};
}

}  // namespace fast_search

// True when fastRandomSearch() may serve a run with this seed: the C
// library's random() is the one modelled.
// REQUIRES: as for glibc_random::matchesPlatform(); in particular no other
// thread is calling random() meanwhile.
inline bool canRunFast(const Knapsack& /*knapsack*/, std::uint32_t seed) {
  return glibc_random::matchesPlatform(seed);
}

// fastRandomSearch() on an engine built beforehand, so that a benchmark can
// time the search apart from the schedule's build.
// REQUIRES: engine built from this knapsack with options.kernel.
inline FastSearchResult fastRandomSearch(
    const fast_search::Engine& engine, const Knapsack& knapsack,
    std::uint32_t budget, std::uint32_t seed,
    const FastSearchOptions& options = {}) {
  FastSearchResult result;
  result.evalCount = std::max<std::uint32_t>(budget, 1);
  const std::uint32_t n = knapsack.itemCount;
  DrawBest best;
  if (n == 0) {
    // Every draw is empty and scores the same: the first one is the best.
    best = {knapsack.fitnessOf(0, 0), 0};
  } else {
    const fast_search::BlockPlan plan =
        fast_search::planBlocks(n, result.evalCount, options);
    // Each block only looks for draws that beat the best of the earlier
    // blocks scanned so far: the combined best is the same, found sooner,
    // and a stopped run knows the best of its first blocks exactly.
    fast_search::ScannedBlocks scanned;
    const auto scanBlock = [&](std::uint64_t first, std::uint64_t count) {
      const std::uint64_t block = first / plan.blockDraws;
      const DrawBest found =
          engine.blockBest(seed, first, count, scanned.bestBefore(block));
      scanned.scanned(block, found);
      return found;
    };
    try {
      best = ParallelScan(result.evalCount, plan.blockDraws, plan.threadCount)
                 .run(scanBlock, options.onProgress, options.progressInterval,
                      options.stop);
    } catch (const ScanInterrupted& stopped) {
      const auto [blocks, prefixBest] = scanned.prefix();
      FastSearchInterrupted interrupted{stopped, {}};
      interrupted.done.evalCount = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(result.evalCount, blocks * plan.blockDraws));
      if (interrupted.done.evalCount > 0) {
        fast_search::drawSolution(seed, prefixBest.draw, n,
                                  interrupted.done.solution);
        interrupted.done.solution.fitness = prefixBest.fitness;
      }
      throw interrupted;
    }
  }
  fast_search::drawSolution(seed, best.draw, n, result.solution);
  result.solution.fitness = best.fitness;
  return result;
}

// What RandomSearch over this knapsack with this budget makes of the calls
// of random() that follow srandom(seed).
inline FastSearchResult fastRandomSearch(
    const Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed,
    const FastSearchOptions& options = {}) {
  const fast_search::Engine engine(knapsack, options.kernel);
  return fastRandomSearch(engine, knapsack, budget, seed, options);
}
