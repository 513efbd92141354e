// Finds the first best of draws 0 .. drawCount - 1 by cutting them into
// blocks of consecutive draws that threads take in turn and scan on their own.
// Whichever thread scans a block, the blocks' bests combine into the same
// answer (DrawBest::keepBetter), so the result never depends on the number of
// threads or on how the blocks were shared out. Threads that cannot be
// started, or that run out of memory, leave their work to the others, down to
// the calling thread alone. runningMaxima() does the same for every draw
// that beats all earlier ones, and forEachBlock() shares out any list of
// work so, the runs of a list of seeds for one.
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
#include <new>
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

// Thrown by ParallelScan::run() when it was asked to stop: what the blocks
// scanned to the end found, the only part of the run that is known.
struct ScanInterrupted {
  ScanProgress progress;
};

// Thrown by ParallelScan::runningMaxima() when it was asked to stop: the
// running maxima of the longest prefix of draws whose blocks were all scanned
// to the end, exactly those of a scan of that many draws.
struct MaximaInterrupted {
  std::uint64_t drawsDone = 0;
  std::vector<DrawBest> maxima;
};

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
  // A thread whose scanBlock throws std::bad_alloc hands its block back and
  // stops; once the other threads are done, the calling thread scans what is
  // left alone, and only a failure then fails the scan with it. Any other
  // exception fails the scan at once.
  // When `stop` is given and becomes true, every thread stops after the block
  // it is scanning and run() throws ScanInterrupted.
  template <class ScanBlock>
  DrawBest run(const ScanBlock& scanBlock,
               const ProgressCallback& onProgress = {},
               std::chrono::milliseconds interval = kDefaultInterval,
               const std::atomic<bool>* stop = nullptr) {
    stop_ = stop;
    const unsigned helpers = onProgress ? threadCount_ : threadCount_ - 1;
    // Room for one block handed back by each thread that scans, so that
    // handing a block back never needs memory.
    handedBack_.reserve(helpers + 1U);
    std::vector<std::jthread> threads;
    threads.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) {
      // No more threads to be had (no thread, or no memory for its state):
      // those already started do the work.
      try {
        threads.emplace_back([this, &scanBlock] { scanBlocks(scanBlock); });
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    if (!threads.empty()) {
      if (onProgress) {
        watch(threads.size(), onProgress, interval);
      } else {
        scanBlocks(scanBlock);
      }
    }
    threads.clear();  // joins them
    if (failure_) std::rethrow_exception(failure_);
    scanAlone(scanBlock, onProgress, interval);
    if (stopped_) throw ScanInterrupted{progress_};
    return progress_.best;
  }

  // Runs scanBlock(firstDraw, drawCount) -> std::vector<DrawBest>, the
  // block's strict running maxima in drawing order, over every block as run()
  // does, and returns those of all the draws. A draw greater than every
  // earlier draw is greater than every earlier draw of its block, so the
  // blocks' lists, taken in block order, need only be filtered against the
  // maximum so far. When `stop` is given and becomes true, it throws
  // MaximaInterrupted with the maxima of the blocks before the first one not
  // scanned to the end.
  template <class ScanBlock>
  std::vector<DrawBest> runningMaxima(
      const ScanBlock& scanBlock, const ProgressCallback& onProgress = {},
      std::chrono::milliseconds interval = kDefaultInterval,
      const std::atomic<bool>* stop = nullptr) {
    // Each block's list and mark have a slot of their own: threads never
    // share one, and run() joins them before the slots are read.
    std::vector<std::vector<DrawBest>> lists(blockCount_);
    std::vector<char> scanned(blockCount_, 0);
    const auto maximaOf = [&](std::uint64_t blocks) {
      std::vector<DrawBest> maxima;
      for (std::uint64_t b = 0; b < blocks; ++b) {
        for (const DrawBest& found : lists[b]) {
          if (maxima.empty() || found.fitness > maxima.back().fitness) {
            maxima.push_back(found);
          }
        }
      }
      return maxima;
    };
    try {
      run(
          [&](std::uint64_t first, std::uint64_t count) {
            const std::uint64_t block = first / blockDraws_;
            lists[block] = scanBlock(first, count);
            scanned[block] = 1;
            return lists[block].empty() ? DrawBest{} : lists[block].back();
          },
          onProgress, interval, stop);
    } catch (const ScanInterrupted&) {
      const std::uint64_t blocks = static_cast<std::uint64_t>(
          std::find(scanned.begin(), scanned.end(), 0) - scanned.begin());
      throw MaximaInterrupted{std::min(drawCount_, blocks * blockDraws_),
                              maximaOf(blocks)};
    }
    return maximaOf(blockCount_);
  }

  // Runs work(first, count) over every block as run() does, for work that
  // keeps its own results: progress counts the items of the blocks done.
  // When `stop` is given and becomes true, the blocks not yet taken are
  // left and it throws ScanInterrupted.
  template <class Work>
  void forEachBlock(const Work& work, const ProgressCallback& onProgress = {},
                    std::chrono::milliseconds interval = kDefaultInterval,
                    const std::atomic<bool>* stop = nullptr) {
    run(
        [&](std::uint64_t first, std::uint64_t count) {
          work(first, count);
          return DrawBest{};
        },
        onProgress, interval, stop);
  }

  static constexpr std::chrono::milliseconds kDefaultInterval{250};

 private:
  // Scans blocks alongside other threads until none is left.
  template <class ScanBlock>
  void scanBlocks(const ScanBlock& scanBlock) {
    // A failure is handed to the calling thread, which rethrows it; an
    // exception leaving a thread would end the program.
    std::uint64_t block = 0;
    bool scanning = false;  // the block is taken and not yet recorded
    try {
      while (takeBlock(block)) {
        scanning = true;
        const DrawBest best = scanBlock(firstDraw(block), drawsOf(block));
        record(block, best);
        scanning = false;
      }
    } catch (const std::bad_alloc&) {
      // Within the room reserved by run(): this allocates nothing.
      const std::lock_guard<std::mutex> lock(mutex_);
      if (scanning) handedBack_.push_back(block);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      fail(std::current_exception());
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }

  // Scans what the other threads left, on the calling thread once they are
  // all done: nobody is left to take over, so a failure ends the scan. Shows
  // the progress between blocks, as watch() would.
  template <class ScanBlock>
  void scanAlone(const ScanBlock& scanBlock, const ProgressCallback& onProgress,
                 std::chrono::milliseconds interval) {
    auto lastShown = std::chrono::steady_clock::now();
    std::uint64_t block = 0;
    while (takeBlock(block)) {
      record(block, scanBlock(firstDraw(block), drawsOf(block)));
      if (onProgress &&
          std::chrono::steady_clock::now() - lastShown >= interval) {
        onProgress(progress_);
        lastShown = std::chrono::steady_clock::now();
      }
    }
  }

  // The next block to scan, a handed back one first; false when the scan is
  // over, stopping or failing.
  bool takeBlock(std::uint64_t& block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failure_ || stopped_) return false;
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
      stopped_ = true;
      return false;
    }
    if (!handedBack_.empty()) {
      block = handedBack_.back();
      handedBack_.pop_back();
      return true;
    }
    if (nextBlock_ == blockCount_) return false;
    block = nextBlock_++;
    return true;
  }

  void record(std::uint64_t block, const DrawBest& best) {
    const std::lock_guard<std::mutex> lock(mutex_);
    progress_.best.keepBetter(best);
    progress_.drawsDone += drawsOf(block);
  }

  std::uint64_t firstDraw(std::uint64_t block) const {
    return block * blockDraws_;
  }
  std::uint64_t drawsOf(std::uint64_t block) const {
    return std::min(blockDraws_, drawCount_ - firstDraw(block));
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

  // Keeps the first failure for run() to rethrow; the threads stop after the
  // blocks they are scanning. REQUIRES: mutex_ held.
  void fail(std::exception_ptr failure) {
    if (!failure_) failure_ = std::move(failure);
  }

  const std::uint64_t drawCount_;
  const std::uint64_t blockDraws_;
  const std::uint64_t blockCount_;
  const unsigned threadCount_;
  const std::atomic<bool>* stop_ = nullptr;
  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::uint64_t nextBlock_ = 0;
  // Blocks given up by threads that ran out of memory, to be scanned first.
  std::vector<std::uint64_t> handedBack_;
  ScanProgress progress_;
  std::size_t finished_ = 0;
  bool stopped_ = false;
  std::exception_ptr failure_;
};
