#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ParallelScan.h"

namespace {

// A block's best: fitness from a few values, so that many blocks tie.
DrawBest fakeBest(std::uint64_t first) {
  return {static_cast<double>((first * 2654435761U >> 7) % 5), first};
}

TEST(ParallelScanTest, EveryDrawOnceAndTheSameBestForAnyThreadCount) {
  struct Case {
    std::uint64_t draws;
    std::uint64_t blockDraws;
  };
  // The largest run, blocks that do and do not divide it, a single block.
  const Case kCases[] = {{4294967295U, (std::uint64_t{1} << 22) + 3},
                         {1000, 7},
                         {1000, 1000},
                         {5, 64}};
  for (const Case& c : kCases) {
    std::vector<DrawBest> bests;
    for (unsigned threads : {1U, 2U, 3U, 16U}) {
      std::mutex mutex;
      std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
      const auto scan = [&](std::uint64_t first, std::uint64_t count) {
        const std::lock_guard<std::mutex> lock(mutex);
        blocks.emplace_back(first, count);
        return fakeBest(first);
      };
      bests.push_back(ParallelScan(c.draws, c.blockDraws, threads).run(scan));
      std::sort(blocks.begin(), blocks.end());
      std::uint64_t next = 0;
      for (const auto& [first, count] : blocks) {
        EXPECT_EQ(first, next) << c.draws << " draws, threads " << threads;
        next = first + count;
      }
      EXPECT_EQ(next, c.draws) << "threads " << threads;
    }
    // The first block of the highest fitness, found in order.
    DrawBest expected = fakeBest(0);
    for (std::uint64_t first = 0; first < c.draws; first += c.blockDraws) {
      if (fakeBest(first).fitness > expected.fitness)
        expected = fakeBest(first);
    }
    for (const DrawBest& best : bests) {
      EXPECT_EQ(best.draw, expected.draw) << c.draws << " draws";
      EXPECT_EQ(best.fitness, expected.fitness) << c.draws << " draws";
    }
  }
}

TEST(ParallelScanTest, AFailingBlockFailsTheScan) {
  for (bool watched : {false, true}) {
    const auto scan = [](std::uint64_t first, std::uint64_t) {
      if (first == 300) throw std::runtime_error("block failed");
      return fakeBest(first);
    };
    ParallelScan parallel(1000, 10, 4);
    const ProgressCallback watch = [](const ScanProgress&) {};
    EXPECT_THROW(parallel.run(scan, watched ? watch : ProgressCallback{}),
                 std::runtime_error);
  }
}

// Waits until `done` is set, for at most ten seconds, so that a fault shows
// as a failed expectation rather than a hung test.
void waitFor(const std::atomic<bool>& done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ParallelScanTest, TheFirstBestWhenTheFirstBlockEndsLast) {
  // Every block ties; the first one is held until the last has been counted,
  // so the blocks' bests are combined out of order on any scheduling.
  for (unsigned threads : {2U, 3U}) {
    std::atomic<bool> lastDone{false};
    const auto scan = [&](std::uint64_t first, std::uint64_t) {
      if (first == 0) waitFor(lastDone);
      if (first == 30) lastDone = true;
      return DrawBest{1, first};
    };
    const DrawBest best = ParallelScan(40, 10, threads).run(scan);
    EXPECT_TRUE(lastDone) << "threads " << threads;
    EXPECT_EQ(best.draw, 0U) << "threads " << threads;
  }
}

// A draw's fitness: a slow climb under noise, with many ties.
double fakeFitness(std::uint64_t draw) {
  return static_cast<double>(draw / 40 + (draw * 2654435761U >> 9) % 30);
}

std::vector<DrawBest> runningMaximaOf(std::uint64_t first,
                                      std::uint64_t count) {
  std::vector<DrawBest> maxima;
  for (std::uint64_t draw = first; draw < first + count; ++draw) {
    if (maxima.empty() || fakeFitness(draw) > maxima.back().fitness) {
      maxima.push_back({fakeFitness(draw), draw});
    }
  }
  return maxima;
}

TEST(ParallelScanTest, RunningMaximaInDrawingOrderWhateverFinishesFirst) {
  // With several threads the first block is held until the last one is
  // done, so the lists come in out of order.
  const std::vector<DrawBest> expected = runningMaximaOf(0, 1000);
  ASSERT_GT(expected.size(), 20U);
  for (std::uint64_t blockDraws : {1U, 7U, 64U, 1000U}) {
    for (unsigned threads : {1U, 2U, 3U, 16U}) {
      std::atomic<bool> lastDone{false};
      const std::uint64_t last = (1000 - 1) / blockDraws * blockDraws;
      const auto scan = [&](std::uint64_t first, std::uint64_t count) {
        if (first == 0 && threads > 1 && last > 0) waitFor(lastDone);
        if (first == last) lastDone = true;
        return runningMaximaOf(first, count);
      };
      const std::vector<DrawBest> maxima =
          ParallelScan(1000, blockDraws, threads).runningMaxima(scan);
      ASSERT_EQ(maxima.size(), expected.size())
          << "block " << blockDraws << " threads " << threads;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(maxima[i].draw, expected[i].draw) << "row " << i;
        EXPECT_EQ(maxima[i].fitness, expected[i].fitness) << "row " << i;
      }
    }
  }
}

TEST(ParallelScanTest, AFailingProgressCallbackStopsTheScan) {
  // The callback fails while the first block runs; the blocks after it last
  // a millisecond each, so the thousand of them would take a second, while
  // the failure stops the scan within a few.
  std::atomic<bool> called{false};
  std::atomic<int> blocks{0};
  const auto scan = [&](std::uint64_t first, std::uint64_t) {
    ++blocks;
    if (first == 0) waitFor(called);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fakeBest(first);
  };
  const ProgressCallback watch = [&](const ScanProgress&) {
    called = true;
    throw std::runtime_error("display failed");
  };
  ParallelScan parallel(10000, 10, 1);
  EXPECT_THROW(parallel.run(scan, watch, std::chrono::milliseconds(1)),
               std::runtime_error);
  EXPECT_LT(blocks, 100);
}

// The first best of the given blocks, in drawing order.
DrawBest firstBestOf(
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks) {
  std::sort(blocks.begin(), blocks.end());
  DrawBest best;
  for (const auto& [first, count] : blocks) {
    if (fakeBest(first).fitness > best.fitness) best = fakeBest(first);
  }
  return best;
}

TEST(ParallelScanTest, ThreadsOutOfMemoryLeaveTheirBlocksToTheOthers) {
  // Which threads cannot get memory: every thread but the calling one, each
  // of them for its first block only, or the calling thread for its first
  // block while others run; on 1, 2 and 4 threads, watched or not. Every
  // block is still scanned once, and the best is the same.
  enum class Failing { kHelpers, kFirstBlockOfHelpers, kCallingThreadFirst };
  const auto callingThread = std::this_thread::get_id();
  const DrawBest expected = [] {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
    for (std::uint64_t first = 0; first < 1000; first += 10) {
      all.emplace_back(first, 10);
    }
    return firstBestOf(all);
  }();
  for (Failing failing : {Failing::kHelpers, Failing::kFirstBlockOfHelpers,
                          Failing::kCallingThreadFirst}) {
    for (unsigned threads : {1U, 2U, 4U}) {
      for (bool watched : {false, true}) {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
        std::vector<std::thread::id> failed;
        const auto scan = [&](std::uint64_t first, std::uint64_t count) {
          const auto self = std::this_thread::get_id();
          {
            const std::lock_guard<std::mutex> lock(mutex);
            const bool failedBefore =
                std::find(failed.begin(), failed.end(), self) != failed.end();
            const bool helper = self != callingThread;
            const bool fails = failing == Failing::kHelpers ? helper
                               : failing == Failing::kFirstBlockOfHelpers
                                   ? helper && !failedBefore
                                   : !helper && !failedBefore;
            if (fails) {
              failed.push_back(self);
              throw std::bad_alloc();
            }
            blocks.emplace_back(first, count);
          }
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          return fakeBest(first);
        };
        const ProgressCallback watch = [](const ScanProgress&) {};
        ParallelScan parallel(1000, 10, threads);
        const auto run = [&] {
          return parallel.run(scan, watched ? watch : ProgressCallback{},
                              std::chrono::milliseconds(1));
        };
        const auto name = [&] {
          return "case " + std::to_string(static_cast<int>(failing)) +
                 ", threads " + std::to_string(threads) +
                 (watched ? ", watched" : "");
        };
        if (threads == 1 && !watched &&
            failing == Failing::kCallingThreadFirst) {
          // The calling thread scans alone from the start: nobody is left
          // to take its block over.
          EXPECT_THROW(run(), std::bad_alloc) << name();
          continue;
        }
        const DrawBest best = run();
        std::sort(blocks.begin(), blocks.end());
        ASSERT_EQ(blocks.size(), 100U) << name();
        for (std::size_t b = 0; b < blocks.size(); ++b) {
          EXPECT_EQ(blocks[b].first, b * 10) << name();
        }
        EXPECT_EQ(best.draw, expected.draw) << name();
        EXPECT_EQ(best.fitness, expected.fitness) << name();
      }
    }
  }
}

TEST(ParallelScanTest, OutOfMemoryOnTheCallingThreadAloneFailsTheScan) {
  for (bool watched : {false, true}) {
    const auto scan = [](std::uint64_t first, std::uint64_t) -> DrawBest {
      if (first >= 500) throw std::bad_alloc();
      return fakeBest(first);
    };
    const ProgressCallback watch = [](const ScanProgress&) {};
    EXPECT_THROW(ParallelScan(1000, 10, 4)
                     .run(scan, watched ? watch : ProgressCallback{}),
                 std::bad_alloc);
  }
}

TEST(ParallelScanTest, AStopRequestEndsTheScanWithWhatItsBlocksFound) {
  // A block halfway raises the request. The scan stops within a block per
  // thread, and reports the draws of exactly the blocks scanned, and their
  // first best.
  for (unsigned threads : {1U, 3U}) {
    for (bool watched : {false, true}) {
      std::atomic<bool> stop{false};
      std::mutex mutex;
      std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
      const auto scan = [&](std::uint64_t first, std::uint64_t count) {
        if (first == 5000) stop = true;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          blocks.emplace_back(first, count);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        return fakeBest(first);
      };
      const ProgressCallback watch = [](const ScanProgress&) {};
      std::optional<ScanProgress> reported;
      try {
        ParallelScan(100000, 10, threads)
            .run(scan, watched ? watch : ProgressCallback{},
                 std::chrono::milliseconds(1), &stop);
      } catch (const ScanInterrupted& stopped) {
        reported = stopped.progress;
      }
      ASSERT_TRUE(reported) << "threads " << threads;
      EXPECT_LE(blocks.size(), 501U + threads) << "threads " << threads;
      EXPECT_EQ(reported->drawsDone, blocks.size() * 10)
          << "threads " << threads;
      EXPECT_EQ(reported->drawCount, 100000U);
      const DrawBest expected = firstBestOf(blocks);
      EXPECT_EQ(reported->best.draw, expected.draw) << "threads " << threads;
      EXPECT_EQ(reported->best.fitness, expected.fitness);
    }
  }
}

TEST(ParallelScanTest, CountsOnlyTheCpusThisProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usableCpuCount(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usableCpuCount(), 1U);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
