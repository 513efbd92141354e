// Every strict improvement of the random search of RandomSearch.h over a
// Knapsack, computed by the fast engine: the draws whose fitness is greater
// than that of every earlier draw, in drawing order, exactly those at which
// the plain search replaces its best. The last one is fastRandomSearch()'s
// best. Each block of draws is scanned for its own running maxima, on as
// many threads as fastRandomSearch() would use, and the blocks' lists are
// merged in drawing order; the result is the same for any number of threads.
// Use it only when canRunFast() says so.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Knapsack.h"
#include "engine/DrawBest.h"
#include "engine/FastRandomSearch.h"
#include "engine/ParallelScan.h"
#include "engine/ScoreTables.h"

struct FastTraceResult {
  std::uint32_t evalCount = 0;
  // Draw indices count from 0: draw d is evaluation d + 1. Never empty: the
  // first draw is always an improvement.
  std::vector<DrawBest> improvements;
};

namespace fast_search {

template <class Score, int kChunkBits>
std::vector<DrawBest> traceDraws(const Knapsack& knapsack, std::uint32_t seed,
                                 std::uint64_t drawCount,
                                 const FastSearchOptions& options) {
  // One set of tables, read by every thread.
  const ScoreTables<Score, kChunkBits> tables(knapsack);
  const BlockPlan plan = planBlocks(knapsack.itemCount, drawCount, options);
  // The block's own running maxima, from the engine's kernel.
  const auto scanBlock = [&](std::uint64_t first, std::uint64_t count) {
    return LaneScan<Score, kChunkBits>(knapsack, tables, seed, first, count,
                                       options.kernel)
        .improvements();
  };
  return ParallelScan(drawCount, plan.blockDraws, plan.threadCount)
      .runningMaxima(scanBlock, options.onProgress, options.progressInterval);
}

// The table layout fastRandomSearch() picks for this instance.
template <class Score>
std::vector<DrawBest> traceDraws(const Knapsack& knapsack, std::uint32_t seed,
                                 std::uint64_t drawCount,
                                 const FastSearchOptions& options) {
  if (scoreTableBytes<Score>(knapsack.itemCount, 8) <= kByteTableBytes) {
    return traceDraws<Score, 8>(knapsack, seed, drawCount, options);
  }
  return traceDraws<Score, 4>(knapsack, seed, drawCount, options);
}

}  // namespace fast_search

// The improvements of RandomSearch over this knapsack with this budget,
// after srandom(seed).
inline FastTraceResult fastRandomTrace(const Knapsack& knapsack,
                                       std::uint32_t budget, std::uint32_t seed,
                                       const FastSearchOptions& options = {}) {
  FastTraceResult result;
  result.evalCount = std::max<std::uint32_t>(budget, 1);
  if (knapsack.itemCount == 0) {
    // Every draw is empty and scores the same: only the first one counts.
    result.improvements = {{knapsack.fitnessOf(0, 0), 0}};
  } else if (fitsPacked(knapsack)) {
    result.improvements = fast_search::traceDraws<PackedScore>(
        knapsack, seed, result.evalCount, options);
  } else {
    result.improvements = fast_search::traceDraws<WideScore>(
        knapsack, seed, result.evalCount, options);
  }
  return result;
}
