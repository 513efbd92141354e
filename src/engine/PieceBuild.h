// Independent pieces of a schedule built on several threads at once, each
// piece whole by one thread, so that what is built is the same bytes however
// many threads build it.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/ParallelScan.h"

namespace fast_search {

// Items of a piece of a schedule: enough that a piece costs far more than a
// thread taking it, few enough that an instance of 10^7 items has hundreds
// of them to share out among threads slowed by other work.
constexpr std::size_t kPieceItems = std::size_t{1} << 14;

// Below this many values (items times both sums, times the trial windows
// for an estimate) one thread builds it all, in a few milliseconds: a thread
// started on a loaded machine may wait a scheduler tick (4 ms) before it
// runs, and the build then waits for it to end (docs/performance.md).
constexpr std::uint64_t kMinParallelBuildValues = std::uint64_t{1} << 15;

// How many of `threads` threads a cap on address space (ulimit -v,
// prlimit --as) leaves room for: each thread takes its whole stack and the
// 64 MB its malloc arena reserves however little of them it uses, and a
// joined thread's stack stays mapped for the next, so threads take no more
// than half the room left, lest a build that one thread could finish fail.
// All of them without a cap.
inline unsigned threadsUnderCap(unsigned threads) {
  rlimit cap{};
  if (getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY) {
    return threads;
  }
  rlimit stack{};
  std::uint64_t stackBytes = std::uint64_t{8} << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stackBytes = stack.rlim_cur;
  }
  // The address space in use: the first field of statm, in pages.
  std::uint64_t pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 1;
  const bool read = std::fscanf(statm, "%" SCNu64, &pages) == 1;
  std::fclose(statm);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (!read || pageBytes <= 0) return 1;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(pageBytes);
  const std::uint64_t room = cap.rlim_cur > used ? cap.rlim_cur - used : 0;
  const std::uint64_t helpers =
      room / 2 / (stackBytes + (std::uint64_t{64} << 20));
  return static_cast<unsigned>(std::min<std::uint64_t>(threads, helpers + 1));
}

// The threads to build `values` values in `pieces` pieces with: `asked` when
// it is not 0, else one below kMinParallelBuildValues, else one per CPU this
// process may use as a cap on address space allows; never more than the
// pieces.
inline unsigned buildThreads(std::uint64_t values, std::size_t pieces,
                             unsigned asked) {
  std::uint64_t threads = asked;
  if (threads == 0) {
    threads = values < kMinParallelBuildValues
                  ? 1
                  : threadsUnderCap(usableCpuCount());
  }
  if (threads > pieces) threads = pieces;
  return static_cast<unsigned>(threads == 0 ? 1 : threads);
}

// Runs build(piece, worker) for every piece in 0 .. count - 1 on up to
// `threads` threads: the calling thread is worker 0, the others 1 ..
// threads - 1, each piece is built once by one of them, and the pieces are
// taken in order. Threads that cannot be started leave their share to the
// others; a thread out of memory hands its piece back to the calling thread,
// which builds it once the others are done. When builds throw, the others
// stop taking pieces and the exception of the first piece that threw is
// rethrown once all are done: what one thread building the pieces in order
// would have thrown.
template <class Build>
void buildPieces(std::size_t count, unsigned threads, const Build& build) {
  if (threads == 0) threads = 1;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;  // guards the three below
  std::vector<std::size_t> handedBack;
  std::size_t failedPiece = kNone;
  std::exception_ptr failure;
  const auto fail = [&](std::size_t piece) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (piece < failedPiece) {
      failedPiece = piece;
      failure = std::current_exception();
    }
    stopped.store(true, std::memory_order_relaxed);
  };
  const auto work = [&](unsigned worker) {
    while (!stopped.load(std::memory_order_relaxed)) {
      const std::size_t piece = next.fetch_add(1, std::memory_order_relaxed);
      if (piece >= count) return;
      try {
        build(piece, worker);
      } catch (const std::bad_alloc&) {
        // Within the room reserved below: this allocates nothing.
        const std::lock_guard<std::mutex> lock(mutex);
        handedBack.push_back(piece);
        return;
      } catch (...) {
        fail(piece);
      }
    }
  };
  handedBack.reserve(threads);
  std::vector<std::jthread> helpers;
  try {
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work.
  } catch (const std::bad_alloc&) {
    // No memory for another thread's state: the same.
  }
  work(0);
  helpers.clear();  // joins them
  // What is left, in order: the pieces handed back, then those nobody took.
  // Nobody is left to take over, so a failure now is final.
  std::sort(handedBack.begin(), handedBack.end());
  for (std::size_t piece = next.load(std::memory_order_relaxed);
       piece < count && !stopped.load(std::memory_order_relaxed); ++piece) {
    handedBack.push_back(piece);
  }
  for (const std::size_t piece : handedBack) {
    if (piece > failedPiece) break;
    try {
      build(piece, 0);
    } catch (...) {
      fail(piece);
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace fast_search
