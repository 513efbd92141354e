// The random search of RandomSearch.h over a Knapsack, computed without
// calling random(): the same evaluation count, best solution and fitness, bit
// for bit, far faster. Use it only when canRunFast() says the C library's
// generator is the one modelled in GlibcRandom.h.
//
// How. Draw j's bit i is the parity of random() call j*n + i. The draws are
// split into 256 runs of q consecutive draws, one per lane of LaneGenerator.h,
// each lane's generator jumped (JumpAhead.h) to the first call of its run.
// All lanes are then at the same place in their draws at every step, so they
// are scored together, 64 bits at a time, through ScoreTables.h. Within a
// lane the first strictly greater fitness is kept; across lanes the greater
// fitness wins and, on a tie, the lane of earlier draws. Fitness is never NaN,
// so this is exactly the first best in drawing order. A long run is cut into
// blocks of draws, each scanned so, on as many threads as there are CPUs
// (ParallelScan.h); the answer is the same for any number of them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Knapsack.h"
#include "Solution.h"
#include "engine/DrawBest.h"
#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneGenerator.h"
#include "engine/ParallelScan.h"
#include "engine/ScoreTables.h"

struct FastSearchResult {
  std::uint32_t evalCount = 0;
  Solution solution;
};

namespace fast_search {

using glibc_random::Window;
using lanes::Kernel;
using lanes::kLanes;

// Byte tables for up to this much memory; half-byte tables (twice the
// look-ups, an eighth of the memory) beyond, and none past kMaxTableBytes.
constexpr std::uint64_t kByteTableBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxTableBytes = std::uint64_t{256} << 20;

// Draws firstDraw .. firstDraw + drawCount - 1 of a run, each of n bits,
// scored through tables of kChunkBits items.
template <class Score, int kChunkBits>
class LaneScan {
 public:
  using Tables = ScoreTables<Score, kChunkBits>;
  using Entry = typename Score::Entry;

  // REQUIRES: knapsack.itemCount > 0, drawCount > 0.
  LaneScan(const Knapsack& knapsack, const Tables& tables, std::uint32_t seed,
           std::uint64_t firstDraw, std::uint64_t drawCount, Kernel kernel)
      : knapsack_(knapsack),
        tables_(tables),
        n_(knapsack.itemCount),
        firstDraw_(firstDraw),
        perLane_((drawCount + kLanes - 1) / kLanes),
        seed_(seed),
        kernel_(kernel) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::uint64_t start = lane * perLane_;
      laneDraws_[lane] =
          start < drawCount ? std::min(perLane_, drawCount - start) : 0;
    }
  }

  // The first best of the draws.
  DrawBest run() {
    scan();
    DrawBest best;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      // Strictly greater: on a tie the lane of earlier draws stays.
      if (laneDraws_[lane] > 0 && bests_[lane].fitness > best.fitness) {
        best = {bests_[lane].fitness,
                firstDraw_ + lane * perLane_ + bests_[lane].draw};
      }
    }
    return best;
  }

  // The draws' strict running maxima: every draw greater than all earlier
  // draws of the range, in drawing order (the first draw always). Such a
  // draw is one of its lane's own running maxima, and the lanes hold
  // consecutive runs of draws, so the lanes' lists laid end to end are in
  // drawing order and need only be filtered against the maximum so far.
  std::vector<DrawBest> improvements() {
    recording_ = true;
    laneImprovements_.resize(kLanes);
    scan();
    std::vector<DrawBest> result;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      for (const DrawBest& found : laneImprovements_[lane]) {
        if (result.empty() || found.fitness > result.back().fitness) {
          result.push_back(
              {found.fitness, firstDraw_ + lane * perLane_ + found.draw});
        }
      }
    }
    return result;
  }

 private:
  void scan() {
    lanes::LaneGenerator generator(laneWindows(), kernel_);
    std::uint64_t draw = 0;  // index within each lane
    std::uint64_t done = 0;  // bits of that draw already scored
    // Word q of every lane's parity stream is in slot q - base + 1; slot 0
    // keeps the word before, because a draw's 64 bits may straddle two words.
    std::uint64_t base = 0;
    while (draw < perLane_) {
      for (std::size_t g = 1; g <= kBatch; ++g) generator.next(slot(g));
      const std::uint64_t batchEnd = (base + kBatch) * 64;
      while (draw < perLane_) {
        const std::uint64_t length = std::min<std::uint64_t>(64, n_ - done);
        const std::uint64_t position = draw * n_ + done;
        if (position + length > batchEnd) break;
        const std::size_t index = (position >> 6) - base + 1;
        const unsigned shift = position & 63;
        const std::size_t firstChunk = done / kChunkBits;
        done += length;
        const bool ends = done == n_;
        addChunks((length + kChunkBits - 1) / kChunkBits, ends, index, shift,
                  firstChunk, draw);
        if (ends) {
          ++draw;
          done = 0;
        }
      }
      std::copy(slot(kBatch), slot(kBatch) + kLanes, slot(0));
      base += kBatch;
    }
  }

  static constexpr std::size_t kBatch = 4;  // blocks generated at a time
  static constexpr std::size_t kWordChunks = 64 / kChunkBits;
  static constexpr std::uint64_t kChunkMask = (1U << kChunkBits) - 1;

  std::vector<Window> laneWindows() const {
    const glibc_random::JumpPolynomial step =
        glibc_random::jumpPolynomial(perLane_ * n_);
    // Lanes without draws keep lane 0's window: their bits are never used.
    std::vector<Window> windows(
        kLanes, glibc_random::windowBeforeCall(seed_, firstDraw_ * n_));
    for (std::size_t lane = 1; lane < kLanes && laneDraws_[lane] > 0; ++lane) {
      windows[lane] = glibc_random::jump(windows[lane - 1], step);
    }
    return windows;
  }

  std::uint64_t* slot(std::size_t g) { return &words_[g * kLanes]; }

  // Adds, for every lane, the chunks firstChunk .. firstChunk + count - 1 of
  // its current draw, found in the 64 bits from bit `shift` of slot `index`;
  // when they are the draw's last, scores the draw and starts the next. The
  // count is turned into a constant so that the loop over chunks unrolls.
  void addChunks(std::size_t count, bool ends, std::size_t index,
                 unsigned shift, std::size_t firstChunk, std::uint64_t draw) {
    if (ends) {
      dispatch<true>(count, index, shift, firstChunk, draw,
                     std::make_index_sequence<kWordChunks>{});
    } else {
      dispatch<false>(count, index, shift, firstChunk, draw,
                      std::make_index_sequence<kWordChunks>{});
    }
  }

  template <bool kEnds, std::size_t... kCounts>
  void dispatch(std::size_t count, std::size_t index, unsigned shift,
                std::size_t firstChunk, std::uint64_t draw,
                std::index_sequence<kCounts...>) {
    // Calls addChunks<count> through a fold over the possible counts.
    (void)((count == kCounts + 1 &&
            (addChunks<kCounts + 1, kEnds>(index, shift, firstChunk, draw),
             true)) ||
           ...);
  }

  template <std::size_t kCount, bool kEnds>
  void addChunks(std::size_t index, unsigned shift, std::size_t firstChunk,
                 std::uint64_t draw) {
    const std::uint64_t* low = slot(index);
    const std::uint64_t* high = slot(index + 1);
    const Entry* table = tables_.chunk(firstChunk);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      // (high << 1) << (63 - shift) is high << (64 - shift), and 0 when
      // shift is 0, where a single shift by 64 would be undefined.
      const std::uint64_t bits =
          (low[lane] >> shift) | ((high[lane] << 1) << (63 - shift));
      Entry sum = sums_[lane];
      for (std::size_t c = 0; c < kCount; ++c) {
        const std::size_t subset = (bits >> (c * kChunkBits)) & kChunkMask;
        Score::add(sum, table[c * Tables::kEntries + subset]);
      }
      if constexpr (kEnds) {
        const double fitness =
            knapsack_.fitnessOf(tables_.profitOf(sum), tables_.weightOf(sum));
        // Strictly greater: on a tie the earlier draw of the lane stays.
        if (fitness > bests_[lane].fitness && draw < laneDraws_[lane]) {
          bests_[lane] = {fitness, draw};
          // Rare (about ln q times in a lane of q draws), so the test costs
          // nothing in the loop.
          if (recording_) laneImprovements_[lane].push_back(bests_[lane]);
        }
        sum = Entry{};
      }
      sums_[lane] = sum;
    }
  }

  const Knapsack& knapsack_;
  const Tables& tables_;
  std::uint64_t n_;
  std::uint64_t firstDraw_;
  std::uint64_t perLane_;
  std::uint32_t seed_;
  Kernel kernel_;
  std::array<std::uint64_t, kLanes> laneDraws_{};
  // Slots 0 .. kBatch hold parity words; slot kBatch + 1 stays zero, read
  // only for bits that lie past the end of a draw.
  std::vector<std::uint64_t> words_ =
      std::vector<std::uint64_t>((kBatch + 2) * kLanes, 0);
  std::array<Entry, kLanes> sums_{};
  std::array<DrawBest, kLanes> bests_{};
  // Lane by lane, each strict improvement of bests_ (lane-relative draws),
  // kept only by improvements().
  bool recording_ = false;
  std::vector<std::vector<DrawBest>> laneImprovements_;
};

template <class Score, int kChunkBits>
DrawBest scanDraws(const Knapsack& knapsack, std::uint32_t seed,
                   std::uint64_t firstDraw, std::uint64_t drawCount,
                   Kernel kernel) {
  const ScoreTables<Score, kChunkBits> tables(knapsack);
  return LaneScan<Score, kChunkBits>(knapsack, tables, seed, firstDraw,
                                     drawCount, kernel)
      .run();
}

// The strict running maxima of draws firstDraw .. firstDraw + drawCount - 1,
// in drawing order (see LaneScan::improvements()).
template <class Score, int kChunkBits>
std::vector<DrawBest> scanImprovements(const Knapsack& knapsack,
                                       std::uint32_t seed,
                                       std::uint64_t firstDraw,
                                       std::uint64_t drawCount, Kernel kernel) {
  const ScoreTables<Score, kChunkBits> tables(knapsack);
  return LaneScan<Score, kChunkBits>(knapsack, tables, seed, firstDraw,
                                     drawCount, kernel)
      .improvements();
}

// Draw number `draw` of a run, regenerated from its first random() call.
inline void drawSolution(std::uint32_t seed, std::uint64_t draw,
                         std::uint32_t n, Solution& solution) {
  solution.bits.assign(n, false);
  glibc_random::Stepper stepper(glibc_random::windowBeforeCall(seed, draw * n));
  for (std::uint32_t i = 0; i < n; ++i) {
    solution.bits[i] = ((stepper.next() >> 1) & 1) != 0;
  }
}

}  // namespace fast_search

// How fastRandomSearch() runs; the result is the same whatever these are.
struct FastSearchOptions {
  lanes::Kernel kernel = lanes::fastestKernel();
  // 0: one per CPU this process may run on, or one for a short run.
  unsigned threadCount = 0;
  // Draws per block of work; 0: chosen from the instance and the threads.
  std::uint64_t blockDraws = 0;
  // When set, called from the calling thread every progressInterval while
  // the search runs (and then that thread only watches).
  ProgressCallback onProgress;
  std::chrono::milliseconds progressInterval = ParallelScan::kDefaultInterval;
  // When set, the search stops soon after it becomes true, between blocks,
  // and throws ScanInterrupted.
  const std::atomic<bool>* stop = nullptr;
};

namespace fast_search {

// Below this many item-evaluations (about two milliseconds on one core)
// starting threads gains nothing.
constexpr std::uint64_t kMinParallelWork = std::uint64_t{1} << 24;
// Blocks hold between about 2^23 and 2^26 item-evaluations, one to ten
// milliseconds of work: a block's start-up (jumping 256 lanes to their runs,
// about 0.2 ms) costs little, threads finish close together, and progress
// is seen many times a second.
constexpr std::uint64_t kMinBlockWork = std::uint64_t{1} << 23;
constexpr std::uint64_t kMaxBlockWork = std::uint64_t{1} << 26;
constexpr std::uint64_t kLoneBlockWork = std::uint64_t{1} << 28;

struct BlockPlan {
  unsigned threadCount;
  std::uint64_t blockDraws;
};

inline std::uint64_t roundUpToLanes(std::uint64_t draws) {
  return (draws + kLanes - 1) / kLanes * kLanes;
}

// REQUIRES: n > 0, drawCount > 0.
inline BlockPlan planBlocks(std::uint64_t n, std::uint64_t drawCount,
                            const FastSearchOptions& options) {
  unsigned threads = options.threadCount;
  if (threads == 0) {
    threads = drawCount * n < kMinParallelWork ? 1 : usableCpuCount();
  }
  std::uint64_t blockDraws = options.blockDraws;
  if (blockDraws == 0) {
    if (threads == 1 && !options.onProgress) {
      // One block, no start-up to repeat; or, when a stop request must be
      // seen soon, blocks of about 30 ms, whose start-up costs 1 %.
      blockDraws =
          options.stop == nullptr
              ? drawCount
              : roundUpToLanes(std::max<std::uint64_t>(1, kLoneBlockWork / n));
    } else {
      // Four blocks per thread or more, so that threads slowed by other work
      // are made up for by the others, each a multiple of the lane count.
      const std::uint64_t perThread = drawCount / (std::uint64_t{4} * threads);
      blockDraws = roundUpToLanes(
          std::clamp(perThread, std::max<std::uint64_t>(1, kMinBlockWork / n),
                     (kMaxBlockWork + n - 1) / n));
    }
  }
  return {threads, blockDraws};
}

template <class Score, int kChunkBits>
DrawBest searchDraws(const Knapsack& knapsack, std::uint32_t seed,
                     std::uint64_t drawCount,
                     const FastSearchOptions& options) {
  // One set of tables, read by every thread.
  const ScoreTables<Score, kChunkBits> tables(knapsack);
  const BlockPlan plan = planBlocks(knapsack.itemCount, drawCount, options);
  const auto scanBlock = [&](std::uint64_t first, std::uint64_t count) {
    return LaneScan<Score, kChunkBits>(knapsack, tables, seed, first, count,
                                       options.kernel)
        .run();
  };
  return ParallelScan(drawCount, plan.blockDraws, plan.threadCount)
      .run(scanBlock, options.onProgress, options.progressInterval,
           options.stop);
}

template <class Score>
DrawBest searchDraws(const Knapsack& knapsack, std::uint32_t seed,
                     std::uint64_t drawCount,
                     const FastSearchOptions& options) {
  if (scoreTableBytes<Score>(knapsack.itemCount, 8) <= kByteTableBytes) {
    return searchDraws<Score, 8>(knapsack, seed, drawCount, options);
  }
  return searchDraws<Score, 4>(knapsack, seed, drawCount, options);
}

}  // namespace fast_search

// True when fastRandomSearch() may serve a run with this seed: the C
// library's random() is the one modelled, and the tables fit in memory.
// REQUIRES: as for glibc_random::matchesPlatform(); in particular no other
// thread is calling random() meanwhile.
inline bool canRunFast(const Knapsack& knapsack, std::uint32_t seed) {
  const std::uint64_t tableBytes =
      fitsPacked(knapsack) ? scoreTableBytes<PackedScore>(knapsack.itemCount, 4)
                           : scoreTableBytes<WideScore>(knapsack.itemCount, 4);
  return tableBytes <= fast_search::kMaxTableBytes &&
         glibc_random::matchesPlatform(seed);
}

// What RandomSearch over this knapsack with this budget makes of the calls
// of random() that follow srandom(seed).
inline FastSearchResult fastRandomSearch(
    const Knapsack& knapsack, std::uint32_t budget, std::uint32_t seed,
    const FastSearchOptions& options = {}) {
  FastSearchResult result;
  result.evalCount = std::max<std::uint32_t>(budget, 1);
  const std::uint32_t n = knapsack.itemCount;
  DrawBest best;
  if (n == 0) {
    // Every draw is empty and scores the same: the first one is the best.
    best = {knapsack.fitnessOf(0, 0), 0};
  } else if (fitsPacked(knapsack)) {
    best = fast_search::searchDraws<PackedScore>(knapsack, seed,
                                                 result.evalCount, options);
  } else {
    best = fast_search::searchDraws<WideScore>(knapsack, seed, result.evalCount,
                                               options);
  }
  fast_search::drawSolution(seed, best.draw, n, result.solution);
  result.solution.fitness = best.fitness;
  return result;
}
