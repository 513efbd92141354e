// Finds the first best of draws 0 .. drawCount - 1 by cutting them into
// blocks of consecutive draws that threads take in turn and scan on their own.
// Whichever thread scans a block, the blocks' bests combine into the same
// answer (DrawBest::keepBetter), so the result never depends on the number of
// threads or on how the blocks were shared out. runningMaxima() does the
// same for every draw that beats all earlier ones.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/DrawBest.h"

// How far a scan has gone: draws scanned so far and the best among them.
struct ScanProgress {
  std::uint64_t drawsDone = 0;
  std::uint64_t drawCount = 0;
  DrawBest best;
};

using ProgressCallback = std::function<void(const ScanProgress&)>;

// The CPUs this process may run on (taskset and cgroup cpusets restrict
// them), at least one.
inline unsigned usableCpuCount() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cpus)));
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

class ParallelScan {
 public:
  // REQUIRES: blockDraws > 0, threadCount > 0.
  ParallelScan(std::uint64_t drawCount, std::uint64_t blockDraws,
               unsigned threadCount)
      : drawCount_(drawCount),
        blockDraws_(blockDraws),
        blockCount_((drawCount + blockDraws - 1) / blockDraws),
        threadCount_(static_cast<unsigned>(std::max<std::uint64_t>(
            1, std::min<std::uint64_t>(threadCount, blockCount_)))) {
    progress_.drawCount = drawCount;
  }

  // Runs scanBlock(firstDraw, drawCount) -> DrawBest over every block and
  // returns the best of all. scanBlock is called from several threads at
  // once. When onProgress is given, the calling thread only watches and calls
  // it every `interval` until the scan ends; otherwise it scans too.
  template <class ScanBlock>
  DrawBest run(const ScanBlock& scanBlock,
               const ProgressCallback& onProgress = {},
               std::chrono::milliseconds interval = kDefaultInterval) {
    const unsigned helpers = onProgress ? threadCount_ : threadCount_ - 1;
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
      try {
        threads.emplace_back([this, &scanBlock] { scanBlocks(scanBlock); });
      } catch (const std::system_error&) {
        // No more threads to be had: those already started do the work.
        break;
      }
    }
    if (!onProgress || threads.empty()) {
      scanBlocks(scanBlock);
    } else {
      watch(threads.size(), onProgress, interval);
    }
    threads.clear();  // joins them
    if (failure_) std::rethrow_exception(failure_);
    return progress_.best;
  }

  // Runs scanBlock(firstDraw, drawCount) -> std::vector<DrawBest>, the
  // block's strict running maxima in drawing order, over every block as run()
  // does, and returns those of all the draws. A draw greater than every
  // earlier draw is greater than every earlier draw of its block, so the
  // blocks' lists, taken in block order, need only be filtered against the
  // maximum so far.
  template <class ScanBlock>
  std::vector<DrawBest> runningMaxima(
      const ScanBlock& scanBlock, const ProgressCallback& onProgress = {},
      std::chrono::milliseconds interval = kDefaultInterval) {
    // Each block's list has a slot of its own: threads never share one.
    std::vector<std::vector<DrawBest>> lists(blockCount_);
    run(
        [&](std::uint64_t first, std::uint64_t count) {
          std::vector<DrawBest>& list = lists[first / blockDraws_];
          list = scanBlock(first, count);
          return list.empty() ? DrawBest{} : list.back();
        },
        onProgress, interval);
    std::vector<DrawBest> maxima;
    for (const std::vector<DrawBest>& list : lists) {
      for (const DrawBest& found : list) {
        if (maxima.empty() || found.fitness > maxima.back().fitness) {
          maxima.push_back(found);
        }
      }
    }
    return maxima;
  }

  static constexpr std::chrono::milliseconds kDefaultInterval{250};

 private:
  template <class ScanBlock>
  void scanBlocks(const ScanBlock& scanBlock) {
    // A failure (memory, most likely) is handed to the calling thread, which
    // rethrows it; an exception leaving a thread would end the program.
    try {
      for (;;) {
        const std::uint64_t block = nextBlock_.fetch_add(1);
        if (block >= blockCount_) break;
        const std::uint64_t first = block * blockDraws_;
        const std::uint64_t count = std::min(blockDraws_, drawCount_ - first);
        const DrawBest best = scanBlock(first, count);
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.best.keepBetter(best);
        progress_.drawsDone += count;
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      fail(std::current_exception());
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }

  void watch(std::size_t workers, const ProgressCallback& onProgress,
             std::chrono::milliseconds interval) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, interval,
                              [&] { return finished_ == workers; })) {
      if (failure_) continue;  // the scan is stopping: nothing more to show
      const ScanProgress snapshot = progress_;
      lock.unlock();
      // A failing callback fails the scan as a failing block does, rather
      // than leaving the workers to finish a run whose result is lost.
      std::exception_ptr failure;
      try {
        onProgress(snapshot);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) fail(failure);
    }
  }

  // Keeps the first failure for run() to rethrow and stops the workers after
  // the blocks they are scanning. REQUIRES: mutex_ held.
  void fail(std::exception_ptr failure) {
    if (!failure_) failure_ = std::move(failure);
    nextBlock_ = blockCount_;
  }

  const std::uint64_t drawCount_;
  const std::uint64_t blockDraws_;
  const std::uint64_t blockCount_;
  const unsigned threadCount_;
  std::atomic<std::uint64_t> nextBlock_{0};
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  ScanProgress progress_;
  std::size_t finished_ = 0;
  std::exception_ptr failure_;
};
