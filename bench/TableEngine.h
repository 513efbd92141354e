// The engine this program had before its bit-sliced kernel, kept for the
// benchmark only, so that both are measured side by side in one run: 256
// generator lanes transposed into 64-bit words of parities (64 steps at a
// time), then every draw scored through byte tables of subset sums
// (ScoreTables.h). Exact as the engine is, at the cost of tables that grow
// with n.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Knapsack.h"
#include "ScoreTables.h"
#include "engine/DrawBest.h"
#include "engine/GlibcRandom.h"
#include "engine/JumpAhead.h"
#include "engine/LaneGenerator.h"

namespace table_engine {

using glibc_random::Window;
using lanes::Kernel;
using lanes::kLanes;
using lanes::Plane;

constexpr std::size_t kBlock = 64;  // steps between two transpositions

// Lane L lives in bit L / 4 of word L % 4 of a plane. With this interleaving
// the transposed row j holds lanes 4j .. 4j+3, stored side by side.
constexpr std::size_t wordOfLane(std::size_t lane) { return lane % 4; }
constexpr std::size_t bitOfLane(std::size_t lane) { return lane / 4; }

struct LaneState {
  // Planes of steps u - 64 .. u - 1, step u in slot u % 64: a step reads
  // slots u - 3 and u - 31, so 64 slots hold a whole block plus the history.
  alignas(32) Plane a[kBlock];
  alignas(32) Plane b[kBlock];
};

namespace detail {

// One block: 64 steps, then the transposition into out[0..256).
[[gnu::always_inline]] inline void advanceBlock(LaneState& s,
                                                std::uint64_t* out) {
  for (std::size_t u = 0; u < kBlock; ++u) {
    const std::size_t u3 = (u - 3) % kBlock;
    const std::size_t u31 = (u - 31) % kBlock;
    const Plane a3 = s.a[u3];
    const Plane a31 = s.a[u31];
    s.a[u] = a3 ^ a31;
    s.b[u] = s.b[u3] ^ s.b[u31] ^ (a3 & a31);
  }
  // Transposition of a 64 x 64 bit matrix by swapping blocks: at stage s,
  // element (row k, column j + s) trades places with (k + s, j) for every k
  // and j whose bit s is clear; after stages 32, 16, ..., 1 element (i, j)
  // has gone to (j, i). The four matrices of a plane go through it at once.
  alignas(32) Plane x[kBlock];
  std::memcpy(x, s.b, sizeof x);
  std::uint64_t mask = 0x00000000FFFFFFFFULL;
  for (std::size_t shift = 32; shift > 0; shift >>= 1) {
    for (std::size_t k = 0; k < kBlock; k = (k + shift + 1) & ~shift) {
      const Plane t = ((x[k] >> shift) ^ x[k + shift]) & mask;
      x[k] ^= t << shift;
      x[k + shift] ^= t;
    }
    mask ^= mask << (shift >> 1);
  }
  std::memcpy(out, x, sizeof x);
}

inline void advancePortable(LaneState& s, std::uint64_t* out) {
  advanceBlock(s, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The same code compiled for AVX2; flatten inlines everything it calls.
[[gnu::target("avx2"), gnu::flatten]] inline void advanceAvx2(
    LaneState& s, std::uint64_t* out) {
  advanceBlock(s, out);
}
#endif

}  // namespace detail

class TransposingGenerator {
 public:
  // Lane L starts just after windows[L]: its first parity is that of the
  // value that follows the window.
  // REQUIRES: windows.size() == kLanes.
  TransposingGenerator(const std::vector<glibc_random::Window>& windows,
                       Kernel kernel)
      // Asked for AVX2 on a processor without it, the portable kernel gives
      // the same bits instead of an illegal instruction.
      : kernel_(kernel == Kernel::kAvx2 ? lanes::fastestKernel() : kernel) {
    std::memset(&state_, 0, sizeof state_);
    // The window's values are steps -31 .. -1, so they go in slots 33 .. 63.
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t word = wordOfLane(lane);
      const std::size_t bit = bitOfLane(lane);
      for (std::size_t i = 0; i < glibc_random::kDegree; ++i) {
        const std::uint32_t value = windows[lane][i];
        const std::size_t slot = kBlock - glibc_random::kDegree + i;
        state_.a[slot][word] |= std::uint64_t{value & 1U} << bit;
        state_.b[slot][word] |= std::uint64_t{(value >> 1) & 1U} << bit;
      }
    }
  }

  // The next 64 parities of every lane: bit i of out[L] is the parity of lane
  // L's i-th value in this block.
  void next(std::uint64_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    if (kernel_ == Kernel::kAvx2) {
      detail::advanceAvx2(state_, out);
      return;
    }
#endif
    detail::advancePortable(state_, out);
  }

 private:
  LaneState state_;
  Kernel kernel_;
};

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

  DrawBest run() {
    TransposingGenerator generator(laneWindows(), kernel_);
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

 private:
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

// Byte tables up to this much memory, half-byte tables beyond.
constexpr std::uint64_t kByteTableBytes = std::uint64_t{64} << 20;

template <class Score>
DrawBest scanDraws(const Knapsack& knapsack, std::uint32_t seed,
                   std::uint64_t drawCount, Kernel kernel) {
  if (scoreTableBytes<Score>(knapsack.itemCount, 8) <= kByteTableBytes) {
    const ScoreTables<Score, 8> tables(knapsack);
    return LaneScan<Score, 8>(knapsack, tables, seed, 0, drawCount, kernel)
        .run();
  }
  const ScoreTables<Score, 4> tables(knapsack);
  return LaneScan<Score, 4>(knapsack, tables, seed, 0, drawCount, kernel).run();
}

// The first best of draws 0 .. drawCount - 1, on one thread.
// REQUIRES: knapsack.itemCount > 0, drawCount > 0.
inline DrawBest searchDraws(const Knapsack& knapsack, std::uint32_t seed,
                            std::uint64_t drawCount, Kernel kernel) {
  return fitsPacked(knapsack)
             ? scanDraws<PackedScore>(knapsack, seed, drawCount, kernel)
             : scanDraws<WideScore>(knapsack, seed, drawCount, kernel);
}

}  // namespace table_engine
