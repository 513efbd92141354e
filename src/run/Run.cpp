// The runs of Run.h: the choice between the engine, the direct draws and the
// plain search, made here once for every front end.
#include "run/Run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/CountingEval.h"
#include "core/Eval.h"
#include "core/Knapsack.h"
#include "core/RandomSearch.h"
#include "core/Solution.h"
#include "engine/FastRandomSearch.h"
#include "engine/FastRandomTrace.h"
#include "engine/GlibcRandom.h"
#include "engine/ParallelScan.h"
#include "run/DirectDraws.h"
#include "run/RandomTurns.h"
#include "run/ReadyInstance.h"
#include "trace/PartError.h"
#include "trace/RunPart.h"
#include "trace/RunTrace.h"
#include "trace/TraceRow.h"
#include "trace/TracingEval.h"

namespace {

bool stopped(const RunOptions& options) {
  // A null stop means the run cannot be interrupted. The flag is only polled and guards no other
  // data, so relaxed order is enough.
  return options.stop != nullptr &&
         options.stop->load(std::memory_order_relaxed);
}

FastSearchOptions engineOptions(const FastEngine& engine,
                                const RunOptions& options) {
  FastSearchOptions fast;
  // Taken from the engine itself and not from options.kernel, so that the two cannot disagree.
  fast.kernel = engine.kernel();
  fast.threadCount = options.threadCount;
  fast.onProgress = options.onProgress;
  fast.progressInterval = options.progressInterval;
  fast.stop = options.stop;
  return fast;
}

// The best's sums into the run, with no branch on its bits (half of which
// would be mispredicted).
void sumBest(const Knapsack& knapsack, SearchRun& run) {
  // A run stopped before its first draw has a best with no bits: the shorter length then leaves
  // both sums at 0.
  const std::size_t n = std::min(run.best.bits.size(), knapsack.profits.size());
  std::int64_t profit = 0;
  std::int64_t weight = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A bit of 1 becomes -1, all ones, which keeps the value; a bit of 0 becomes 0, which clears
    // it. Profits 5, 7, 9 with bits 1, 0, 1 add 5 + 0 + 9 = 14.
    const std::int32_t mask = -static_cast<std::int32_t>(run.best.bits[i]);
    profit += knapsack.profits[i] & mask;
    weight += knapsack.weights[i] & mask;
  }
  run.profit = profit;
  run.weight = weight;
}

// The evaluator of the plain search: before each draw's score it stops the
// search (EvalStopped) once asked to, and lets a fork through (RandomTurns);
// it keeps the first best so far, which a stopped search loses with its
// frame, and reports the draws made.
class WatchedDraws : public Eval {
 public:
  WatchedDraws(Eval& inner, const RunOptions& options, std::uint32_t drawCount)
      : inner_(inner), options_(options), drawCount_(drawCount) {
    // The search is handed this object in place of the inner evaluator, so it has to present the
    // same solution size.
    solutionSize = inner.solutionSize;
  }

  void operator()(Solution& solution) override {
    // Checked before scoring, so drawsDone counts only draws scored in full; the draw in hand is
    // dropped.
    if (stopped(options_)) throw EvalStopped{drawsDone, best.fitness};
    // The caller holds the Turn and no random() call is under way at this point, which is what
    // pauseForFork() needs.
    RandomTurns::pauseForFork();
    inner_(solution);
    // The first draw is kept whatever its fitness, later ones only when strictly better, so a tie
    // keeps the earlier draw. Fitnesses 3, 5, 5 leave bestDraw_ at 1, counted from 0.
    if (drawsDone == 0 || solution.fitness > best.fitness) {
      best = solution;
      bestDraw_ = drawsDone;
    }
    ++drawsDone;
    // drawsDone is already raised here, so the first report comes after 1024 draws. A budget of
    // 3000 reports at 1024 and 2048, and one under 1024 never does.
    if (options_.onProgress && drawsDone % kPlainProgressDraws == 0) {
      options_.onProgress({drawsDone, drawCount_, {best.fitness, bestDraw_}});
    }
  }

  std::uint64_t drawsDone = 0;
  Solution best;

 private:
  Eval& inner_;
  const RunOptions& options_;
  const std::uint32_t drawCount_;
  std::uint64_t bestDraw_ = 0;
};

SearchRun plainSearch(Knapsack& knapsack, std::uint32_t budget,
                      std::uint32_t seed, const RunOptions& options) {
  // Held from srandom() to the last draw: another user of random() in between would take outputs
  // from the sequence and change the result.
  const RandomTurns::Turn turn;
  srandom(seed);
  WatchedDraws watched(knapsack, options, std::max<std::uint32_t>(budget, 1));
  RandomSearch search(watched, budget);
  SearchRun result;
  // A stop unwinds the search, but watched is declared outside the try, so its count and best are
  // still there to be read below.
  try {
    search();
    result.complete = true;
  } catch (const EvalStopped&) {
  }
  result.evalCount = static_cast<std::uint32_t>(watched.drawsDone);
  result.best = std::move(watched.best);
  sumBest(knapsack, result);
  result.drawsScanned = result.evalCount;
  // With no draw made there is no fitness to report, and bestScanned stays at -infinity.
  if (result.evalCount > 0) result.bestScanned = result.best.fitness;
  return result;
}

TracedRun plainTrace(Knapsack& knapsack, std::uint32_t budget,
                     std::uint32_t seed, const RunOptions& options) {
  const RandomTurns::Turn turn;
  srandom(seed);
  TracingEval eval(knapsack);
  // WatchedDraws wraps the tracer, so the stop check comes first and the rows cover only draws
  // that were let through.
  WatchedDraws watched(eval, options, std::max<std::uint32_t>(budget, 1));
  RandomSearch search(watched, budget);
  TracedRun result;
  try {
    search();
    result.complete = true;
  } catch (const EvalStopped&) {
  }
  result.trace = {static_cast<std::uint32_t>(eval.evalCount),
                  std::move(eval.rows), std::move(eval.best)};
  return result;
}

TracedRun directTrace(const Knapsack& knapsack, std::uint32_t budget,
                      std::uint32_t seed, const RunOptions& options) {
  const std::uint32_t draws = std::max<std::uint32_t>(budget, 1);
  TracedRun result;
  RunTrace& trace = result.trace;
  DirectDraws direct(knapsack, seed);
  Solution draw;
  // evalCount is both the number of draws made and the index of the next one, so it is right
  // whenever the loop ends.
  for (; trace.evalCount < draws && !stopped(options); ++trace.evalCount) {
    const double fitness = direct.next();
    // Rows are added only on a strict improvement, so the last row always holds the best fitness
    // so far. Fitnesses 4, 4, 9 give rows for evaluations 1 and 3.
    if (trace.rows.empty() || fitness > trace.rows.back().fitness) {
      direct.solution(draw);
      trace.rows.push_back(traceRow(knapsack, trace.evalCount + 1, draw));
      trace.best = draw;
    }
  }
  // Judged by the count and not by the flag: a stop raised after the last draw still leaves a
  // complete run.
  result.complete = trace.evalCount == draws;
  return result;
}

SearchRun engineSearch(const FastEngine& engine, std::uint32_t budget,
                       std::uint32_t seed, const RunOptions& options) {
  SearchRun result;
  try {
    FastSearchResult found =
        fastRandomSearch(engine, budget, seed, engineOptions(engine, options));
    result.evalCount = found.evalCount;
    result.best = std::move(found.solution);
    result.complete = true;
    result.drawsScanned = result.evalCount;
    result.bestScanned = result.best.fitness;
  } catch (FastSearchInterrupted& stopped) {
    result.evalCount = stopped.done.evalCount;
    result.best = std::move(stopped.done.solution);
    // In a direct or plain run the two counts are equal. Here drawsScanned may exceed evalCount,
    // and bestScanned may belong to a draw outside the prefix that result.best describes.
    result.drawsScanned = stopped.progress.drawsDone;
    result.bestScanned = stopped.progress.best.fitness;
  }
  // Done after both ways out of the try, so the sums also match the best of a stopped run's
  // prefix.
  sumBest(engine.knapsack(), result);
  return result;
}

TracedRun engineTrace(const FastEngine& engine, std::uint32_t budget,
                      std::uint32_t seed, const RunOptions& options) {
  TracedRun result;
  try {
    result.trace =
        fastRunTrace(engine, budget, seed, engineOptions(engine, options));
    result.complete = true;
  } catch (TraceInterrupted& stopped) {
    result.trace = std::move(stopped.done);
  }
  return result;
}

// Whether a run is long enough to be spread over `threads` threads in
// blocks of its own: four blocks a thread of the engine's smallest, as
// planBlocks() would cut it. Shorter runs go one to a thread.
bool spreadOver(const Knapsack& knapsack, std::uint32_t budget,
                unsigned threads) {
  // Widened before multiplying: a budget of 4,000,000,000 on 1,000 items is 4 * 10^12, far beyond
  // 32 bits.
  const std::uint64_t work = std::uint64_t{std::max<std::uint32_t>(budget, 1)} *
                             std::max<std::uint64_t>(knapsack.itemCount, 1);
  // The division needs at least one thread; forEachSeed() replaces a threadCount of 0 by the CPU
  // count before it calls.
  return work / threads >=
         4 * fast_search::EngineTuning::forThisCpu().minBlockWork;
}

// one(seed, options) for every seed into results, as runSeeds() says; a
// result's `complete` tells which ran to their end.
template <class Result, class One>
std::vector<Result> forEachSeed(const ReadyInstance& instance,
                                std::uint32_t budget,
                                const std::vector<std::uint32_t>& seeds,
                                const RunOptions& options, const One& one) {
  // Sized up front, so each run writes its own element without a lock and the order is that of the
  // seeds. Elements never written keep complete false.
  std::vector<Result> results(seeds.size());
  if (seeds.empty()) return results;
  const unsigned threads =
      options.threadCount == 0 ? usableCpuCount() : options.threadCount;
  // Each run reports nothing of its own: the call counts the runs ended.
  RunOptions each = options;
  each.onProgress = {};
  // One run at a time, each with the caller's own threadCount: a single seed on 8 threads gets all
  // 8 for itself.
  if (threads == 1 || seeds.size() == 1 ||
      spreadOver(instance.knapsack(), budget, threads)) {
    // drawsDone counts runs here, not draws: after the second of five seeds the callback is told 2
    // of 5, with an empty best.
    ScanProgress done{0, seeds.size(), {}};
    for (std::size_t i = 0; i < seeds.size() && !stopped(options); ++i) {
      results[i] = one(seeds[i], each);
      ++done.drawsDone;
      if (options.onProgress) options.onProgress(done);
    }
    return results;
  }
  // The threads are now shared out among seeds, so a run must not start its own: 8 workers with 8
  // threads each would make 64.
  each.threadCount = 1;
  try {
    // A block is a run of consecutive seeds, here one.
    ParallelScan(seeds.size(), 1, threads)
        .forEachBlock(
            [&](std::uint64_t first, std::uint64_t count) {
              // Runs that fall back to the plain search still go one at a time, since each holds
              // the generator's Turn to its end.
              for (std::uint64_t i = first; i < first + count; ++i) {
                results[i] = one(seeds[i], each);
              }
            },
            options.onProgress, options.progressInterval, options.stop);
  } catch (const ScanInterrupted&) {
    // The runs not started say so; those stopped keep their prefix.
  }
  return results;
}

}  // namespace

namespace run_detail {

SearchRun directSearch(const Knapsack& knapsack, std::uint32_t budget,
                       std::uint32_t seed, const RunOptions& options) {
  const std::uint32_t draws = std::max<std::uint32_t>(budget, 1);
  SearchRun result;
  DirectDraws direct(knapsack, seed);
  for (; result.evalCount < draws && !stopped(options); ++result.evalCount) {
    const double fitness = direct.next();
    // Strictly greater: on a tie the earlier draw stays the best.
    if (result.evalCount == 0 || fitness > result.best.fitness) {
      // The bits and sums are those of the last draw, so they must be taken before next()
      // overwrites them. DirectDraws has already added the sums, so sumBest() is not needed.
      direct.solution(result.best);
      result.profit = direct.profit();
      result.weight = direct.weight();
    }
  }
  result.complete = result.evalCount == draws;
  result.drawsScanned = result.evalCount;
  if (result.evalCount > 0) result.bestScanned = result.best.fitness;
  return result;
}

bool runsDirectly(const ReadyInstance& instance, std::uint64_t draws,
                  lanes::Kernel kernel) {
  const std::uint64_t n = instance.knapsack().itemCount;
  // With 100 items, 163 draws make 16,300 item-evaluations, within 2^14 = 16,384, and 164 make
  // 16,400, over it. An instance without items counts as one, lest any budget pass for no work.
  // The second test depends on whether an engine exists yet, so the answer for the same run can
  // change over time.
  return draws * std::max<std::uint64_t>(n, 1) <= kDirectWork ||
         (draws <= kDirectDraws && !instance.hasEngine(kernel));
}

}  // namespace run_detail

bool runsFast(std::uint32_t seed) {
  // Given back on return, before plainSearch() takes its own on the same thread: a std::mutex must
  // not be locked twice by one thread.
  const RandomTurns::Turn turn;
  return glibc_random::matchesPlatform(seed);
}

SearchRun runSearch(const ReadyInstance& instance, std::uint32_t budget,
                    std::uint32_t seed, const RunOptions& options) {
  Knapsack& knapsack = instance.knapsack();
  // Comes before the choice below because the direct draws, like the engine, rely on the modelled
  // generator matching random().
  if (!runsFast(seed)) return plainSearch(knapsack, budget, seed, options);
  if (run_detail::runsDirectly(instance, std::max<std::uint32_t>(budget, 1),
                               options.kernel)) {
    return run_detail::directSearch(knapsack, budget, seed, options);
  }
  // engine() is called only on this path, so an instance that sees only short runs never pays for
  // a build.
  return engineSearch(instance.engine(options.kernel), budget, seed, options);
}

TracedRun traceRun(const ReadyInstance& instance, std::uint32_t budget,
                   std::uint32_t seed, const RunOptions& options) {
  Knapsack& knapsack = instance.knapsack();
  if (!runsFast(seed)) return plainTrace(knapsack, budget, seed, options);
  if (run_detail::runsDirectly(instance, std::max<std::uint32_t>(budget, 1),
                               options.kernel)) {
    return directTrace(knapsack, budget, seed, options);
  }
  return engineTrace(instance.engine(options.kernel), budget, seed, options);
}

std::vector<SearchRun> runSeeds(const ReadyInstance& instance,
                                std::uint32_t budget,
                                const std::vector<std::uint32_t>& seeds,
                                const RunOptions& options) {
  return forEachSeed<SearchRun>(
      instance, budget, seeds, options,
      [&](std::uint32_t seed, const RunOptions& each) {
        // Passes `each`, not the outer options: its callback is cleared and its thread count may
        // have been cut to 1.
        return runSearch(instance, budget, seed, each);
      });
}

std::vector<TracedRun> traceSeeds(const ReadyInstance& instance,
                                  std::uint32_t budget,
                                  const std::vector<std::uint32_t>& seeds,
                                  const RunOptions& options) {
  return forEachSeed<TracedRun>(
      instance, budget, seeds, options,
      [&](std::uint32_t seed, const RunOptions& each) {
        return traceRun(instance, budget, seed, each);
      });
}

RunPart runPartOf(const ReadyInstance& instance, std::uint32_t budget,
                  std::uint32_t seed, std::uint32_t part, std::uint32_t parts,
                  const RunOptions& options) {
  // A part has no plain search to fall back on, so the seed is checked first, before an engine is
  // built for nothing.
  if (!runsFast(seed)) {
    throw PartError(PartFailure(PartFailure::Kind::kNeedsGlibc));
  }
  const FastEngine& engine = instance.engine(options.kernel);
  return runPart(engine, budget, seed, part, parts,
                 engineOptions(engine, options));
}

RunTrace runTrace(Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed,
                  const FastSearchOptions& options) {
  // Starts with no engine, so a budget of up to 8 draws is made directly whatever the item count;
  // an engine built here goes when the call ends.
  const ReadyInstance instance(knapsack);
  RunOptions run;
  run.kernel = options.kernel;
  run.threadCount = options.threadCount;
  run.stop = options.stop;
  run.onProgress = options.onProgress;
  run.progressInterval = options.progressInterval;
  TracedRun traced = traceRun(instance, budget, seed, run);
  if (!traced.complete) throw TraceInterrupted{std::move(traced.trace)};
  // The move is needed: a member of a local is not moved from implicitly, and its rows would be
  // copied.
  return std::move(traced.trace);
}
