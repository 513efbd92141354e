// One run of the random search of a budget and a seed on an instance, or the
// runs of many seeds, as the programs and the module make them: the fast
// engine whenever the process's random() is the one it models, the plain
// search, taking its turn with the C library's generator, otherwise; a run of
// a few draws regenerates them directly, with no engine to build. Every way
// gives the same result, bit for bit. A stopped run keeps what it found: the
// result of the longest prefix of draws it made in full.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/Knapsack.h"
#include "core/Solution.h"
#include "engine/FastRandomSearch.h"
#include "engine/Kernel.h"
#include "engine/ParallelScan.h"
#include "run/ReadyInstance.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"

struct RunOptions {
  // The engine's kernel; the result is the same whichever it is.
  lanes::Kernel kernel = lanes::fastestKernel();
  // The threads of one run: 0 for as many as serve it. For many seeds, the
  // threads they share: 0 for one per CPU this process may run on.
  unsigned threadCount = 0;
  // When set, a run stops soon after it becomes true (and many seeds start
  // no more runs).
  const std::atomic<bool>* stop = nullptr;
  // When set, told how far the run has got: the draws made, by the engine
  // from the calling thread every progressInterval, by the plain search from
  // its own thread every kPlainProgressDraws draws; for many seeds, the runs
  // ended so far, from the calling thread.
  ProgressCallback onProgress;
  std::chrono::milliseconds progressInterval = ParallelScan::kDefaultInterval;
};

// Draws between two progress reports of the plain search.
constexpr std::uint64_t kPlainProgressDraws = 1024;

struct SearchRun {
  // The best of the first evalCount draws: the whole budget's, or when the
  // run was stopped those of the longest prefix it made in full (0 and a
  // best with no bits when it made none).
  std::uint32_t evalCount = 0;
  Solution best;
  // The best's total profit and weight, summed as Knapsack sums them.
  std::int64_t profit = 0;
  std::int64_t weight = 0;
  bool complete = false;
  // How far a stopped run got in all, and the best fitness it saw: the
  // engine may have scanned blocks after the prefix (-infinity for none).
  std::uint64_t drawsScanned = 0;
  double bestScanned = -std::numeric_limits<double>::infinity();
};

struct TracedRun {
  // As for RunTrace, of the longest prefix made in full when the run was
  // stopped (no row then when it made none).
  RunTrace trace;
  bool complete = false;
};

// Whether the engine serves runs of this seed, the C library's generator
// taken in turn for the check.
bool runsFast(std::uint32_t seed);

// What knapsack-rs INSTANCE budget seed computes.
SearchRun runSearch(const ReadyInstance& instance, std::uint32_t budget,
                    std::uint32_t seed, const RunOptions& options = {});

// What knapsack-rs-trace INSTANCE budget seed computes.
TracedRun traceRun(const ReadyInstance& instance, std::uint32_t budget,
                   std::uint32_t seed, const RunOptions& options = {});

// The runs of every seed, in the order of `seeds`, each exactly what
// runSearch() makes of it. Short runs take one thread each, seeds taken in
// turn; long ones are each spread over all the threads, one after the other.
// A stopped call leaves runs not started with complete false and nothing
// found.
std::vector<SearchRun> runSeeds(const ReadyInstance& instance,
                                std::uint32_t budget,
                                const std::vector<std::uint32_t>& seeds,
                                const RunOptions& options = {});
std::vector<TracedRun> traceSeeds(const ReadyInstance& instance,
                                  std::uint32_t budget,
                                  const std::vector<std::uint32_t>& seeds,
                                  const RunOptions& options = {});

// Part `part` of `parts` of the run of knapsack-rs with these arguments
// (RunPart.h), on the instance's engine. Throws PartError (kNeedsGlibc) when
// the engine cannot serve the seed, TraceInterrupted when stopped.
// REQUIRES: 1 <= part <= parts.
RunPart runPartOf(const ReadyInstance& instance, std::uint32_t budget,
                  std::uint32_t seed, std::uint32_t part, std::uint32_t parts,
                  const RunOptions& options = {});

// traceRun() on an instance ready for this call alone, stopped through
// options.stop with TraceInterrupted.
RunTrace runTrace(Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed,
                  const FastSearchOptions& options = {});

namespace run_detail {

// A run regenerates its draws directly, with no engine, when they hold at
// most kDirectWork item-evaluations (under what a built engine's start-up of
// a run costs at any n), or at most kDirectDraws draws while the instance has
// no engine yet (building one costs more than that many draws at any n up to
// 10^7): `knapsack-bench runs` prints both costs (docs/performance.md).
constexpr std::uint64_t kDirectWork = std::uint64_t{1} << 14;
constexpr std::uint64_t kDirectDraws = 8;

// Whether a run of these many draws is made directly.
bool runsDirectly(const ReadyInstance& instance, std::uint64_t draws,
                  lanes::Kernel kernel);

// runSearch() by direct draws, whatever the budget, for measuring the
// cut-off.
// REQUIRES: runsFast(seed).
SearchRun directSearch(const Knapsack& knapsack, std::uint32_t budget,
                       std::uint32_t seed, const RunOptions& options = {});

}  // namespace run_detail
