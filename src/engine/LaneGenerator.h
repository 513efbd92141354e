// 256 copies ("lanes") of the GlibcRandom.h stream, each started from its own
// window, advanced together and yielding the parities of their values, 64 per
// lane at a time.
//
// Only the parity of a random() call is used, and it is bit 1 of its r value.
// Addition modulo 4 only needs the two low bits: with a = bit 0 and b = bit 1,
// r[i] = r[i-3] + r[i-31] gives
//   a[i] = a[i-3] ^ a[i-31],
//   b[i] = b[i-3] ^ b[i-31] ^ (a[i-3] & a[i-31])   (the carry out of bit 0).
// Storing bit a (and b) of all 256 lanes side by side as one 256-bit "plane"
// makes one step of every lane four bitwise operations. Every 64 steps the 64
// b-planes, read as four 64 x 64 bit matrices, are transposed so that each
// lane gets its 64 new parities as one word, bit i being its i-th value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/GlibcRandom.h"

namespace lanes {

constexpr std::size_t kLanes = 256;
constexpr std::size_t kBlock = 64;  // steps between two transpositions

enum class Kernel { kPortable, kAvx2 };

// AVX2 when this CPU has it, the portable kernel otherwise.
inline Kernel fastestKernel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return Kernel::kAvx2;
#endif
  return Kernel::kPortable;
}

// Four 64-bit words as one GCC/Clang vector: plain SSE2 code by default, one
// AVX2 register inside a function compiled for AVX2.
using Plane = std::uint64_t __attribute__((vector_size(32)));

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

class LaneGenerator {
 public:
  // Lane L starts just after windows[L]: its first parity is that of the
  // value that follows the window.
  // REQUIRES: windows.size() == kLanes.
  LaneGenerator(const std::vector<glibc_random::Window>& windows, Kernel kernel)
      // Asked for AVX2 on a processor without it, the portable kernel gives
      // the same bits instead of an illegal instruction.
      : kernel_(kernel == Kernel::kAvx2 ? fastestKernel() : kernel) {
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

}  // namespace lanes
