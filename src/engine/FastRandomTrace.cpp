// The engine's traces compiled once: fastRangeTrace() and fastRandomTrace()
// of FastRandomTrace.h.
#include "engine/FastRandomTrace.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "engine/DrawBest.h"
#include "engine/FastRandomSearch.h"
#include "engine/ParallelScan.h"

namespace {

// What the blocks of a run scanned so far found, for the blocks after them:
// a draw is an improvement of the run only if it beats every earlier draw,
// so the best of the earlier blocks already scanned is a floor below which a
// block need not look. Blocks are scanned nearly in order, so the blocks
// before the first one not yet scanned are kept as one best.
class EarlierBlocks {
 public:
  explicit EarlierBlocks(std::uint64_t blockCount)
      : bests_(blockCount, kNone), scanned_(blockCount, false) {}

  // The best of the blocks before `block` scanned so far, or -infinity.
  double bestBefore(std::uint64_t block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    double best = prefixBest_;
    for (std::uint64_t b = prefix_; b < block; ++b) {
      if (scanned_[b]) best = std::max(best, bests_[b]);
    }
    return best;
  }

  // `block` is scanned: none of its draws is above `best`, and some draw
  // before the block's end reaches it.
  void scanned(std::uint64_t block, double best) {
    const std::lock_guard<std::mutex> lock(mutex_);
    bests_[block] = best;
    scanned_[block] = true;
    while (prefix_ < scanned_.size() && scanned_[prefix_]) {
      prefixBest_ = std::max(prefixBest_, bests_[prefix_]);
      ++prefix_;
    }
  }

 private:
  static constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::mutex mutex_;  // guards everything below
  std::vector<double> bests_;
  std::vector<bool> scanned_;
  std::uint64_t prefix_ = 0;  // blocks 0 .. prefix_ - 1 are all scanned
  double prefixBest_ = kNone;
};

}  // namespace

FastTraceResult fastRangeTrace(const FastEngine& engine,
                               std::uint64_t firstDraw, std::uint32_t drawCount,
                               std::uint32_t seed,
                               const FastSearchOptions& asked) {
  const Knapsack& knapsack = engine.knapsack();
  // The blocks are planned for the kernel the engine was prepared for.
  FastSearchOptions options = asked;
  options.kernel = engine.kernel();
  FastTraceResult result;
  result.evalCount = drawCount;
  if (knapsack.itemCount == 0) {
    // Every draw is empty and scores the same: only the first one counts.
    result.improvements = {{knapsack.fitnessOf(0, 0), firstDraw}};
    return result;
  }
  // One schedule for the run, read by every thread; each block reports its
  // own running maxima above the best of the earlier blocks scanned so far,
  // and the scan merges them in drawing order.
  const fast_search::BlockPlan plan =
      fast_search::planBlocks(knapsack.itemCount, drawCount, options);
  const std::uint64_t blockCount =
      (std::uint64_t{drawCount} + plan.blockDraws - 1) / plan.blockDraws;
  EarlierBlocks earlier(blockCount);
  const auto scanBlock = [&](std::uint64_t first, std::uint64_t count) {
    const std::uint64_t block = first / plan.blockDraws;
    const double floor = earlier.bestBefore(block);
    std::vector<DrawBest> found =
        engine.blockImprovements(seed, firstDraw + first, count, floor);
    earlier.scanned(block, found.empty() ? floor : found.back().fitness);
    return found;
  };
  try {
    result.improvements =
        ParallelScan(drawCount, plan.blockDraws, plan.threadCount)
            .runningMaxima(scanBlock, options.onProgress,
                           options.progressInterval, options.stop);
  } catch (MaximaInterrupted& stopped) {
    throw FastTraceInterrupted{{static_cast<std::uint32_t>(stopped.drawsDone),
                                std::move(stopped.maxima)}};
  }
  return result;
}

FastTraceResult fastRandomTrace(const FastEngine& engine, std::uint32_t budget,
                                std::uint32_t seed,
                                const FastSearchOptions& options) {
  return fastRangeTrace(engine, 0, std::max<std::uint32_t>(budget, 1), seed,
                        options);
}

FastTraceResult fastRangeTrace(const Knapsack& knapsack,
                               std::uint64_t firstDraw, std::uint32_t drawCount,
                               std::uint32_t seed,
                               const FastSearchOptions& options) {
  EngineSettings settings;
  settings.kernel = options.kernel;
  return fastRangeTrace(FastEngine(knapsack, settings), firstDraw, drawCount,
                        seed, options);
}

FastTraceResult fastRandomTrace(const Knapsack& knapsack, std::uint32_t budget,
                                std::uint32_t seed,
                                const FastSearchOptions& options) {
  return fastRangeTrace(knapsack, 0, std::max<std::uint32_t>(budget, 1), seed,
                        options);
}
