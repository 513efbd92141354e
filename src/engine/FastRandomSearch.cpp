// The engine compiled once: FastEngine and fastRandomSearch() of
// FastRandomSearch.h over the internal Engine.
#include "engine/FastRandomSearch.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Knapsack.h"
#include "engine/DrawBest.h"
#include "engine/Engine.h"
#include "engine/ParallelScan.h"

FastEngine::FastEngine(const Knapsack& knapsack, const EngineSettings& settings)
    : knapsack_(knapsack),
      kernel_(settings.kernel),
      tuning_(settings.tuning),
      engine_(std::make_unique<const fast_search::Engine>(knapsack, settings)) {
}

FastEngine::FastEngine(FastEngine&&) noexcept = default;
FastEngine::~FastEngine() = default;

DrawBest FastEngine::blockBest(std::uint32_t seed, std::uint64_t firstDraw,
                               std::uint64_t count,
                               const DrawBest& known) const {
  return engine_->blockBest(seed, firstDraw, count, known);
}

std::vector<DrawBest> FastEngine::blockImprovements(std::uint32_t seed,
                                                    std::uint64_t firstDraw,
                                                    std::uint64_t count,
                                                    double floor) const {
  return engine_->blockImprovements(seed, firstDraw, count, floor);
}

FastSearchResult fastRandomSearch(const FastEngine& engine,
                                  std::uint32_t budget, std::uint32_t seed,
                                  const FastSearchOptions& asked) {
  const Knapsack& knapsack = engine.knapsack();
  // The blocks are planned for the kernel the engine was prepared for.
  FastSearchOptions options = asked;
  options.kernel = engine.kernel();
  FastSearchResult result;
  result.evalCount = std::max<std::uint32_t>(budget, 1);
  const std::uint32_t n = knapsack.itemCount;
  DrawBest best;
  if (n == 0) {
    // Every draw is empty and scores the same: the first one is the best.
    best = {knapsack.fitnessOf(0, 0), 0};
  } else {
    const fast_search::BlockPlan plan =
        fast_search::planBlocks(n, result.evalCount, options, engine.tuning());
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

FastSearchResult fastRandomSearch(const Knapsack& knapsack,
                                  std::uint32_t budget, std::uint32_t seed,
                                  const FastSearchOptions& options) {
  EngineSettings settings;
  settings.kernel = options.kernel;
  return fastRandomSearch(FastEngine(knapsack, settings), budget, seed,
                          options);
}
