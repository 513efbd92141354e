/*
 * Checks that a knapsack search gives the same trace whichever way it is run, and that
 * exactNumber's text reads back as the same double. The plain search is the reference: the first
 * test holds the engine to it row by row, and the stop test then leans on that result by taking
 * its own reference runs from the engine. The test between them compares a trace with RandomSearch
 * itself, reseeded through srandom before each search. Traces are compared through expectSameRows,
 * which looks at fitness bit by bit, so even a last-digit rounding difference fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestInstance.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "run/Run.h"
#include "trace/ExactNumber.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"

namespace {

struct Case {
  const char* name;
  Instance instance;
};

// Rows that are feasible and rows that are not; a penalty factor of 0 (every
// profit below its weight), where overweight draws win; sums past 32 bits;
// no items at all.
std::vector<Case> cases() {
  Instance inverse = uniformInstance(50, 3, 0.3);
  for (std::size_t i = 0; i < 50; ++i) {
    // Only the weights change: the capacity stays 0.3 of the total first drawn. With profit 10 the
    // weight becomes 11, so no ratio reaches 1.
    inverse.weights[i] = inverse.profits[i] + 1;
  }
  // 21 items weigh 2100000000 and fit, 22 weigh 2200000000 and do not. Two full profits already
  // exceed a signed 32-bit sum, three an unsigned one.
  Instance wide{std::vector<std::int32_t>(40, 2147483647),
                std::vector<std::int32_t>(40, 100000000), 2147483647};
  // The smallest 32-bit value, written as a subtraction because 2147483648 is not an int literal.
  // It also puts a negative profit among the large ones.
  wide.profits[0] = -2147483647 - 1;
  return {{"uniform", uniformInstance(100, 1, 0.5)},
          {"tight", uniformInstance(65, 2, 0.2)},
          {"factorZero", inverse},
          {"wide", wide},
          {"empty", {{}, {}, 5}}};
}

void expectSameRows(const RunTrace& got, const RunTrace& want,
                    const std::string& where) {
  EXPECT_EQ(got.evalCount, want.evalCount) << where;
  // Fatal, since the loop indexes both vectors by the same i. It leaves only this function, so the
  // calling test goes on to its next combination.
  ASSERT_EQ(got.rows.size(), want.rows.size()) << where;
  for (std::size_t i = 0; i < want.rows.size(); ++i) {
    const TraceRow& g = got.rows[i];
    const TraceRow& w = want.rows[i];
    EXPECT_EQ(g.evaluation, w.evaluation) << where << " row " << i;
    // Compared as bits because == would take 0.0 and -0.0 for equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(g.fitness),
              std::bit_cast<std::uint64_t>(w.fitness))
        << where << " row " << i;
    EXPECT_EQ(g.profit, w.profit) << where << " row " << i;
    EXPECT_EQ(g.weight, w.weight) << where << " row " << i;
    EXPECT_EQ(g.feasible, w.feasible) << where << " row " << i;
  }
  EXPECT_EQ(got.best.bits, want.best.bits) << where;
}

TEST(RunTraceTest, TheEngineGivesThePlainSearchsRows) {
  const std::uint32_t kSeeds[] = {1, 77, 4294967295U};
  // A budget of 0 still has to give a row, for evaluation 1, as the assertions below require.
  const std::uint32_t kBudgets[] = {0, 3, 1000, 20000};
  // Gathered over all the cases and checked at the end, so the test cannot pass on instances that
  // produce just one kind of row.
  bool sawFeasible = false;
  bool sawOverweight = false;
  for (const Case& c : cases()) {
    Knapsack knapsack = knapsackOf(c.instance);
    for (std::uint32_t seed : kSeeds) {
      for (std::uint32_t budget : kBudgets) {
        const std::string where = std::string(c.name) + " seed " +
                                  std::to_string(seed) + " budget " +
                                  std::to_string(budget);
        const RunTrace plain = plainRunTrace(knapsack, budget, seed);
        ASSERT_FALSE(plain.rows.empty()) << where;
        EXPECT_EQ(plain.rows[0].evaluation, 1U) << where;
        for (const TraceRow& row : plain.rows) {
          // Recomputes the fitness from the row's own sums, which ties the three columns together
          // independently of the engine.
          EXPECT_EQ(knapsack.fitnessOf(row.profit, row.weight), row.fitness);
          (row.feasible ? sawFeasible : sawOverweight) = true;
        }
        // Threads and blocks of 37 draws, which start inside lanes.
        for (const auto& [threads, blockDraws] :
             {std::pair<unsigned, std::uint64_t>{1, 0}, {4, 37}, {3, 0}}) {
          expectSameRows(
              fastRunTrace(knapsack, budget, seed,
                           {lanes::fastestKernel(), threads, blockDraws, {}}),
              plain, where + " threads " + std::to_string(threads));
        }
      }
    }
  }
  EXPECT_TRUE(sawFeasible);
  EXPECT_TRUE(sawOverweight);
}

TEST(RunTraceTest, TheLastRowUpToABudgetIsThatBudgetsBest) {
  Knapsack knapsack = knapsackOf(uniformInstance(30, 5, 0.4));
  const std::uint32_t seed = 12;
  const RunTrace trace = runTrace(knapsack, 5000, seed);
  for (std::uint32_t budget : {1U, 2U, 17U, 256U, 257U, 4999U, 5000U}) {
    // RandomSearch is given no seed: its draws follow the process-wide state that srandom sets, so
    // that state must be reset before each search.
    srandom(seed);
    RandomSearch search(knapsack, budget);
    search();
    const TraceRow* last = nullptr;
    for (const TraceRow& row : trace.rows) {
      // Rows come in drawing order, so the last match is the best so far. With rows at evaluations
      // 1, 9 and 300, budget 256 picks 9 and budget 5000 picks 300.
      if (row.evaluation <= budget) last = &row;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fitness, search.solution.fitness) << "budget " << budget;
  }
  // Equal fitness could hide a different selection of items, so the full run is also compared by
  // its bits.
  srandom(seed);
  RandomSearch whole(knapsack, 5000);
  whole();
  EXPECT_EQ(trace.best.bits, whole.solution.bits);
}

// A trace stopped part-way keeps the draws made in full: whichever path ran
// and however the blocks were shared out, its rows and best are those of the
// run whose budget is the count it gives.
TEST(RunTraceTest, AStoppedTraceIsTheTraceOfTheDrawsItMade) {
  Knapsack knapsack = knapsackOf(uniformInstance(100, 7, 0.5));
  const std::uint32_t seed = 3;
  // Large enough that the stop should come well before the end; a run that completes is reported
  // as a failure.
  const std::uint32_t budget = 20000000;
  const auto stoppedTrace = [&](const auto& start) {
    try {
      start();
    } catch (const TraceInterrupted& stopped) {
      return stopped.done;
    }
    ADD_FAILURE() << "the trace did not stop";
    return RunTrace{};
  };
  const auto expectPrefix = [&](const RunTrace& got, const std::string& where) {
    ASSERT_LT(got.evalCount, budget) << where;
    // No draw was finished, so there is no run to compare with: even a budget of 0 makes a first
    // draw and has a row.
    if (got.evalCount == 0) {
      EXPECT_TRUE(got.rows.empty()) << where;
      EXPECT_TRUE(got.best.bits.empty()) << where;
      return;
    }
    // The engine's run of that budget, which the test above holds to the
    // plain search's.
    expectSameRows(got, fastRunTrace(knapsack, got.evalCount, seed),
                   where + " stopped after " + std::to_string(got.evalCount));
  };
  for (const bool early : {true, false}) {
    const std::string when = early ? "before the start" : "part-way";
    // The engine on several threads, stopped by its own progress callback
    // once some blocks are done: blocks end out of order.
    for (const auto& [threads, blockDraws] :
         {std::pair<unsigned, std::uint64_t>{4, 2048 + 37}, {1, 0}}) {
      // Declared inside the loop so each run starts with a fresh flag. The options and the
      // callback both refer to it, so it has to outlive the call to fastRunTrace.
      std::atomic<bool> stop{early};
      FastSearchOptions options;
      options.threadCount = threads;
      options.blockDraws = blockDraws;
      options.stop = &stop;
      options.progressInterval = std::chrono::milliseconds(1);
      options.onProgress = [&stop](const ScanProgress& done) {
        // Waits for finished draws, so that the part-way round has rows to compare instead of an
        // empty trace.
        if (done.drawsDone > 0) stop = true;
      };
      const RunTrace got = stoppedTrace(
          [&] { return fastRunTrace(knapsack, budget, seed, options); });
      expectPrefix(got,
                   "engine, " + std::to_string(threads) + " threads, " + when);
    }
    // The plain search, stopped from another thread.
    std::atomic<bool> stop{early};
    // Declared after the flag, hence destroyed first: its destructor joins the thread before the
    // flag it writes to goes away.
    std::jthread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stop = true;
    });
    const RunTrace got = stoppedTrace(
        [&] { return plainRunTrace(knapsack, budget, seed, &stop); });
    expectPrefix(got, "plain search, " + when);
  }
}

TEST(ExactNumberTest, ShortestDecimalAndIntegersInFull) {
  // A power of two is exact as a double, so its 28 digits are all significant and must be printed
  // without an exponent.
  const double kHuge = std::ldexp(1.0, 93);  // 2^62 excess times 2^31
  const struct {
    double value;
    const char* text;
  } kCases[] = {{0.0, "0"},
                {-0.0, "-0"},
                {1500000.0, "1500000"},
                {-93418.0, "-93418"},
                {9007199254740994.0, "9007199254740994"},
                {-kHuge, "-9903520314283042199192993792"},
                {1e23, "99999999999999991611392"},
                {0.1, "0.1"},
                {-2.5e-300, "-2.5e-300"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(exactNumber(c.value), c.text);
    // Reading the text back and comparing bits also covers the sign of -0.0, which a comparison of
    // values would miss.
    const double back = std::strtod(exactNumber(c.value).c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back),
              std::bit_cast<std::uint64_t>(c.value))
        << c.text;
  }
  // The largest double is an integer, so it is printed in full: 309 digits, of which the leading
  // 17 are checked.
  const std::string largest = exactNumber(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 309U);
  EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
}

}  // namespace
