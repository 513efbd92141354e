// The run layer against the plain search: every way of making a run (direct
// draws, the engine on any threads, many seeds at once) gives the plain
// search's result and trace, and a stopped one keeps an exact prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TestInstance.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "core/Solution.h"
#include "engine/ParallelScan.h"
#include "run/ReadyInstance.h"
#include "run/Run.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace {

struct Plain {
  std::uint32_t evalCount;
  Solution best;
};

Plain plainRun(Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed) {
  srandom(seed);
  RandomSearch search(knapsack, budget);
  search();
  return {search.evalCount, search.solution};
}

// The run's best and its sums.
void expectRun(const Knapsack& knapsack, const SearchRun& got,
               const Plain& want, const std::string& what) {
  EXPECT_TRUE(got.complete) << what;
  EXPECT_EQ(got.evalCount, want.evalCount) << what;
  EXPECT_EQ(got.best.bits, want.best.bits) << what;
  EXPECT_EQ(got.best.fitness, want.best.fitness) << what;
  const TraceRow sums = traceRow(knapsack, want.evalCount, want.best);
  EXPECT_EQ(got.profit, sums.profit) << what;
  EXPECT_EQ(got.weight, sums.weight) << what;
}

void expectTrace(const RunTrace& got, const RunTrace& want,
                 const std::string& what) {
  EXPECT_EQ(got.evalCount, want.evalCount) << what;
  ASSERT_EQ(got.rows.size(), want.rows.size()) << what;
  for (std::size_t i = 0; i < got.rows.size(); ++i) {
    EXPECT_EQ(got.rows[i].evaluation, want.rows[i].evaluation) << what;
    EXPECT_EQ(got.rows[i].fitness, want.rows[i].fitness) << what;
    EXPECT_EQ(got.rows[i].profit, want.rows[i].profit) << what;
    EXPECT_EQ(got.rows[i].weight, want.rows[i].weight) << what;
  }
  EXPECT_EQ(got.best.bits, want.best.bits) << what;
}

// Every budget about the cut-offs between direct draws and the engine, on
// an instance whose engine is not built yet and on one whose engine is: the
// plain search's run and trace each time. Ties abound where every draw
// scores the same (no profit) or few values are possible (two items).
TEST(Run, EveryPathIsThePlainSearch) {
  using run_detail::kDirectDraws;
  using run_detail::kDirectWork;
  const std::vector<std::pair<const char*, Instance>> instances = {
      {"empty", {{}, {}, 0}},
      {"one", {{5}, {3}, 2}},
      {"two", {{4, 4}, {1, 1}, 1}},
      {"noProfit",
       {std::vector<std::int32_t>(300, 0), std::vector<std::int32_t>(300, 1),
        100}},
      {"random1000", uniformInstance(1000, 7)},
      // Where kDirectDraws draws are past kDirectWork: drawn directly only
      // while the engine is not built.
      {"random3000", uniformInstance(3000, 8)},
  };
  for (const auto& [name, instance] : instances) {
    Knapsack knapsack = knapsackOf(instance);
    const std::uint64_t n = std::max<std::uint32_t>(knapsack.itemCount, 1);
    std::vector<std::uint32_t> budgets = {0, 1, 2, kDirectDraws,
                                          kDirectDraws + 1};
    for (std::uint64_t b : {kDirectWork / n, kDirectWork / n + 1}) {
      if (b <= 300000) budgets.push_back(static_cast<std::uint32_t>(b));
    }
    for (const bool built : {false, true}) {
      const ReadyInstance ready(knapsack);
      if (built) ready.engine();
      for (const std::uint32_t budget : budgets) {
        for (const std::uint32_t seed : {1U, 2U, 12345U}) {
          const std::string what =
              std::string(name) + " budget " + std::to_string(budget) +
              " seed " + std::to_string(seed) + (built ? " engine built" : "");
          expectRun(knapsack, runSearch(ready, budget, seed),
                    plainRun(knapsack, budget, seed), what);
          const TracedRun traced = traceRun(ready, budget, seed);
          EXPECT_TRUE(traced.complete) << what;
          expectTrace(traced.trace, plainRunTrace(knapsack, budget, seed),
                      what);
        }
      }
    }
  }
}

// Many seeds at once, short runs one to a thread and long ones spread over
// them, on any number of threads: each seed's result and trace are those of
// its run alone.
TEST(Run, ManySeedsAreEachTheirOwnRun) {
  Knapsack knapsack = knapsackOf(uniformInstance(1000, 3));
  const ReadyInstance ready(knapsack);
  const std::vector<std::uint32_t> seeds = {1, 2, 3, 5, 8, 13, 21, 34, 55};
  // 300 draws: one to a thread; 300000: spread over two or three threads.
  for (const std::uint32_t budget : {300U, 300000U}) {
    std::vector<SearchRun> alone;
    std::vector<TracedRun> tracedAlone;
    for (const std::uint32_t seed : seeds) {
      alone.push_back(runSearch(ready, budget, seed));
      tracedAlone.push_back(traceRun(ready, budget, seed));
    }
    for (const unsigned threads : {1U, 2U, 3U, 16U}) {
      RunOptions options;
      options.threadCount = threads;
      const std::vector<SearchRun> many =
          runSeeds(ready, budget, seeds, options);
      const std::vector<TracedRun> traced =
          traceSeeds(ready, budget, seeds, options);
      ASSERT_EQ(many.size(), seeds.size());
      ASSERT_EQ(traced.size(), seeds.size());
      for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string what = "budget " + std::to_string(budget) +
                                 " threads " + std::to_string(threads) +
                                 " seed " + std::to_string(seeds[i]);
        expectRun(knapsack, many[i], {alone[i].evalCount, alone[i].best}, what);
        EXPECT_TRUE(traced[i].complete) << what;
        expectTrace(traced[i].trace, tracedAlone[i].trace, what);
      }
    }
  }
  EXPECT_TRUE(runSeeds(ready, 10, {}).empty());
}

// Stopped at any point, each run keeps the result of a prefix of its draws,
// exactly that of a run of that budget (itself the plain search's, as
// above), and runs not started say so.
TEST(Run, AStoppedRunKeepsItsPrefix) {
  Knapsack knapsack = knapsackOf(uniformInstance(1000, 5));
  const ReadyInstance ready(knapsack);
  const std::vector<std::uint32_t> seeds = {4, 9, 16, 25, 36, 49, 64, 81};
  const std::uint32_t budget = 500000;
  for (const unsigned threads : {1U, 4U}) {
    std::atomic<bool> stop{false};
    RunOptions options;
    options.threadCount = threads;
    options.stop = &stop;
    // Stops once the first report comes, from whichever run.
    options.onProgress = [&](const ScanProgress&) { stop = true; };
    options.progressInterval = std::chrono::milliseconds(1);
    const std::vector<SearchRun> many = runSeeds(ready, budget, seeds, options);
    bool someStopped = false;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const SearchRun& got = many[i];
      someStopped = someStopped || !got.complete;
      if (got.evalCount == 0) {
        EXPECT_FALSE(got.complete);
        EXPECT_TRUE(got.best.bits.empty());
        continue;
      }
      const SearchRun prefix = runSearch(ready, got.evalCount, seeds[i]);
      SearchRun kept = got;
      kept.complete = true;  // compared as a whole run of its draws
      expectRun(knapsack, kept, {prefix.evalCount, prefix.best},
                "threads " + std::to_string(threads) + " seed " +
                    std::to_string(seeds[i]));
    }
    EXPECT_TRUE(someStopped);
  }
  // A run stopped before its first draw has none, whichever way it runs.
  const std::atomic<bool> stopped{true};
  RunOptions options;
  options.stop = &stopped;
  for (const std::uint32_t draws : {1U, 100000U}) {
    const SearchRun none = runSearch(ready, draws, 7, options);
    EXPECT_FALSE(none.complete);
    EXPECT_EQ(none.evalCount, 0U);
    const TracedRun noRows = traceRun(ready, draws, 7, options);
    EXPECT_FALSE(noRows.complete);
    EXPECT_TRUE(noRows.trace.rows.empty());
  }
}

// Threads asking for the engine at once wait for one build and share it.
TEST(Run, OneEngineIsSharedByThreads) {
  Knapsack knapsack = knapsackOf(uniformInstance(2000, 9));
  const ReadyInstance ready(knapsack);
  EXPECT_FALSE(ready.hasEngine());
  std::vector<const FastEngine*> seen(8, nullptr);
  std::vector<SearchRun> runs(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
      threads.emplace_back([&, t] {
        seen[t] = &ready.engine();
        runs[t] = runSearch(ready, 1000, static_cast<std::uint32_t>(t + 1));
      });
    }
  }
  EXPECT_TRUE(ready.hasEngine());
  for (std::size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    expectRun(knapsack, runs[t],
              plainRun(knapsack, 1000, static_cast<std::uint32_t>(t + 1)),
              "thread " + std::to_string(t));
  }
}

}  // namespace
