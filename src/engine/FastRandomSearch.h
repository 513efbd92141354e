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
//
// This header is the engine's interface: the programs, the module and the
// tests include it, and the engine itself is compiled once, into the
// library (FastRandomSearch.cpp).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Knapsack.h"
#include "core/Solution.h"
#include "engine/DrawBest.h"
#include "engine/EngineTuning.h"
#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/Kernel.h"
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

class Engine;
using lanes::Kernel;

// A whole number of draws per lane of the kernel (a multiple of kLanes).
inline std::uint64_t roundUpToLanes(std::uint64_t draws, Kernel kernel) {
  const std::uint64_t lanes = lanes::laneCount(lanes::usableKernel(kernel));
  return (draws + lanes - 1) / lanes * lanes;
}

// When a draw's weights are summed: only for its candidates, or along with
// the profits at every draw. For candidates, they are read from the draw's
// planes while there are few of them and the planes are at hand (a draw of
// one segment, or of at most storedDrawItems whose planes are kept), and
// summed bit-sliced otherwise, after replaying the draw when it has several
// segments. The result is the same. kAuto sums them at every draw while most
// draws would need that sweep anyway (capacities cut many draws' fitness,
// leaving heavy draws with high profits as candidates in most draws).
enum class Weights { kAuto, kForCandidates, kEveryDraw };

// How a draw's sums are counted: by the digit schedule's sweeps, or through
// buckets (BucketSchedule.h); kAuto takes the faster for the instance and
// the kernel, as measured. The result is the same.
enum class Scoring { kAuto, kSweep, kBuckets };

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

// How the engine prepares an instance; the results are the same whatever
// these are.
struct EngineSettings {
  lanes::Kernel kernel = lanes::fastestKernel();
  // The digit schedule's segments, as DigitSchedule::fastest() takes them
  // (0: the fastest).
  std::size_t segmentItems = 0;
  fast_search::Weights weights = fast_search::Weights::kAuto;
  // How many scans a block's draws are shared among, run together
  // (runTogether in LaneScan.h): 0 or 1 for one.
  std::size_t together = 0;
  fast_search::Scoring scoring = fast_search::Scoring::kAuto;
  // With buckets, the items of their segments (0: the kernel's).
  std::size_t bucketItems = 0;
  // Sizes for the processor at hand unless set.
  fast_search::EngineTuning tuning = fast_search::EngineTuning::forThisCpu();
  // Threads that build the schedules (0: one per CPU this process may use
  // for a large instance, one for a small one).
  unsigned buildThreads = 0;
};

// The engine prepared for one instance: its schedules, built once and then
// only read, so that every seed, thread and part of a run on the instance
// shares one. The knapsack must outlive it.
class FastEngine {
 public:
  explicit FastEngine(const Knapsack& knapsack,
                      const EngineSettings& settings = {});
  FastEngine(FastEngine&&) noexcept;
  ~FastEngine();

  const Knapsack& knapsack() const { return knapsack_; }
  lanes::Kernel kernel() const { return kernel_; }
  const fast_search::EngineTuning& tuning() const { return tuning_; }

  // The first best of draws firstDraw .. firstDraw + count - 1, or with
  // `known` the best of other draws of the run, the block's first best when
  // that beats `known` and a draw that does not otherwise.
  // REQUIRES: count > 0.
  DrawBest blockBest(std::uint32_t seed, std::uint64_t firstDraw,
                     std::uint64_t count, const DrawBest& known = {}) const;

  // The strict prefix maxima of the same draws that beat `floor`, in
  // drawing order.
  // REQUIRES: count > 0.
  std::vector<DrawBest> blockImprovements(
      std::uint32_t seed, std::uint64_t firstDraw, std::uint64_t count,
      double floor = -std::numeric_limits<double>::infinity()) const;

 private:
  const Knapsack& knapsack_;
  lanes::Kernel kernel_;
  fast_search::EngineTuning tuning_;
  std::unique_ptr<const fast_search::Engine> engine_;
};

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

struct BlockPlan {
  unsigned threadCount;
  std::uint64_t blockDraws;
};

// The threads and blocks of a run of drawCount draws of n items, from the
// options or else the tuning's sizes of work.
// REQUIRES: n > 0, drawCount > 0.
inline BlockPlan planBlocks(
    std::uint64_t n, std::uint64_t drawCount, const FastSearchOptions& options,
    const EngineTuning& tuning = EngineTuning::forThisCpu()) {
  unsigned threads = options.threadCount;
  if (threads == 0) {
    threads = drawCount * n < tuning.minParallelWork ? 1 : usableCpuCount();
  }
  std::uint64_t blockDraws = options.blockDraws;
  if (blockDraws == 0) {
    if (threads == 1 && !options.onProgress) {
      // One block, no start-up to repeat; or, when a stop request must be
      // seen soon, blocks short enough to notice it.
      blockDraws = options.stop == nullptr
                       ? drawCount
                       : roundUpToLanes(std::max<std::uint64_t>(
                                            1, tuning.loneBlockWork / n),
                                        options.kernel);
    } else {
      // Four blocks per thread or more, so that threads slowed by other work
      // are made up for by the others, each a multiple of the lane count.
      const std::uint64_t perThread = drawCount / (std::uint64_t{4} * threads);
      const std::uint64_t most = (tuning.maxBlockWork + n - 1) / n;
      blockDraws = roundUpToLanes(
          std::clamp(perThread,
                     std::max<std::uint64_t>(1, tuning.minBlockWork / n), most),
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

// fastRandomSearch() on an engine prepared beforehand.
FastSearchResult fastRandomSearch(const FastEngine& engine,
                                  std::uint32_t budget, std::uint32_t seed,
                                  const FastSearchOptions& options = {});

// What RandomSearch over this knapsack with this budget makes of the calls
// of random() that follow srandom(seed).
FastSearchResult fastRandomSearch(const Knapsack& knapsack,
                                  std::uint32_t budget, std::uint32_t seed,
                                  const FastSearchOptions& options = {});
